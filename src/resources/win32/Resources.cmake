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
