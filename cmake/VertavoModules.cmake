# vertavo_module(<target> <file name> [NO_INSTALL])
#
# Makes the MODULE library <target> one of the parts the program loads only when it needs them:
# <build>/lib/vertavo/modules/<file name>.so, installed the same way round beside bin/, where
# installedModuleDirectory() finds it (unless NO_INSTALL: a tool's that is not installed either).
function(vertavo_module target name)
  cmake_parse_arguments(M "NO_INSTALL" "" "" ${ARGN})
  # Only the entry point is exported; the module's copies of our libraries stay its own.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  # Every shared object names the C library, even one whose own code calls nothing in it (the
  # chart's calls only Qt), which the toolchain's default --as-needed would otherwise leave out. The
  # library itself: -lc names a linker script, whose members stay as needed.
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed -l:libc.so.6
                        -Wl,--pop-state)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib/vertavo/modules")
  if(NOT M_NO_INSTALL)
    # Two levels below lib/: a private module, which the package need not run ldconfig for.
    install(TARGETS ${target} LIBRARY DESTINATION lib/vertavo/modules)
  endif()
endfunction()

# vertavo_program(<program> <module target> [NO_INSTALL])
#
# Makes <program> an executable that links only the C++ runtime and runs the MODULE library
# <module target>, <program>.so among the modules, which holds the program's code: its main() is
# the exported vertavo_program_main. The executable loads the module with the library thread limits
# set (src/platform/linux/program_launcher.h), so no library the program links starts a worker
# pool as it loads. Give the module the sources and libraries a program would have. NO_INSTALL
# keeps the module out of the installation, for a tool that is not installed.
function(vertavo_program program module)
  vertavo_module(${module} ${program} ${ARGN})
  add_executable(${program} ${PROJECT_SOURCE_DIR}/src/platform/linux/program_launcher_main.cpp)
  target_compile_definitions(${program} PRIVATE VERTAVO_PROGRAM_NAME="${program}")
  target_link_libraries(${program} PRIVATE vertavo_platform_launcher)
  # Plain C++: nothing for Qt's code generators.
  set_target_properties(${program} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_dependencies(${program} ${module})
endfunction()
