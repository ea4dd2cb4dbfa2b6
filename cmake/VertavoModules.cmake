# vertavo_module(<target> <file name>)
#
# Makes the MODULE library <target> one of the parts the program loads only when it needs them:
# <build>/lib/vertavo/modules/<file name>.so, installed the same way round beside bin/, where
# installedModuleDirectory() finds it.
function(vertavo_module target name)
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
  # Two levels below lib/: a private module, which the package need not run ldconfig for.
  install(TARGETS ${target} LIBRARY DESTINATION lib/vertavo/modules)
endfunction()
