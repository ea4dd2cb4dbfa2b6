# Wayland client code for a protocol description, made by wayland-scanner during the build.
#
#   vertavo_wayland_protocol(<target> <protocol.xml>)
#
# adds <name>-client-protocol.h (the header to include) and <name>-protocol.c to <target>, where
# <name> is the file name without .xml, and links the Wayland client library.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VERTAVO_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(VERTAVO_WAYLAND_SCANNER_PATH wayland-scanner wayland_scanner)
find_program(VERTAVO_WAYLAND_SCANNER NAMES wayland-scanner
  HINTS ${VERTAVO_WAYLAND_SCANNER_PATH} REQUIRED)

function(vertavo_wayland_protocol target protocol)
  get_filename_component(name ${protocol} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  set(header ${dir}/${name}-client-protocol.h)
  set(code ${dir}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VERTAVO_WAYLAND_SCANNER} client-header ${protocol} ${header}
    DEPENDS ${protocol} VERBATIM)
  add_custom_command(OUTPUT ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VERTAVO_WAYLAND_SCANNER} private-code ${protocol} ${code}
    DEPENDS ${protocol} VERBATIM)
  target_sources(${target} PRIVATE ${header} ${code})
  # Generated C: not ours to hold to our warnings.
  set_source_files_properties(${code} PROPERTIES COMPILE_OPTIONS "-w" SKIP_AUTOMOC ON)
  set_source_files_properties(${header} PROPERTIES SKIP_AUTOMOC ON)
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::VERTAVO_WAYLAND_CLIENT)
endfunction()
