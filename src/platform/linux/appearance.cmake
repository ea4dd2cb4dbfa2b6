# The desktop's colour scheme and reduce-motion switch (settings portal, GNOME fallback).
add_library(vertavo_platform_appearance STATIC
  ${CMAKE_CURRENT_LIST_DIR}/portal_desktop_appearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_desktop_appearance.h)
target_include_directories(vertavo_platform_appearance PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_appearance PUBLIC vertavo_notch Qt6::Core Qt6::DBus)
