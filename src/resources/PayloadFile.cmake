# kestrio_payload_file(<bin> <target-or-file>): the rule that copies one payload to <bin>.
function(kestrio_payload_file bin source)
  if(TARGET ${source})
    # A program travels without its debug information: it is written out at run time.
    set(copy_command ${CMAKE_OBJCOPY} --strip-debug "$<TARGET_FILE:${source}>" "${bin}")
  else()
    set(copy_command ${CMAKE_COMMAND} -E copy "${source}" "${bin}")
  endif()
  add_custom_command(OUTPUT ${bin} COMMAND ${copy_command} DEPENDS ${source} VERBATIM)
endfunction()
