# Generates the data pack for the end-to-end tests once; regenerates it only
# when the generator is newer than the pack.
if(EXISTS "${OUT}/.complete" AND NOT "${MKDATA}" IS_NEWER_THAN "${OUT}/.complete")
  message(STATUS "data pack up to date: ${OUT}")
  return()
endif()
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${MKDATA}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "quellbrand-mkdata failed: ${result}")
endif()
file(TOUCH "${OUT}/.complete")
