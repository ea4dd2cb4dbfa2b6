# The idle adapter and the idle pause against real input in the real shells.
vertavo_add_shell_test(real_shell_idle_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/real_shell_idle_test.cpp
  LIBS vertavo_monitor vertavo_platform_desktop vertavo_core)
