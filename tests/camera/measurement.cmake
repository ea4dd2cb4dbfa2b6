# Face measurement: the pure rules, the detectors on real photos, and real faces through the engine.
vertavo_add_test(face_measurement_test
  SOURCES seated_posture_metric_test.cpp frame_analysis_test.cpp
  LIBS vertavo_camera)
vertavo_add_test(area_shrink_test
  SOURCES area_shrink_test.cpp
  LIBS vertavo_camera)
vertavo_add_test(face_detector_test
  SOURCES face_detector_test.cpp
  LIBS vertavo_camera_haar vertavo_test_support)
vertavo_add_test(blaze_face_layers_test
  SOURCES blaze_face_layers_test.cpp
  LIBS vertavo_camera vertavo_test_support)
# Our executor of the same nets, also under ThreadSanitizer (it runs on several threads at once).
vertavo_add_test(blaze_face_graph_test
  SOURCES blaze_face_graph_test.cpp
  LIBS vertavo_camera vertavo_test_support
  THREADED)
vertavo_add_test(tracking_face_detector_test
  SOURCES tracking_face_detector_test.cpp
  LIBS vertavo_camera vertavo_test_support)
vertavo_add_test(real_face_posture_test
  SOURCES real_face_posture_test.cpp
  LIBS vertavo_camera_haar vertavo_test_support)

# vertavo-replay's video and image form, through the real binary.
if(TARGET vertavo-replay)
  vertavo_add_test(replay_video_test
    SOURCES replay_video_test.cpp
    LIBS vertavo_replay_video vertavo_test_support Qt6::Core
    MAIN core)
  # The replay's hand-off between the camera queue and its own thread, also under ThreadSanitizer.
  vertavo_add_test(replay_video_input_test
    SOURCES replay_video_input_test.cpp
    LIBS vertavo_replay_video vertavo_test_support
    THREADED)
  if(TARGET replay_video_test)  # absent in the ThreadSanitizer build
    add_dependencies(replay_video_test vertavo-replay)
    target_compile_definitions(replay_video_test PRIVATE
      VERTAVO_REPLAY_BINARY="$<TARGET_FILE:vertavo-replay>")
  endif()
endif()
