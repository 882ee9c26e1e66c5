# cmake -DINSTALLER=<executable> -DSEAMS=ON|OFF -P CheckSeamNames.cmake
# The test seams answer to KESTRIO_TEST_* variables whose names only their source holds: an
# installer built with the seams carries those names, one built without carries none of them.
file(STRINGS "${INSTALLER}" names REGEX "KESTRIO_TEST_[A-Z_]+")
if(SEAMS AND NOT names)
  message(FATAL_ERROR "${INSTALLER} is built with the test seams, yet holds none of their variable names: "
    "this check looks for the wrong text")
elseif(NOT SEAMS AND names)
  list(REMOVE_DUPLICATES names)
  message(FATAL_ERROR "${INSTALLER} is built without the test seams, yet holds: ${names}")
endif()
