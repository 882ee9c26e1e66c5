option(KESTRIO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors (on in CI and the README's commands)" OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  # Structs carry default member initialisers, so leaving trailing members out is on purpose.
  -Wno-missing-field-initializers)
if(KESTRIO_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# GCC 12 at -O3 reports a false -Wrestrict inside libstdc++'s operator+(const char*, string&&)
# (GCC bug 105329, fixed in 13); it fires on ordinary string concatenation.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(KESTRIO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage for libFuzzer in every library the fuzz targets reach (clang only).
if(KESTRIO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
