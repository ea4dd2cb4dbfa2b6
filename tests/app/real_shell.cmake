# The real vertavo program in real desktop shells, headless: GNOME Shell with and without the
# AppIndicator extension, and KDE Plasma (label shell). One session per shell serves a whole
# test program; where a shell cannot start here, its tests skip with the shell's own error.
if(TARGET vertavo_test_desktop)
  add_library(vertavo_test_shell STATIC
    ${CMAKE_CURRENT_LIST_DIR}/shell_session.cpp ${CMAKE_CURRENT_LIST_DIR}/shell_session.h)
  target_link_libraries(vertavo_test_shell PUBLIC vertavo_test_desktop Qt6::Gui GTest::gtest)
  target_compile_definitions(vertavo_test_shell PRIVATE
    VERTAVO_TEST_SHELL_DIR="${CMAKE_CURRENT_LIST_DIR}/shell")

  # KWin's fake input for real pointer input on Plasma.
  if(VERTAVO_WAYLAND_FOUND AND VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR)
    add_executable(vertavo_test_fake_input ${CMAKE_CURRENT_LIST_DIR}/shell/fake_input.cpp)
    vertavo_wayland_protocol(vertavo_test_fake_input
      "${VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml")
    target_compile_definitions(vertavo_test_shell PRIVATE
      VERTAVO_FAKE_INPUT="$<TARGET_FILE:vertavo_test_fake_input>")
    add_dependencies(vertavo_test_shell vertavo_test_fake_input)
  endif()

  # One ctest entry per shell, each a single run of the program over all of that shell's tests,
  # so that they share one session.
  if(NOT VERTAVO_TSAN)
    add_executable(real_shell_test ${CMAKE_CURRENT_LIST_DIR}/real_shell_test.cpp)
    target_link_libraries(real_shell_test PRIVATE vertavo_test_shell vertavo_test_main_core
      GTest::gtest GTest::gmock)
    target_include_directories(real_shell_test PRIVATE ${PROJECT_SOURCE_DIR}/src
      ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(real_shell_test PRIVATE
      VERTAVO_TEST_ASSETS="${VERTAVO_ASSETS}"
      VERTAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VERTAVO_SHARE_DIR="${VERTAVO_SHARE_DIR}")
    foreach(shell IN ITEMS Gnome GnomeWithAppIndicator Plasma)
      add_test(NAME real_shell.${shell}
        COMMAND real_shell_test --gtest_filter=*/${shell})
      # A shell that cannot start here skips its tests; ctest shows the entry skipped.
      set_tests_properties(real_shell.${shell} PROPERTIES
        LABELS shell TIMEOUT 600 PROCESSORS 2
        SKIP_REGULAR_EXPRESSION "Shell unavailable here: ")
    endforeach()
  endif()
endif()
