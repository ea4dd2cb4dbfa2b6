# cmake -DTOOL=program -DPACKAGE=debian-package -DARGS=arg|arg|... -P run_validator.cmake
# Runs a validator; says it skipped (and passes) when the validator is not installed.
find_program(validator ${TOOL})
if(NOT validator)
  message("${TOOL} is not installed (Debian package ${PACKAGE}, scripts/setup installs it): skipped")
  return()
endif()
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${validator} ${ARGS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${ARGS} failed (${status})")
endif()
