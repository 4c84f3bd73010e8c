# Runs a validator on a file: TOOL [ARGS...] FILE. Fails on any complaint (a non-zero exit, or
# output the validator prints only for problems); an absent validator skips the check.
if(NOT TOOL)
  message("validation skipped: the validator is not installed (scripts/setup.sh installs it)")
  return()
endif()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} does not exist")
endif()
execute_process(COMMAND ${TOOL} ${ARGS} ${FILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} refused ${FILE} (exit code ${rc})")
endif()
# desktop-file-validate exits 0 on warnings and hints; treat them as failures too.
if("${out}${err}" MATCHES "(warning|error|hint):")
  message(FATAL_ERROR "${TOOL} complained about ${FILE}")
endif()
