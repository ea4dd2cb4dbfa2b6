# The settings window: its rule tables, and the view driven through its widgets over the real
# monitor on fakes.
vertavo_add_test(settings_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_rules_test.cpp
  LIBS vertavo_app
  MAIN core)
# The History tab loads its chart from the build's module; the tests read the chart through Qt
# Charts.
vertavo_add_test(settings_view_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_view_test.cpp
  LIBS vertavo_app Qt6::Charts Qt6::Test
  MAIN gui)
if(TARGET settings_view_test)  # absent in the ThreadSanitizer build
  add_dependencies(settings_view_test vertavo_history_chart)
endif()
