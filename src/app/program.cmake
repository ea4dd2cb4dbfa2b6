# The vertavo program: the composition root, as the module that the vertavo executable loads once
# it has limited the linked libraries' thread pools.
add_library(vertavo_program MODULE ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
vertavo_program(vertavo vertavo_program)
target_compile_definitions(vertavo_program PRIVATE VERTAVO_VERSION="${PROJECT_VERSION}")
target_link_libraries(vertavo_program PRIVATE vertavo_app vertavo_platform_camera
  vertavo_platform_desktop vertavo_platform_appearance vertavo_platform_island vertavo_platform_shell
  vertavo_platform_paths
  vertavo_platform_x11)
# The modules in <program dir>/../lib/vertavo/modules: VERTAVO_CAMERA loads the file camera, a
# start without a session bus the local socket link, the face detector its fallback and the
# History tab its chart.
add_dependencies(vertavo vertavo_file_camera vertavo_file_camera_codecs vertavo_local_instance
  vertavo_haar_face_detector vertavo_history_chart)
