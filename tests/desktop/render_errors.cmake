# cmake -DTOOL=vertavo-render-svg -DLOGO=logo.svg -DWORK=dir -P render_errors.cmake
# A build step that cannot draw an icon fails the build and leaves no file behind.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/broken.svg "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect")

set(cases
  "${WORK}/broken.svg|48|${WORK}/broken.png|is not a readable SVG file"
  "${WORK}/missing.svg|48|${WORK}/missing.png|is not a readable SVG file"
  "${LOGO}|0|${WORK}/zero.png|SIZE must be 1 to 4096"
  "${LOGO}|big|${WORK}/word.png|SIZE must be 1 to 4096"
  "${LOGO}|48|${WORK}/no-such-folder/icon.png|cannot write")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 input)
  list(GET fields 1 size)
  list(GET fields 2 output)
  list(GET fields 3 expected)
  execute_process(COMMAND ${TOOL} ${input} ${size} ${output}
    RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "${input} ${size} ${output}: succeeded")
  endif()
  if(NOT error MATCHES "${expected}")
    message(FATAL_ERROR "${input} ${size} ${output}: said \"${error}\", not \"${expected}\"")
  endif()
  if(EXISTS ${output})
    message(FATAL_ERROR "${input} ${size}: left ${output} behind")
  endif()
endforeach()

# The good case writes a PNG of the asked size (width and height in the IHDR chunk).
execute_process(COMMAND ${TOOL} ${LOGO} 37 ${WORK}/icon.png RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rendering the logo at 37 pixels failed (${status})")
endif()
file(READ ${WORK}/icon.png header LIMIT 24 HEX)
if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000002500000025")
  message(FATAL_ERROR "not a 37x37 PNG: ${header}")
endif()
