# The island's layout, panel, view and the symbol set.
list(APPEND VERTAVO_NOTCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_appearance.h
  ${CMAKE_CURRENT_LIST_DIR}/island_layout.h
  ${CMAKE_CURRENT_LIST_DIR}/island_layout.cpp
)
