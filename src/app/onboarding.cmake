list(APPEND VERTAVO_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_view.h)
