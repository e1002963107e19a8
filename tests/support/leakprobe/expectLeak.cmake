# Runs the leak probe (PROBE) in MODE and passes only when LeakSanitizer reported a leak whose
# stack goes through the probe's own code: any other failure (a crash, a missing report) fails.
execute_process(COMMAND "${PROBE}" "${MODE}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "The leak of mode ${MODE} was not reported (exit code 0):\n${out}${err}")
endif()
if(NOT err MATCHES "ERROR: LeakSanitizer: detected memory leaks")
    message(FATAL_ERROR "No leak report (exit code ${rc}):\n${out}${err}")
endif()
if(NOT err MATCHES "${FRAME}")
    message(FATAL_ERROR "The report does not name ${FRAME}:\n${err}")
endif()
message(STATUS "Leak of mode ${MODE} reported as it should be.")
