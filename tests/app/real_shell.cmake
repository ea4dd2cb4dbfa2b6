# The real vertavo program in real desktop shells, headless: GNOME Shell with and without the
# AppIndicator extension, and KDE Plasma (label shell). One session per shell serves a whole
# test program; where a shell cannot start here, its tests skip with the shell's own error.
# Not in the ThreadSanitizer build, which runs only the threaded tests.
if(TARGET vertavo_test_desktop AND NOT VERTAVO_TSAN)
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

  # The same sessions for scripts: bench/app/measure_app.sh measures the program in them.
  add_executable(vertavo_shell_session ${CMAKE_CURRENT_LIST_DIR}/shell/shell_session_main.cpp)
  target_link_libraries(vertavo_shell_session PRIVATE vertavo_test_shell)

  # Camera recordings of a face for the whole path, as Motion-JPEG AVI files.
  add_library(vertavo_test_face_recording STATIC
    ${CMAKE_CURRENT_LIST_DIR}/face_recording.cpp ${CMAKE_CURRENT_LIST_DIR}/face_recording.h)
  target_include_directories(vertavo_test_face_recording PUBLIC ${PROJECT_SOURCE_DIR}/tests
    PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(vertavo_test_face_recording SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(vertavo_test_face_recording PUBLIC vertavo_test_support Qt6::Core
    PRIVATE opencv_videoio)
  target_compile_definitions(vertavo_test_face_recording PRIVATE
    VERTAVO_SHARE_DIR="${VERTAVO_SHARE_DIR}")

  vertavo_add_shell_test(real_shell_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/real_shell_test.cpp
    LIBS vertavo_test_face_recording)
endif()
