# The welcome window, its calibration loader and the live camera preview, offscreen.
vertavo_add_test(onboarding_view_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/onboarding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/calibration_loader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/camera_preview_test.cpp
  LIBS vertavo_app Qt6::Test
  MAIN gui)

# The preview over a real pipeline: frames come from the camera queue.
vertavo_add_test(live_preview_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_preview_test.cpp
  LIBS vertavo_app
  MAIN gui
  THREADED)
