# Each folder compiles whatever sources it holds, so adding a file needs no CMake edit.
function(kestrio_glob_sources out_var)
  file(GLOB sources CONFIGURE_DEPENDS ${ARGN})
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
