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

# On KDE Plasma's native Wayland session the island is placed through KWin's shell-surface
# protocol on Qt's own connection, which needs Qt's platform interface (qt6-base-private-dev),
# libwayland-client and the protocol description (plasma-wayland-protocols). Without them the
# island is off on native Wayland.
set(VERTAVO_PLASMA_SHELL_XML "${VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR}/plasma-shell.xml")
set(vertavo_qpa_header NO)
if(TARGET Qt6::GuiPrivate)
  get_target_property(vertavo_gui_private_dirs Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
  find_file(VERTAVO_QPA_NATIVE_HEADER qpa/qplatformnativeinterface.h
    PATHS ${vertavo_gui_private_dirs} NO_DEFAULT_PATH)
  set(vertavo_qpa_header ${VERTAVO_QPA_NATIVE_HEADER})
endif()
if(VERTAVO_WAYLAND_FOUND AND VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR
   AND EXISTS "${VERTAVO_PLASMA_SHELL_XML}" AND vertavo_qpa_header)
  target_sources(vertavo_platform_island PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/plasma_island_placement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plasma_island_placement.h)
  vertavo_wayland_protocol(vertavo_platform_island "${VERTAVO_PLASMA_SHELL_XML}")
  target_link_libraries(vertavo_platform_island PRIVATE Qt6::GuiPrivate)
  target_compile_definitions(vertavo_platform_island PRIVATE VERTAVO_PLASMA_SHELL)
else()
  message(STATUS "Island on native Wayland: off (needs libwayland-dev, plasma-wayland-protocols "
                 "and qt6-base-private-dev)")
endif()
