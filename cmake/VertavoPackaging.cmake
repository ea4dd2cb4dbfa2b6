# The Debian package: `cpack -G DEB` in a Release build configured with the prefix /usr
# (scripts/package does both and runs lintian). Included before the subsystems, so the
# hardening link options reach every program.
include(GNUInstallDirs)

set(vertavo_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(vertavo_maintainer "Vertavo developers <developers@vertavo.org>")

# Optimised builds resolve every symbol at start-up, so the relocation table can be read-only.
# Sanitizer and fuzz builds keep their own flags: the glibc fortify wrappers hide calls from them.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT (VERTAVO_SANITIZE OR VERTAVO_TSAN OR VERTAVO_FUZZ))
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  add_compile_definitions(_FORTIFY_SOURCE=2)
endif()

# Installed folders stay world-readable whatever the packager's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's newest entry names the version being packaged; a bump without an entry fails.
file(STRINGS ${vertavo_packaging}/changelog vertavo_changelog_head LIMIT_COUNT 1)
if(NOT vertavo_changelog_head MATCHES "^vertavo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${vertavo_changelog_head}\"; "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()

# Man pages and the changelog go in compressed the way Debian wants: gzip -9n (no name, no time).
find_program(VERTAVO_GZIP gzip REQUIRED)
set(vertavo_doc_out ${CMAKE_BINARY_DIR}/packaging)
set(vertavo_gzipped)
foreach(file IN ITEMS vertavo.1 vertavo-replay.1 changelog)
  add_custom_command(OUTPUT ${vertavo_doc_out}/${file}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${vertavo_packaging}/${file} ${vertavo_doc_out}/${file}
    COMMAND ${VERTAVO_GZIP} -9nf ${vertavo_doc_out}/${file}
    DEPENDS ${vertavo_packaging}/${file} VERBATIM)
  list(APPEND vertavo_gzipped ${vertavo_doc_out}/${file}.gz)
endforeach()
add_custom_target(vertavo_package_docs ALL DEPENDS ${vertavo_gzipped})

install(FILES ${vertavo_doc_out}/vertavo.1.gz ${vertavo_doc_out}/vertavo-replay.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vertavo_packaging}/copyright ${vertavo_doc_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vertavo)
install(FILES ${vertavo_packaging}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vertavo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vertavo)
set(CPACK_PACKAGE_VENDOR "Vertavo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${vertavo_maintainer})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "posture companion that reminds you gently when you slouch")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${vertavo_packaging}/description.txt)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME vertavo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${vertavo_maintainer})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vertavo.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, so dpkg-shlibdeps cannot see it: the Haar cascade of the fallback detector
# (its path is fixed at build time). The Qt SVG plugins for the icons come with libqt6svg6,
# which the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "opencv-data")
# libcanberra plays through ALSA by itself; sound servers (PulseAudio, PipeWire) want its backend.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcanberra-pulse")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
