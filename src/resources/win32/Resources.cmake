# The version stamp is the VERSIONINFO resource that the system's version functions read and
# tools/stamp rewrites in copies.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/VersionInfo.rc @ONLY)
add_library(kestrio_version_stamp OBJECT ${CMAKE_CURRENT_BINARY_DIR}/VersionInfo.rc)

# Payloads are resources of their own named type, found by FindResourceW. A payload named by a
# target is rebuilt into the executable whenever that target changes.
function(kestrio_embed_payloads target)
  kestrio_payload_files(${target} types names bins ${ARGN})
  # English (United States), the language the payloads are looked up under.
  set(entries "LANGUAGE 0x09, 0x01\n")
  foreach(type name bin IN ZIP_LISTS types names bins)
    string(APPEND entries "${name} ${type} \"${bin}\"\n")
  endforeach()
  set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_payloads.rc")
  file(WRITE ${rc_file} "${entries}")
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS "${bins}")
  target_sources(${target} PRIVATE ${rc_file} ${bins})
endfunction()

# The application's icon, several sizes in one .ico made from the logo at build time: the
# executable, its window, the task bar and the desktop shortcut all show it.
find_program(KESTRIO_CONVERT convert REQUIRED)
set(kestrio_logo ${PROJECT_SOURCE_DIR}/src/app/qt/logo.png)
set(kestrio_icon ${CMAKE_CURRENT_BINARY_DIR}/kestrio.ico)
add_custom_command(OUTPUT ${kestrio_icon}
  # Made square on a transparent ground, the logo's proportions kept.
  COMMAND ${KESTRIO_CONVERT} ${kestrio_logo} -background none -gravity center -extent 194x194
    -define icon:auto-resize=256,96,64,48,40,32,24,20,16 ${kestrio_icon}
  DEPENDS ${kestrio_logo} VERBATIM)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ApplicationIcon.rc "1 ICON \"${kestrio_icon}\"\n")
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/ApplicationIcon.rc PROPERTIES OBJECT_DEPENDS ${kestrio_icon})
add_library(kestrio_app_icon OBJECT ${CMAKE_CURRENT_BINARY_DIR}/ApplicationIcon.rc ${kestrio_icon})
