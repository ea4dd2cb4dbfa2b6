# Notch alert controller, its model and messages, and the ports it drives.
list(APPEND VERTAVO_NOTCH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/accessibility_announcer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibility_announcer.h
  ${CMAKE_CURRENT_LIST_DIR}/announcer.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_reduce_motion.h
  ${CMAKE_CURRENT_LIST_DIR}/island_animation.h
  ${CMAKE_CURRENT_LIST_DIR}/island_feedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_feedback.h
  ${CMAKE_CURRENT_LIST_DIR}/island_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/island_model.h
  ${CMAKE_CURRENT_LIST_DIR}/island_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/island_window_placement.h
  ${CMAKE_CURRENT_LIST_DIR}/no_island_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/notch_alert_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notch_alert_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_scheduler.h
  ${CMAKE_CURRENT_LIST_DIR}/reduce_motion_source.h
  ${CMAKE_CURRENT_LIST_DIR}/screen_change_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_change_notifier.h
)
