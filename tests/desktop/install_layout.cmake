# cmake -DBUILD=dir -DPREFIX=dir -DAPP_ID=id -DSHARE=build-share-vertavo -P install_layout.cmake
# Installs the build into PREFIX and checks the layout a desktop expects, then that an installed
# program finds its data relative to itself rather than in the build tree.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${error}")
endif()

set(modules
  lib/vertavo/modules/vertavo.so
  lib/vertavo/modules/vertavo-replay.so
  lib/vertavo/modules/file-camera.so
  lib/vertavo/modules/file-camera-codecs.so
  lib/vertavo/modules/local-instance.so
  lib/vertavo/modules/haar-face-detector.so
  lib/vertavo/modules/history-chart.so)
set(expected
  bin/vertavo
  bin/vertavo-replay
  ${modules}
  share/vertavo/BrandIcon.png
  share/vertavo/sounds/pop.wav
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  share/icons/hicolor/48x48/apps/${APP_ID}.png
  share/icons/hicolor/64x64/apps/${APP_ID}.png
  share/icons/hicolor/128x128/apps/${APP_ID}.png
  share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml)
# The models come from the build, which has them when scripts/setup fetched them.
file(GLOB models RELATIVE ${SHARE}/models ${SHARE}/models/*)
foreach(model IN LISTS models)
  list(APPEND expected share/vertavo/models/${model})
endforeach()
set(missing)
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "missing from the installed tree: ${missing}")
endif()
foreach(program IN ITEMS bin/vertavo bin/vertavo-replay ${modules})
  file(READ ${PREFIX}/${program} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    message(FATAL_ERROR "${program} is not a program")
  endif()
endforeach()

# The program starts without what only its modules need: OpenCV's object detection (the Haar
# fallback) and Qt Charts (the History tab's chart), nor what they pull in. Its code is the module
# vertavo.so; the executables themselves load neither OpenCV nor Qt, whose libraries must load
# only once the executable has limited their thread pools.
file(GET_RUNTIME_DEPENDENCIES MODULES ${PREFIX}/lib/vertavo/modules/vertavo.so
  RESOLVED_DEPENDENCIES_VAR loaded UNRESOLVED_DEPENDENCIES_VAR unresolved)
foreach(library IN LISTS loaded unresolved)
  if(library MATCHES "lib(opencv_(objdetect|calib3d|features2d|flann)|Qt6(Charts|OpenGL))")
    message(FATAL_ERROR "bin/vertavo loads ${library} at start")
  endif()
endforeach()
foreach(program IN ITEMS bin/vertavo bin/vertavo-replay)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PREFIX}/${program} RESOLVED_DEPENDENCIES_VAR loaded
    UNRESOLVED_DEPENDENCIES_VAR unresolved)
  foreach(library IN LISTS loaded unresolved)
    if(library MATCHES "lib(opencv_|Qt6|blas|lapack|openblas|gomp|tbb)")
      message(FATAL_ERROR "${program} links ${library} itself")
    endif()
  endforeach()
endforeach()

# The PNG icons have the size their folder names (width and height in the IHDR chunk).
foreach(side IN ITEMS 48 64 128)
  file(READ ${PREFIX}/share/icons/hicolor/${side}x${side}/apps/${APP_ID}.png header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 16 dimensions)
  math(EXPR hex "${side}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "" hex "${hex}")
  string(TOLOWER "${hex}" hex)
  string(LENGTH "${hex}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT dimensions STREQUAL "${zeros}${hex}${zeros}${hex}")
    message(FATAL_ERROR "${side}x${side} icon has the IHDR size ${dimensions}")
  endif()
endforeach()

# The installed metainfo, desktop entry and icons belong together.
find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND ${appstreamcli} validate-tree --no-net ${PREFIX}
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree rejected the installed tree:\n${report}")
  endif()
endif()

# The installed replay tool loads the installed model: <prefix>/bin/../share/vertavo/models.
if(models)
  if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} detect_leaks=0)
  endif()
  set(frames ${PREFIX}/../frames)
  file(REMOVE_RECURSE ${frames})
  file(MAKE_DIRECTORY ${frames})
  file(COPY ${PREFIX}/share/vertavo/BrandIcon.png DESTINATION ${frames})
  execute_process(COMMAND ${PREFIX}/bin/vertavo-replay ${frames} --detector blazeface --quiet
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE log)
  if(NOT log MATCHES "face detector: blazeface")
    message(FATAL_ERROR "the installed vertavo-replay did not load the installed model (${status}):\n${log}")
  endif()
endif()

# The installed program loads the installed file camera for VERTAVO_CAMERA (the module's own
# answer for an empty folder), and says so in one line when the module is missing. There is no
# bus, so it also loads its local socket link, and says so in a line before when that is missing.
if(NOT DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
endif()
set(empty ${PREFIX}/../empty-camera)
set(bare ${PREFIX}/../bare/bin)
set(home ${PREFIX}/../home)
set(alone ${PREFIX}/../alone/bin)
file(REMOVE_RECURSE ${empty} ${PREFIX}/../bare ${PREFIX}/../alone ${home})
file(MAKE_DIRECTORY ${empty} ${bare} ${alone} ${home}/runtime)
file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# The bare program has its own code and none of its other modules.
file(COPY ${PREFIX}/bin/vertavo DESTINATION ${bare})
file(COPY ${PREFIX}/lib/vertavo/modules/vertavo.so DESTINATION ${bare}/../lib/vertavo/modules)
file(COPY ${PREFIX}/bin/vertavo DESTINATION ${alone})
foreach(check IN ITEMS "${PREFIX}/bin|()|No images in"
    "${bare}|vertavo: the local socket link is not installed [^\n]*\n|file camera is not installed")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 folder)
  list(GET check 1 before)
  list(GET check 2 answer)
  # The camera setting is read after the single-instance claim: a display and folders of its own.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen HOME=${home}
      XDG_RUNTIME_DIR=${home}/runtime XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data
      DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/no-bus VERTAVO_CAMERA=${empty} ${folder}/vertavo
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "^${before}vertavo: VERTAVO_CAMERA: [^\n]*${answer}[^\n]*$")
    message(FATAL_ERROR "${folder}/vertavo with VERTAVO_CAMERA=${empty} exited ${status}: ${err}")
  endif()
endforeach()

# Without its code beside it the program says so in one line, whatever it was asked.
foreach(arguments IN ITEMS "" "--version")
  execute_process(COMMAND ${alone}/vertavo ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  if(NOT status EQUAL 127 OR NOT out STREQUAL "" OR
     NOT err MATCHES "^vertavo: its main module is not installed \\([^\n]*/lib/vertavo/modules/vertavo\\.so is missing\\)$")
    message(FATAL_ERROR "${alone}/vertavo ${arguments} without its module exited ${status}: ${err}")
  endif()
endforeach()
