# Face measurement: the pure rules, the detectors on real photos, and real faces through the engine.
vertavo_add_test(face_measurement_test
  SOURCES seated_posture_metric_test.cpp frame_analysis_test.cpp
  LIBS vertavo_camera)
vertavo_add_test(face_detector_test
  SOURCES face_detector_test.cpp
  LIBS vertavo_camera vertavo_test_support)
vertavo_add_test(real_face_posture_test
  SOURCES real_face_posture_test.cpp
  LIBS vertavo_camera vertavo_test_support)
