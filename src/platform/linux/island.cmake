# The island's window system on Linux: the X11 compositing check behind the panel's
# DesktopCompositing port, and the choice of X11 over Wayland made before the application starts.
add_library(vertavo_platform_island STATIC
  ${CMAKE_CURRENT_LIST_DIR}/island_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_platform.h
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_compositing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_desktop_compositing.h)
target_include_directories(vertavo_platform_island PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_island
  PUBLIC vertavo_notch Qt6::Core
  PRIVATE Qt6::Gui vertavo_platform_x11)
