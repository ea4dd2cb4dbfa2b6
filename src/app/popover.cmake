list(APPEND VERTAVO_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_bar_view.h)
