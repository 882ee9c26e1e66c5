# cmake -DOSSLSIGNCODE=... -DPFX=... [-DPASSWORD_FILE=...] [-DTIMESTAMP_URL=...] -P AuthenticodeSign.cmake FILE
# Signs FILE in place (SHA-256); the signed copy replaces it only once osslsigncode succeeded.
math(EXPR last "${CMAKE_ARGC} - 1")
set(file "${CMAKE_ARGV${last}}")
set(arguments sign -pkcs12 "${PFX}" -h sha256 -n "Kestrio Library Installer")
if(PASSWORD_FILE)
  list(APPEND arguments -readpass "${PASSWORD_FILE}")
endif()
if(TIMESTAMP_URL)
  list(APPEND arguments -ts "${TIMESTAMP_URL}")
endif()
file(REMOVE "${file}.signed")
execute_process(COMMAND "${OSSLSIGNCODE}" ${arguments} -in "${file}" -out "${file}.signed"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE "${file}.signed")
  message(FATAL_ERROR "osslsigncode could not sign ${file}:\n${output}")
endif()
file(RENAME "${file}.signed" "${file}")
