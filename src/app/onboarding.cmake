list(APPEND VERTAVO_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/calibration_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calibration_loader.h
  ${CMAKE_CURRENT_LIST_DIR}/camera_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_preview.h
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_step.h
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onboarding_view.h)
