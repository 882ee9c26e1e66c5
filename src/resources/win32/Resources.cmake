# The version stamp is the VERSIONINFO resource that the system's version functions read and
# tools/stamp rewrites in copies.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/VersionInfo.rc @ONLY)
add_library(kestrio_version_stamp OBJECT ${CMAKE_CURRENT_BINARY_DIR}/VersionInfo.rc)

# Payloads are named RCDATA-like resources of their own type, found by FindResourceW. A payload
# named by a target is rebuilt into the executable whenever that target changes.
function(kestrio_embed_payloads target)
  set(args ${ARGN})
  set(index 0)
  set(entries "")
  set(bins "")
  while(args)
    list(POP_FRONT args keyword type name source)
    if(NOT keyword STREQUAL "PAYLOAD")
      message(FATAL_ERROR "kestrio_embed_payloads: expected PAYLOAD, got ${keyword}")
    endif()
    set(bin "${CMAKE_CURRENT_BINARY_DIR}/kestrio_payload_${target}_${index}.bin")
    kestrio_payload_file(${bin} ${source})
    list(APPEND bins ${bin})
    string(APPEND entries "${name} ${type} \"${bin}\"\n")
    math(EXPR index "${index} + 1")
  endwhile()

  set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_payloads.rc")
  # English (United States), the language the payloads are looked up under.
  file(WRITE ${rc_file} "LANGUAGE 0x09, 0x01\n${entries}")
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS "${bins}")
  target_sources(${target} PRIVATE ${rc_file} ${bins})
endfunction()
