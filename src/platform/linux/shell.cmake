# The application shell's desktop links: the single-instance channels (session bus, local
# socket) and the watch for a system tray (StatusNotifierWatcher, XEmbed manager).
find_package(Qt6 REQUIRED COMPONENTS Network)
add_library(vertavo_platform_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bus_instance_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bus_instance_channel.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_tray_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_tray_watch.h
  ${CMAKE_CURRENT_LIST_DIR}/local_instance_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_instance_channel.h)
target_include_directories(vertavo_platform_shell PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_shell
  PUBLIC vertavo_core Qt6::Core Qt6::DBus Qt6::Network
  PRIVATE Qt6::Gui vertavo_platform_x11)
