# Capture ports, the frames and their decoding, the camera queue and the pipeline (the file-backed
# session is its own library).
list(APPEND VERTAVO_CAMERA_SOURCES
  camera_error.cpp
  camera_pipeline.cpp
  camera_queue.cpp
  capture_frame.cpp
  display_feed.cpp
  jpeg_frame.cpp
  yuyv_frame.cpp
)
