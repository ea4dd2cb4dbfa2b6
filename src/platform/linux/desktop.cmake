# Desktop-service adapters: idle time (bus, Wayland and X11), sleep and lock events,
# notifications, autostart, the reminder sound, settings panes and the termination signals.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VERTAVO_CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
pkg_check_modules(VERTAVO_XSS REQUIRED IMPORTED_TARGET xscrnsaver x11)

add_library(vertavo_platform_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/canberra_sound_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canberra_sound_player.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_idle_time_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_idle_time_source.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_notifier.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_settings_panes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_settings_panes.h
  ${CMAKE_CURRENT_LIST_DIR}/idle_notification_times.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_notification_times.h
  ${CMAKE_CURRENT_LIST_DIR}/logind_system_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logind_system_events.h
  ${CMAKE_CURRENT_LIST_DIR}/unix_signal_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unix_signal_watcher.h
  ${CMAKE_CURRENT_LIST_DIR}/wayland_idle_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wayland_idle_watch.h
  ${CMAKE_CURRENT_LIST_DIR}/xdg_autostart_login_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xdg_autostart_login_item.h)
target_include_directories(vertavo_platform_desktop PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_desktop
  PUBLIC Qt6::Core Qt6::DBus
  PRIVATE Qt6::Gui PkgConfig::VERTAVO_CANBERRA PkgConfig::VERTAVO_XSS vertavo_platform_paths
          vertavo_platform_wayland)

# The compositor's idle protocols: the standard one and KWin's.
if(NOT VERTAVO_WAYLAND_PROTOCOLS_DIR OR NOT VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols or plasma-wayland-protocols is missing (run scripts/setup)")
endif()
vertavo_wayland_protocol(vertavo_platform_desktop
  ${VERTAVO_WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml)
vertavo_wayland_protocol(vertavo_platform_desktop
  ${VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml)

# The reminder sound sits in share/vertavo beside bin/, where the adapter looks for it.
configure_file(${PROJECT_SOURCE_DIR}/resources/sounds/pop.wav
  ${VERTAVO_SHARE_DIR}/sounds/pop.wav COPYONLY)
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/sounds/pop.wav
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vertavo/sounds)
