# The application shell: the delegate with its tray, popover and windows over the real monitor
# on fakes; the reminder banner that waits for the island; the placement rule, the command line
# and the status report; the instance channels on a private bus and a local socket; the file
# camera's real-time pacing.
vertavo_add_test(app_shell_test
  SOURCES app_delegate_test.cpp shell_rules_test.cpp island_clear_notifier_test.cpp shell_fakes.h
  LIBS vertavo_app
  MAIN gui)

if(TARGET vertavo_platform_shell AND TARGET vertavo_test_private_bus)
  vertavo_add_test(app_instance_test
    SOURCES instance_channel_test.cpp
    LIBS vertavo_app vertavo_platform_shell vertavo_platform_local_instance
      vertavo_test_private_bus Qt6::Test
    MAIN core)
  if(TARGET app_instance_test)  # absent in the ThreadSanitizer build
    target_compile_definitions(app_instance_test PRIVATE
      VERTAVO_LOCAL_INSTANCE_MODULE="$<TARGET_FILE:vertavo_local_instance>"
      VERTAVO_FOREIGN_SOCKET="$<TARGET_FILE:vertavo_foreign_socket>")
    add_dependencies(app_instance_test vertavo_foreign_socket)
  endif()
endif()

vertavo_add_test(app_file_camera_test
  SOURCES file_camera_test.cpp
  LIBS vertavo_camera_file
  THREADED)
