# Authenticode signing of the Windows executables with osslsigncode, when a PKCS#12 certificate
# is given; without one nothing is signed and nothing changes.
#   KESTRIO_AUTHENTICODE_PFX            the certificate and its key (.pfx/.p12)
#   KESTRIO_AUTHENTICODE_PASSWORD_FILE  a file holding its password (optional for one without)
#   KESTRIO_AUTHENTICODE_TIMESTAMP_URL  an RFC 3161 time stamp server (optional)
# KESTRIO_AUTHENTICODE_COMMAND is the command that signs a file named after it in place, or empty.
set(KESTRIO_AUTHENTICODE_PFX "" CACHE FILEPATH "PKCS#12 certificate that signs the Windows executables (empty: unsigned)")
set(KESTRIO_AUTHENTICODE_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of KESTRIO_AUTHENTICODE_PFX")
set(KESTRIO_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time stamp server for the signatures (optional)")

set(KESTRIO_AUTHENTICODE_COMMAND "")
if(KESTRIO_AUTHENTICODE_PFX)
  if(NOT KESTRIO_OS_BACKEND STREQUAL "win32")
    message(FATAL_ERROR "KESTRIO_AUTHENTICODE_PFX signs Windows executables; this build is for ${KESTRIO_OS_BACKEND}")
  endif()
  if(NOT EXISTS "${KESTRIO_AUTHENTICODE_PFX}")
    message(FATAL_ERROR "KESTRIO_AUTHENTICODE_PFX: no file '${KESTRIO_AUTHENTICODE_PFX}'")
  endif()
  if(KESTRIO_AUTHENTICODE_PASSWORD_FILE AND NOT EXISTS "${KESTRIO_AUTHENTICODE_PASSWORD_FILE}")
    message(FATAL_ERROR "KESTRIO_AUTHENTICODE_PASSWORD_FILE: no file '${KESTRIO_AUTHENTICODE_PASSWORD_FILE}'")
  endif()
  find_program(KESTRIO_OSSLSIGNCODE osslsigncode REQUIRED)
  set(KESTRIO_AUTHENTICODE_COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${KESTRIO_OSSLSIGNCODE}
    -DPFX=${KESTRIO_AUTHENTICODE_PFX} -DPASSWORD_FILE=${KESTRIO_AUTHENTICODE_PASSWORD_FILE}
    -DTIMESTAMP_URL=${KESTRIO_AUTHENTICODE_TIMESTAMP_URL} -P ${CMAKE_CURRENT_LIST_DIR}/AuthenticodeSign.cmake)
endif()
