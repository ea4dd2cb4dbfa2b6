# The camera pipeline over the fake capture session, the file-backed session and the V4L2
# discovery and /proc rules on fixture trees.
vertavo_add_test(camera_pipeline_test
  SOURCES camera_pipeline_test.cpp
  LIBS vertavo_camera
  THREADED)

vertavo_add_test(file_capture_session_test
  SOURCES file_capture_session_test.cpp
  LIBS vertavo_camera_file
  THREADED)

vertavo_add_test(v4l2_camera_test
  SOURCES v4l2_camera_test.cpp
  LIBS vertavo_platform_camera vertavo_camera opencv_imgcodecs
  THREADED)

vertavo_add_test(camera_queue_test
  SOURCES camera_queue_test.cpp
  LIBS vertavo_camera
  THREADED)

# The display path for a live preview: conversion, cadence and the hand-over to the main thread.
vertavo_add_test(camera_display_test
  SOURCES camera_display_test.cpp
  LIBS vertavo_camera
  MAIN core
  THREADED)

vertavo_add_test(camera_sharing_test
  SOURCES camera_sharing_test.cpp
  LIBS vertavo_platform_camera vertavo_camera
  THREADED)

# What a frame gives the detector: regions, shrunk, of YUYV, JPEG and in-memory pictures.
vertavo_add_test(frame_region_test
  SOURCES frame_region_test.cpp
  LIBS vertavo_platform_camera vertavo_camera opencv_imgcodecs)

vertavo_add_test(file_camera_limits_test
  SOURCES file_camera_limits_test.cpp
  LIBS vertavo_camera_file)
