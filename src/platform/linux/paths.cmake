# The running program's own folder, from which it finds the models, resources and modules
# installed beside it.
add_library(vertavo_platform_paths STATIC
  ${CMAKE_CURRENT_LIST_DIR}/installed_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installed_paths.h)
target_include_directories(vertavo_platform_paths PUBLIC ${PROJECT_SOURCE_DIR}/src)
