# The application shell's desktop links: the single-instance channels (session bus, local
# socket), the watch for a system tray (StatusNotifierWatcher, XEmbed manager) and our
# StatusNotifierItem with its exported menu. The local
# socket channel, the one user of Qt's network library, is a module loaded only without a bus.
find_package(Qt6 REQUIRED COMPONENTS Network)
add_library(vertavo_platform_local_instance STATIC
  ${CMAKE_CURRENT_LIST_DIR}/local_instance_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_instance_channel.h)
target_include_directories(vertavo_platform_local_instance PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_local_instance PUBLIC vertavo_core Qt6::Core Qt6::Network)

add_library(vertavo_local_instance MODULE ${CMAKE_CURRENT_LIST_DIR}/local_instance_module.cpp)
target_link_libraries(vertavo_local_instance PRIVATE vertavo_platform_local_instance)
vertavo_module(vertavo_local_instance local-instance)

add_library(vertavo_platform_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bus_instance_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bus_instance_channel.h
  ${CMAKE_CURRENT_LIST_DIR}/dbus_menu_exporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbus_menu_exporter.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_tray_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_tray_watch.h
  ${CMAKE_CURRENT_LIST_DIR}/local_instance_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_instance_loader.h
  ${CMAKE_CURRENT_LIST_DIR}/status_notifier_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_notifier_item.h
  ${CMAKE_CURRENT_LIST_DIR}/tray_bus_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_bus_types.h)
target_include_directories(vertavo_platform_shell PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_shell
  PUBLIC vertavo_core Qt6::Core Qt6::DBus Qt6::Widgets
  PRIVATE vertavo_platform_x11 vertavo_platform_paths ${CMAKE_DL_LIBS})
