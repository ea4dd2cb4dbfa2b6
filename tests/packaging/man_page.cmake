# cmake -DPAGE=file.1 -DPROGRAM=path -P man_page.cmake
# The man page renders without a single groff warning, and names every option the program's
# own --help lists, so the page cannot fall behind the program. Skips when groff is missing.
find_program(groff groff)
if(NOT groff)
  message("groff is not installed (Debian package groff-base): skipped")
  return()
endif()
execute_process(COMMAND ${groff} -man -Tutf8 -ww -z ${PAGE}
  RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render cleanly (${status}):\n${warnings}")
endif()

# Plain text on one very long line per paragraph, so no option is broken across lines.
execute_process(COMMAND ${groff} -man -Tascii -P-cbou -rLL=2000n ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE page)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PAGE} does not render as text (${status})")
endif()

set(ENV{QT_QPA_PLATFORM} offscreen)
if(NOT DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
endif()
execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE help
  ERROR_VARIABLE error TIMEOUT 30)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status}):\n${error}")
endif()
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
if(NOT options)
  get_filename_component(name ${PROGRAM} NAME)
  message("${name} --help lists no options yet: skipped")
  return()
endif()
set(missing)
foreach(option IN LISTS options)
  string(REGEX MATCH "(^|[^a-z-])${option}([^a-z-]|$)" found "${page}")
  if(NOT found)
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${PAGE} does not describe ${missing}, which ${PROGRAM} --help lists")
endif()
