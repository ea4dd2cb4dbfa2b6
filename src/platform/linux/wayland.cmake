# A Wayland connection of the program's own, for what only the compositor can tell, whatever
# window system Qt draws through.
if(NOT VERTAVO_WAYLAND_FOUND)
  message(FATAL_ERROR "libwayland-dev is missing (run scripts/setup)")
endif()
add_library(vertavo_platform_wayland STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wayland_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland_connection.h)
target_include_directories(vertavo_platform_wayland PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_wayland
  PUBLIC Qt6::Core PkgConfig::VertavoWaylandClient)
