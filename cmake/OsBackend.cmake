# The one switch between the operating systems: which backend folder below src/integration/
# (and src/resources/) is compiled, and where the outside libraries come from.
if(WIN32)
  set(default_backend win32)
else()
  set(default_backend posix)
endif()
set(KESTRIO_OS_BACKEND ${default_backend} CACHE STRING "The OS services backend: posix or win32")
set_property(CACHE KESTRIO_OS_BACKEND PROPERTY STRINGS posix win32)

find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)

# libsodium checks update signatures; the Windows build links the static cross-built one.
find_path(SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(SODIUM_LIBRARY NAMES sodium REQUIRED)
add_library(kestrio_sodium INTERFACE)
target_include_directories(kestrio_sodium SYSTEM INTERFACE ${SODIUM_INCLUDE_DIR})
target_link_libraries(kestrio_sodium INTERFACE ${SODIUM_LIBRARY})

# libdeflate inflates the package's entries whole, about twice as fast as zlib streams them.
find_path(DEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
find_library(DEFLATE_LIBRARY NAMES deflate REQUIRED)
add_library(kestrio_deflate INTERFACE)
target_include_directories(kestrio_deflate SYSTEM INTERFACE ${DEFLATE_INCLUDE_DIR})
target_link_libraries(kestrio_deflate INTERFACE ${DEFLATE_LIBRARY})

if(KESTRIO_OS_BACKEND STREQUAL "win32")
  enable_language(RC)
  # One executable file each: no DLL travels beside the installer or the updater.
  add_link_options(-static)
  # The executables are downloaded and carried as payloads: unused code and symbols stay out.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections $<$<NOT:$<CONFIG:Debug>>:-s>)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  find_package(libzip CONFIG REQUIRED)
  add_library(kestrio_zip ALIAS libzip::zip)
  target_compile_definitions(kestrio_sodium INTERFACE SODIUM_STATIC)
  # The system libraries the backend calls into.
  set(KESTRIO_OS_LIBRARIES ole32 oleaut32 uuid shell32 user32 advapi32 version wininet winhttp taskschd)
  # Unicode (wide) Windows functions throughout; UTF-8 stays the text of everything above.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
else()
  find_package(PkgConfig REQUIRED)
  # libzip's CMake package names tools Debian ships apart; pkg-config needs only the library.
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  add_library(kestrio_zip ALIAS PkgConfig::LIBZIP)
  set(KESTRIO_OS_LIBRARIES "")
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
