# Tests of the notch alert controller and its Qt adapters.
vertavo_add_test(notch_alert_controller_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notch_alert_controller_test.cpp
  LIBS vertavo_notch
  MAIN gui)
vertavo_add_test(notch_qt_adapters_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notch_qt_adapters_test.cpp
  LIBS vertavo_notch
  MAIN gui)
vertavo_add_test(notch_alert_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notch_alert_integration_test.cpp
  LIBS vertavo_notch
  MAIN gui)
