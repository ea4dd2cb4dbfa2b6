list(APPEND VERTAVO_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/settings_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_view.h)
