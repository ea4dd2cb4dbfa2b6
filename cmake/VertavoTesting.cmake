# vertavo_add_test(<name> SOURCES ... [LIBS ...] [MAIN plain|core|gui] [THREADED] [LABELS ...]
#                  [PROCESSORS n])
#
# MAIN picks the test entry point: plain (GoogleTest only), core (a QCoreApplication)
# or gui (a QApplication on the offscreen platform unless QT_QPA_PLATFORM is set).
# THREADED tests also run in the ThreadSanitizer build; that build skips all others.
function(vertavo_add_test name)
  cmake_parse_arguments(T "THREADED" "MAIN;PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(VERTAVO_TSAN AND NOT T_THREADED)
    return()
  endif()
  if(NOT T_MAIN)
    set(T_MAIN plain)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vertavo_test_main_${T_MAIN} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VERTAVO_TEST_ASSETS="${VERTAVO_ASSETS}"
    VERTAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VERTAVO_SHARE_DIR="${VERTAVO_SHARE_DIR}")
  set(labels ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  set(properties TIMEOUT 300)
  if(T_PROCESSORS)
    # Real-time tests keep this many of ctest's slots to themselves, so a busy run cannot starve them.
    list(APPEND properties PROCESSORS ${T_PROCESSORS})
  endif()
  if(labels)
    # Several labels travel as one escaped list through gtest_discover_tests.
    string(REPLACE ";" "\\;" labels "${labels}")
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})
endfunction()

# vertavo_add_shell_test(<name> SOURCES ... [LIBS ...])
#
# A test program over the real shells (ShellSession, sharedShell): its tests are parameterised
# by Shell and named by shellName(). ctest gets one entry per shell, <name>.Gnome,
# <name>.GnomeWithAppIndicator and <name>.Plasma, each one run of the program over that shell's
# tests, so that they share one session (label shell). A shell that cannot start here marks
# its entry skipped.
function(vertavo_add_shell_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(VERTAVO_TSAN OR NOT TARGET vertavo_test_shell)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vertavo_test_shell vertavo_test_main_core
    GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VERTAVO_TEST_ASSETS="${VERTAVO_ASSETS}"
    VERTAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VERTAVO_SHARE_DIR="${VERTAVO_SHARE_DIR}")
  foreach(shell IN ITEMS Gnome GnomeWithAppIndicator Plasma)
    add_test(NAME ${name}.${shell} COMMAND ${name} --gtest_filter=*/${shell})
    set_tests_properties(${name}.${shell} PROPERTIES
      LABELS shell TIMEOUT 600 PROCESSORS 2
      SKIP_REGULAR_EXPRESSION "Shell unavailable here: ")
  endforeach()
endfunction()
