# What the programs' executables run before their code: the library thread limits and the loading
# of the module that holds the program (vertavo_program in cmake/VertavoModules.cmake).
add_library(vertavo_platform_launcher STATIC
  ${CMAKE_CURRENT_LIST_DIR}/library_thread_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_thread_limits.h
  ${CMAKE_CURRENT_LIST_DIR}/program_launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_launcher.h)
target_link_libraries(vertavo_platform_launcher PUBLIC vertavo_platform_paths ${CMAKE_DL_LIBS})
