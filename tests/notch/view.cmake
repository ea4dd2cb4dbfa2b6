# Tests of the island's layout, panel, view, symbol set and the desktop appearance adapter.
vertavo_add_test(island_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_layout_test.cpp
  LIBS vertavo_notch)
vertavo_add_test(island_alert_view_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_alert_view_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/manual_animation_driver.h
  LIBS vertavo_notch Qt6::Test
  MAIN gui)
vertavo_add_test(island_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_panel_test.cpp
  LIBS vertavo_notch Qt6::Test
  MAIN gui)
vertavo_add_test(symbol_icon_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/symbol_icon_test.cpp
  LIBS vertavo_notch vertavo_monitor Qt6::Svg
  MAIN gui)
vertavo_add_test(portal_desktop_appearance_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_desktop_appearance_test.cpp
  LIBS vertavo_platform_appearance vertavo_test_private_bus Qt6::Test
  MAIN core)
# The real panel on an X server the test starts itself; it asks the server for the focus.
find_package(X11 REQUIRED)
vertavo_add_test(island_panel_xvfb_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_panel_xvfb_test.cpp
  LIBS vertavo_notch vertavo_platform_island Qt6::Test X11::xcb
  MAIN plain
  LABELS xvfb)
vertavo_add_test(image_blur_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_blur_test.cpp
  LIBS vertavo_notch
  MAIN gui)
