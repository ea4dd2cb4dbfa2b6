# What the adapters ask of the X server directly, on Qt's own connection.
find_package(X11 REQUIRED)
add_library(vertavo_platform_x11 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_selection.h)
target_include_directories(vertavo_platform_x11 PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_x11 PRIVATE Qt6::Gui X11::xcb X11::X11)
