# The island's layout, panel, view and the symbol set.
set(CMAKE_AUTORCC ON)
list(APPEND VERTAVO_NOTCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_appearance.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_compositing.h
  ${CMAKE_CURRENT_LIST_DIR}/image_blur.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_blur.h
  ${CMAKE_CURRENT_LIST_DIR}/island_alert_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_alert_view.h
  ${CMAKE_CURRENT_LIST_DIR}/island_easing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_easing.h
  ${CMAKE_CURRENT_LIST_DIR}/island_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_layout.h
  ${CMAKE_CURRENT_LIST_DIR}/island_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/island_panel_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_panel_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/symbol_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symbol_icon.h
  ${PROJECT_SOURCE_DIR}/resources/icons/vertavo_symbols.qrc
)

