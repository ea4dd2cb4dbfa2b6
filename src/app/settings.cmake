list(APPEND VERTAVO_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clear_history_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clear_history_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/form_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_widgets.h
  ${CMAKE_CURRENT_LIST_DIR}/history_chart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_chart.h
  ${CMAKE_CURRENT_LIST_DIR}/history_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_rules.h
  ${CMAKE_CURRENT_LIST_DIR}/history_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/history_view.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_rules.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_view.h)
