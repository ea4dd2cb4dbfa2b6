# Capture ports, the camera queue, the pipeline and the file-backed capture session.
list(APPEND VERTAVO_CAMERA_SOURCES
  camera_error.cpp
  camera_pipeline.cpp
  camera_queue.cpp
  display_feed.cpp
  file_capture_session.cpp
)
