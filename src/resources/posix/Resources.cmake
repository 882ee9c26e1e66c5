# The version stamp is an ELF section that the version readers find by name and tools/stamp
# rewrites in copies.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionStamp.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/VersionStamp.cpp @ONLY)
add_library(kestrio_version_stamp OBJECT ${CMAKE_CURRENT_BINARY_DIR}/VersionStamp.cpp)

# Payloads are linked in by the assembler's .incbin, with a table that LoadResource looks up.
# A payload named by a target is rebuilt into the executable whenever that target changes, so
# the installer always carries the updater of its own build.
set(KESTRIO_PAYLOAD_TEMPLATE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

function(kestrio_embed_payloads target)
  kestrio_payload_files(${target} types names bins ${ARGN})
  set(asm_body "")
  set(declarations "")
  set(rows "")
  foreach(type name bin IN ZIP_LISTS types names bins)
    get_filename_component(symbol ${bin} NAME_WE)
    string(APPEND asm_body
      "  .section .rodata.${symbol},\"a\"\n  .balign 16\n  .global ${symbol}_begin\n  .hidden ${symbol}_begin\n"
      "${symbol}_begin:\n  .incbin \"${bin}\"\n  .global ${symbol}_end\n  .hidden ${symbol}_end\n${symbol}_end:\n")
    string(APPEND declarations "extern \"C\" const unsigned char ${symbol}_begin[];\nextern \"C\" const unsigned char ${symbol}_end[];\n")
    string(APPEND rows "        {\"${type}\", \"${name}\", {${symbol}_begin, ${symbol}_end}},\n")
  endforeach()

  set(asm_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_payloads.S")
  set(table_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_payloads.cpp")
  file(WRITE ${asm_file} "${asm_body}  .section .note.GNU-stack,\"\",%progbits\n")
  set(PAYLOAD_DECLARATIONS "${declarations}")
  set(PAYLOAD_ROWS "${rows}")
  configure_file(${KESTRIO_PAYLOAD_TEMPLATE_DIR}/PayloadTable.cpp.in ${table_file} @ONLY)
  set_source_files_properties(${asm_file} PROPERTIES OBJECT_DEPENDS "${bins}")
  target_sources(${target} PRIVATE ${asm_file} ${table_file} ${bins})
endfunction()
