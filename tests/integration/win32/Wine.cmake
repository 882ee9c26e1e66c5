# The Windows tests run under Wine, in a prefix and a home inside the build folder that the
# wine_prefix fixture makes afresh at the start of each test run.
find_program(KESTRIO_WINE wine REQUIRED)
find_program(KESTRIO_WINEBOOT wineboot REQUIRED)
find_program(KESTRIO_WINESERVER wineserver REQUIRED)
set(KESTRIO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
set(KESTRIO_WINE_HOME ${CMAKE_BINARY_DIR}/wine/home)
set(KESTRIO_WINE_ENVIRONMENT "WINEPREFIX=${KESTRIO_WINE_PREFIX}" "HOME=${KESTRIO_WINE_HOME}" "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIO_WINE})

add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND}
  -DPREFIX=${KESTRIO_WINE_PREFIX} -DHOME=${KESTRIO_WINE_HOME}
  -DWINEBOOT=${KESTRIO_WINEBOOT} -DWINESERVER=${KESTRIO_WINESERVER}
  -P ${CMAKE_CURRENT_LIST_DIR}/WinePrefix.cmake)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)

# The helper program the backend tests start: it writes its arguments into a file.
add_executable(kestrio_argument_writer ${CMAKE_CURRENT_LIST_DIR}/helper/ArgumentWriter.cpp)
set_target_properties(kestrio_argument_writer PROPERTIES OUTPUT_NAME "argument-writer")
target_include_directories(kestrio_argument_writer PRIVATE ${PROJECT_SOURCE_DIR}/src)

# The suites that publish on the loopback update host, which the Linux build's
# kestrio-wine-host serves beside them; without it they are not run.
set(KESTRIO_WINE_HOST "" CACHE FILEPATH "The Linux build's kestrio-wine-host")
set(KESTRIO_HOST_SUITES AutoUpdateRunTest LibraryFaultTest SystemProxyTest Win32MainWindowTest WindowActivationTest HostProtocolTest
  IdHTTPProgressTest IdHTTPProgressCancelTest IdHTTPProgressLimitsTest InstallLibraryTest
  MainPresenterTest ReadOnlyEntriesTest RemoveLibraryTest UpdateLibraryTest UpdateProgramTest UnattendedErrorBoxTest)
# The suites that open real windows: Wine needs an X server for them, a private one each.
find_program(KESTRIO_XVFB_RUN xvfb-run REQUIRED)
set(KESTRIO_DISPLAY_SUITES Win32MainWindowTest WindowActivationTest UnattendedErrorBoxTest)
# The suites that change or read the one Wine prefix's per-user state (the shell's Documents and
# Desktop, which a throw-away home points at its own folders; the settings key; the scheduled
# task): one at a time. The e2e suites run alone anyway.
set(KESTRIO_USER_STATE_SUITES DesktopShortcutTest HostProtocolTest IdHTTPProgressTest InstallLibraryTest KnownFoldersTest
  MainPresenterTest PackageTest PlantedLinkRaceTest ReadOnlyEntriesTest RegistryTest RemoveLibraryTest RunLogTest
  TaskSchedulerTest UpdateLibraryTest UpdateProgramTest)

# A test under Wine: its own command, in the fresh prefix.
function(kestrio_add_wine_test test)
  if(test IN_LIST KESTRIO_HOST_SUITES)
    set(command ${KESTRIO_WINE_HOST} ${KESTRIO_WINE} $<TARGET_FILE:${test}>)
    if(test IN_LIST KESTRIO_DISPLAY_SUITES)
      list(PREPEND command ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WithDisplay.sh ${KESTRIO_XVFB_RUN} ${KESTRIO_WINESERVER})
    endif()
    add_test(NAME ${test} COMMAND ${command})
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    if(NOT KESTRIO_WINE_HOST)
      set_tests_properties(${test} PROPERTIES DISABLED TRUE)
    endif()
  else()
    add_test(NAME ${test} COMMAND ${test})
  endif()
  if(test IN_LIST KESTRIO_USER_STATE_SUITES)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK wine_user_state)
  endif()
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${KESTRIO_WINE_ENVIRONMENT})
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine)
  target_compile_definitions(${test} PRIVATE
    KESTRIO_UPDATER_PAYLOAD="${CMAKE_BINARY_DIR}/src/kestrio_payload_kestrio_installer_0.bin")
endfunction()
