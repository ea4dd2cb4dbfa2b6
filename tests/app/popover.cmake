# The popover's content, offscreen, over the real monitor on its fakes.
vertavo_add_test(menu_bar_view_test
  SOURCES menu_bar_view_test.cpp
  LIBS vertavo_app Qt6::Test
  MAIN gui)
