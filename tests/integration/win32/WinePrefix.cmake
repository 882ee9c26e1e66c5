# cmake -DPREFIX=... -DHOME=... -DWINEBOOT=... -DWINESERVER=... -P WinePrefix.cmake
# A fresh Wine prefix: whatever an earlier run left in the registry, the task scheduler or the
# Documents folder is gone.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{HOME} ${HOME})
set(ENV{WINEDEBUG} -all)
# No Mono or Gecko installer prompts: the tests need neither.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
if(EXISTS ${PREFIX})
  execute_process(COMMAND ${WINESERVER} -k)
  file(REMOVE_RECURSE ${PREFIX})
endif()
file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME})
execute_process(COMMAND ${WINEBOOT} -i RESULT_VARIABLE result)
execute_process(COMMAND ${WINESERVER} -w)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wineboot -i failed: ${result}")
endif()
