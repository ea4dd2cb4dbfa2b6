# The settings window: its rule tables, and the view driven through its widgets over the real
# monitor on fakes.
vertavo_add_test(settings_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_rules_test.cpp
  LIBS vertavo_app
  MAIN core)
vertavo_add_test(settings_view_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_view_test.cpp
  LIBS vertavo_app Qt6::Test
  MAIN gui)
