list(APPEND VERTAVO_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_rules.h
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_view.h
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_widgets.h)
