# The camera on Linux: V4L2 discovery, capture and access, and sharing it with other programs.
add_library(vertavo_platform_camera STATIC
  camera_node_watch.cpp
  file_camera_loader.cpp
  haar_detector_loader.cpp
  proc_camera_users.cpp
  v4l2_camera_access.cpp
  v4l2_camera_sharing.cpp
  v4l2_capture_device.cpp
  v4l2_capture_session.cpp
  v4l2_device_provider.cpp
  v4l2_frame.cpp
  v4l2_io.cpp
  v4l2_node_info.cpp
)
target_include_directories(vertavo_platform_camera PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vertavo_platform_camera PUBLIC vertavo_camera
  PRIVATE vertavo_platform_paths ${CMAKE_DL_LIBS})
