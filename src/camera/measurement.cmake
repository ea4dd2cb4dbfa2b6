# Face measurement: the ratio, the frame analysis and the face detectors.
list(APPEND VERTAVO_CAMERA_SOURCES
  area_shrink.cpp
  blaze_face_detector.cpp
  blaze_face_graph.cpp
  blaze_face_layers.cpp
  blaze_face_kernels.cpp
  face_detector.cpp
  face_detector_factory.cpp
  frame_analysis.cpp
  seated_posture_metric.cpp
  tracking_face_detector.cpp
)

# The models' own layers: their sums contract a * b + c into fused multiply-adds where the target
# has them, with GCC as with Clang; and, run thousands of times in the test suite, they are
# optimised in the sanitizer builds too.
set_property(SOURCE blaze_face_kernels.cpp APPEND PROPERTY
  COMPILE_OPTIONS -ffp-contract=fast $<$<CONFIG:Debug>:-O2>)

# The Haar fallback cascade ships with opencv-data; its location is fixed at configure time.
find_file(VERTAVO_HAAR_CASCADE haarcascade_frontalface_alt2.xml
  HINTS "${OpenCV_INSTALL_PATH}/share/opencv4/haarcascades" "${OpenCV_DIR}/../../../share/opencv4/haarcascades"
  PATH_SUFFIXES opencv4/haarcascades share/opencv4/haarcascades
  DOC "Haar cascade used when the BlazeFace model is unavailable")
if(VERTAVO_HAAR_CASCADE)
  set_property(SOURCE haar_face_detector.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS VERTAVO_HAAR_CASCADE_FILE="${VERTAVO_HAAR_CASCADE}")
else()
  message(WARNING "haarcascade_frontalface_alt2.xml not found (package opencv-data); no fallback detector")
endif()

# Programs look for models in <program dir>/../share/vertavo/models; put them there in the build.
file(GLOB vertavo_model_files "${VERTAVO_ASSETS}/models/*")
if(vertavo_model_files)
  file(COPY ${vertavo_model_files} DESTINATION "${VERTAVO_SHARE_DIR}/models")
  set(vertavo_model_copies)
  foreach(model IN LISTS vertavo_model_files)
    get_filename_component(model_name "${model}" NAME)
    add_custom_command(OUTPUT "${VERTAVO_SHARE_DIR}/models/${model_name}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${model}" "${VERTAVO_SHARE_DIR}/models/${model_name}"
      DEPENDS "${model}" VERBATIM)
    list(APPEND vertavo_model_copies "${VERTAVO_SHARE_DIR}/models/${model_name}")
  endforeach()
  add_custom_target(vertavo_models ALL DEPENDS ${vertavo_model_copies})
  # Installed the same way round: <prefix>/bin beside <prefix>/share/vertavo/models. From the
  # build's copies, so installing (as another user, say) never reads the configuring user's cache.
  include(GNUInstallDirs)
  install(FILES ${vertavo_model_copies} DESTINATION ${CMAKE_INSTALL_DATADIR}/vertavo/models)
else()
  message(STATUS "No models in ${VERTAVO_ASSETS}/models (run scripts/setup); the Haar fallback will run")
endif()
