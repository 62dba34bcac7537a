# What an install and the release packages hold, and how CPack makes them:
# a Debian package from a Linux build, a zip from a Windows build.
#   cmake --build build --target package           build/strewgen_<v>_amd64.deb
#   cmake --build build-windows --target package   strewgen-<v>-windows-x64.zip
# tools/package.sh makes both and leaves them in dist/.

# The manual pages name the version in their title line; it must be the
# project's, as --version, the packages and CHANGELOG.md show it.
foreach(page strewgen.1 strewgen-preview.1)
  file(STRINGS doc/${page} title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"strewgen ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "doc/${page}: the .TH line names another version than "
                        "the project's ${PROJECT_VERSION}: ${title}")
  endif()
endforeach()

# A file made from a source and installed:
#   package_file(MODE SOURCE DESTINATION NAME)
# writes DESTINATION/NAME under ${CMAKE_BINARY_DIR}/package (see
# cmake/package_file.cmake for the modes) and installs it as DESTINATION/NAME.
set(STREWGEN_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(STREWGEN_PACKAGE_FILES)
macro(package_file mode source destination name)
  set(made ${STREWGEN_PACKAGE_DIR}/${destination}/${name})
  file(MAKE_DIRECTORY ${STREWGEN_PACKAGE_DIR}/${destination})
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DSOURCE=${PROJECT_SOURCE_DIR}/${source}
            -DTARGET=${made} -P ${PROJECT_SOURCE_DIR}/cmake/package_file.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/package_file.cmake
    VERBATIM)
  install(FILES ${made} DESTINATION ${destination})
  list(APPEND STREWGEN_PACKAGE_FILES ${made})
endmacro()

# The manual's pages beside the README, which links to them.
set(STREWGEN_MANUAL_PAGES architecture benchmark classic-rules command-line layered-rules
    masks natural-placement packages preview varied-density windows)

if(WIN32)
  # Everything in one folder; text with CR LF line ends, and the manual
  # pages as plain text, for a Windows user's editor.
  install(TARGETS strewgen strewgen-preview RUNTIME DESTINATION .)
  package_file(crlf README.md . README.txt)
  package_file(crlf CHANGELOG.md . CHANGELOG.txt)
  foreach(page ${STREWGEN_MANUAL_PAGES})
    package_file(crlf doc/${page}.md doc ${page}.md)
  endforeach()
  package_file(crlf examples/strewgen.txt examples strewgen.txt)
  package_file(crlf examples/strewgen.toml examples strewgen.toml)
  package_file(crlf examples/town.wsc examples town.wsc)
  package_file(crlf examples/palette.txt examples palette.txt)
  install(FILES examples/masks/forest.png DESTINATION examples/masks)
  find_program(STREWGEN_GROFF groff)
  if(STREWGEN_GROFF)
    package_file(man-text doc/strewgen.1 manual strewgen.txt)
    package_file(man-text doc/strewgen-preview.1 manual strewgen-preview.txt)
  else()
    message(WARNING "groff not found: the zip will hold no manual pages")
  endif()
else()
  include(GNUInstallDirs)
  install(TARGETS strewgen strewgen-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual pages and the changelog compressed, as Debian keeps them.
  package_file(gzip doc/strewgen.1 ${CMAKE_INSTALL_MANDIR}/man1 strewgen.1.gz)
  package_file(gzip doc/strewgen-preview.1 ${CMAKE_INSTALL_MANDIR}/man1
               strewgen-preview.1.gz)
  package_file(gzip CHANGELOG.md ${CMAKE_INSTALL_DOCDIR} changelog.gz)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  foreach(page ${STREWGEN_MANUAL_PAGES})
    install(FILES doc/${page}.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  endforeach()
  install(FILES examples/strewgen.txt examples/strewgen.toml examples/town.wsc
          examples/palette.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES examples/masks/forest.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/masks)
endif()
add_custom_target(package_files ALL DEPENDS ${STREWGEN_PACKAGE_FILES})

set(CPACK_PACKAGE_NAME strewgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "strewgen maintainers")
set(CPACK_PACKAGE_CONTACT
    "strewgen maintainers <maintainers@users.noreply.c-seed-2a5c0f66.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "scatter items over an area of a tile-based world map")
# Lines of a Debian package's long description; CPack indents them.
set(CPACK_PACKAGE_DESCRIPTION "strewgen reads a binary world map and a rule file that ties terrain
tile ids to a placement chance and a weighted list of item ids, scatters
items (trees, rocks, plants) over an area of the map and writes them as
world item records to a text script, the same bytes on every run.
strewgen --check reports what in a rule file reads other than it
probably means. strewgen-preview draws what a run placed over the
terrain of the map as a PNG picture and summarises it.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # cmake/mingw-w64.cmake builds for 64-bit x86.
  set(CPACK_PACKAGE_FILE_NAME "strewgen-${PROJECT_VERSION}-windows-x64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # strewgen_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries the executables load, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
