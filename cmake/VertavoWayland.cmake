# Wayland protocols spoken by our own clients (the program's idle watch, the tests' input).
#
# vertavo_wayland_protocol(<target> <protocol.xml>)
#
# Generates the client header (<name>-client-protocol.h) and the protocol's private code
# (<name>-protocol.c) from <protocol.xml> with wayland-scanner into <target>'s own folder in the
# build tree, and adds both, the folder and libwayland-client to <target>. Call it only when
# VERTAVO_WAYLAND_FOUND is true.
#
# Where the protocol descriptions are (empty when the package is missing):
#   VERTAVO_WAYLAND_PROTOCOLS_DIR         wayland-protocols (stable/, staging/, unstable/)
#   VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR  plasma-wayland-protocols (fake-input.xml, idle.xml, …)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VertavoWaylandClient QUIET IMPORTED_TARGET wayland-client)
  pkg_get_variable(VERTAVO_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
endif()
find_program(VERTAVO_WAYLAND_SCANNER wayland-scanner)
find_package(PlasmaWaylandProtocols CONFIG QUIET)
if(PlasmaWaylandProtocols_FOUND)
  set(VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR "${PLASMA_WAYLAND_PROTOCOLS_DIR}")
else()
  set(VERTAVO_PLASMA_WAYLAND_PROTOCOLS_DIR "")
endif()

if(VertavoWaylandClient_FOUND AND VERTAVO_WAYLAND_SCANNER)
  set(VERTAVO_WAYLAND_FOUND TRUE)
else()
  set(VERTAVO_WAYLAND_FOUND FALSE)
endif()

function(vertavo_wayland_protocol target xml)
  if(NOT VERTAVO_WAYLAND_FOUND)
    message(FATAL_ERROR "vertavo_wayland_protocol: libwayland-dev is missing (run scripts/setup)")
  endif()
  get_filename_component(name "${xml}" NAME_WE)
  # One folder per target: two targets may generate the same protocol without clashing.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-wayland")
  set(header "${dir}/${name}-client-protocol.h")
  set(code "${dir}/${name}-protocol.c")
  add_custom_command(OUTPUT "${header}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${VERTAVO_WAYLAND_SCANNER} client-header "${xml}" "${header}"
    DEPENDS "${xml}" VERBATIM)
  add_custom_command(OUTPUT "${code}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${VERTAVO_WAYLAND_SCANNER} private-code "${xml}" "${code}"
    DEPENDS "${xml}" VERBATIM)
  target_sources(${target} PRIVATE "${header}" "${code}")
  target_include_directories(${target} PRIVATE "${dir}")
  target_link_libraries(${target} PRIVATE PkgConfig::VertavoWaylandClient)
endfunction()
