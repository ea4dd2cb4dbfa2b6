# The island in the real shells: where it shows during a slouch, over the user's focused window,
# beside the shell's own panel and banner, through Xwayland and natively on Wayland.
if(TARGET vertavo_test_shell AND TARGET vertavo_test_face_recording)
  add_executable(vertavo_test_focus_window ${CMAKE_CURRENT_LIST_DIR}/focus_window.cpp)
  target_link_libraries(vertavo_test_focus_window PRIVATE Qt6::Widgets)

  vertavo_add_shell_test(island_shell_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_shell_test.cpp
    LIBS vertavo_test_face_recording)
  if(TARGET island_shell_test)
    target_compile_definitions(island_shell_test PRIVATE
      VERTAVO_FOCUS_WINDOW="$<TARGET_FILE:vertavo_test_focus_window>")
    add_dependencies(island_shell_test vertavo_test_focus_window)
  endif()
endif()
