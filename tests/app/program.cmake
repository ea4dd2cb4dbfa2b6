# The real vertavo program from outside: each test starts its own X server, session bus, fake
# notification server and home folders (label xvfb), and for the whole path a real tray host.
if(TARGET vertavo AND TARGET vertavo_test_private_bus)
  find_package(X11 REQUIRED)
  # Debian keeps the settings daemon the panel needs outside PATH.
  find_program(VERTAVO_XFCONFD xfconfd
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/xfce4/xfconf /usr/lib/xfce4/xfconf)

  add_library(vertavo_test_desktop STATIC
    ${CMAKE_CURRENT_LIST_DIR}/desktop_session.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_session.h
    ${CMAKE_CURRENT_LIST_DIR}/program_files.cpp ${CMAKE_CURRENT_LIST_DIR}/program_files.h
    ${CMAKE_CURRENT_LIST_DIR}/vertavo_process.cpp ${CMAKE_CURRENT_LIST_DIR}/vertavo_process.h
    ${CMAKE_CURRENT_LIST_DIR}/x_windows.cpp ${CMAKE_CURRENT_LIST_DIR}/x_windows.h)
  target_include_directories(vertavo_test_desktop PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vertavo_test_desktop PUBLIC vertavo_test_private_bus Qt6::Core Qt6::DBus
    Qt6::Test PRIVATE X11::xcb)
  target_compile_definitions(vertavo_test_desktop PRIVATE VERTAVO_PROGRAM="$<TARGET_FILE:vertavo>")
  if(VERTAVO_XFCONFD)
    target_compile_definitions(vertavo_test_desktop PRIVATE VERTAVO_XFCONFD="${VERTAVO_XFCONFD}")
  endif()
  add_dependencies(vertavo_test_desktop vertavo)

  vertavo_add_test(program_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
    LIBS vertavo_test_desktop
    MAIN core
    LABELS xvfb)

  # Full disks, FIFOs, no channel, another user on the socket path: needs setpriv and root for
  # some cases, which skip with the reason where they cannot run.
  vertavo_add_test(hostile_program_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_program_test.cpp
    LIBS vertavo_test_desktop
    MAIN core
    LABELS xvfb)
  if(TARGET hostile_program_test)
    target_compile_definitions(hostile_program_test PRIVATE
      VERTAVO_FOREIGN_SOCKET="$<TARGET_FILE:vertavo_foreign_socket>")
    add_dependencies(hostile_program_test vertavo_foreign_socket)
  endif()

  vertavo_add_test(tray_path_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_path_test.cpp
    LIBS vertavo_test_desktop vertavo_test_support
    MAIN core
    LABELS xvfb
    PROCESSORS 4)

  # The island on a desktop with a window manager and a top panel (the recording writer is
  # the real shells' tests', in real_shell.cmake).
  vertavo_add_test(island_desktop_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_desktop_test.cpp
    LIBS vertavo_test_desktop vertavo_test_face_recording
    MAIN core
    LABELS xvfb
    PROCESSORS 4)
endif()

# The programs' threads on each BLAS installed: their own and Qt's, each with a name.
if(TARGET vertavo AND TARGET vertavo-replay AND TARGET vertavo_test_desktop)
  vertavo_add_test(library_threads_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_threads_test.cpp
    LIBS vertavo_test_desktop
    MAIN core
    LABELS xvfb)
  # The ThreadSanitizer build skips this test.
  if(TARGET library_threads_test)
    add_dependencies(library_threads_test vertavo-replay)
    target_compile_definitions(library_threads_test PRIVATE
      VERTAVO_REPLAY_BINARY="$<TARGET_FILE:vertavo-replay>"
      VERTAVO_SYSTEM_LIBRARY_DIR="/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  endif()
endif()
