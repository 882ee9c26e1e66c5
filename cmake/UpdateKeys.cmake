# kestrio_update_keys_library(<name> STATIC|OBJECT <keys>): a library that defines
# BuiltInUpdatePublicKeys() with keys, a comma-separated list of minisign public keys in their
# base64 "RW..." form (empty: unsigned updates). A key that cannot be one stops the configure.
# A program that links an OBJECT one takes its keys instead of those of kestrio_library's own.
function(kestrio_update_keys_library name type keys)
  string(REPLACE "," ";" key_list "${keys}")
  set(rows "")
  foreach(key IN LISTS key_list)
    string(STRIP "${key}" key)
    # 42 bytes: "Ed", the 8-byte key id and the 32-byte Ed25519 key, 56 base64 characters.
    if(NOT key MATCHES "^RW[A-Za-z0-9+/]+$")
      message(FATAL_ERROR "${name}: '${key}' is no minisign public key (the base64 line starting with RW)")
    endif()
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 56)
      message(FATAL_ERROR "${name}: '${key}' is no minisign public key: ${length} characters, not 56")
    endif()
    string(APPEND rows "\"${key}\", ")
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"#include \"library/transfer/UpdatePublicKeys.h\"

std::vector<std::string> kestrio::BuiltInUpdatePublicKeys()
{
    return {${rows}};
}
")
  add_library(${name} ${type} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()
