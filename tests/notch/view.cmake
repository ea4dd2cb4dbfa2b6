# Tests of the island's layout, panel, view, symbol set and the desktop appearance adapter.
vertavo_add_test(island_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_layout_test.cpp
  LIBS vertavo_notch)
