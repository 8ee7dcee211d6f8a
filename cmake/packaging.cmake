# Installation and the Debian package.
#
# `cmake --install` puts the peltrak command in bin/, its manual page in
# share/man/man1/ and its licence in share/doc/peltrak/copyright under the prefix. `cpack -G DEB` in a build folder made with
# -DPELTRAK_TESTS=OFF (the package needs no test) builds peltrak_<version>_<arch>.deb;
# its library dependencies are computed by dpkg-shlibdeps from the installed binary,
# and its manual page is gzipped as Debian expects.
include(GNUInstallDirs)

install(TARGETS peltrak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/peltrak.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence, where Debian looks for it (share/doc/peltrak/copyright).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/peltrak)

set(CPACK_PACKAGE_NAME "peltrak")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Peltrak developers")
set(CPACK_PACKAGE_CONTACT "The Peltrak developers <peltrak@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "take ish postings out of old mail and bulletin-board logs")
set(CPACK_PACKAGE_DESCRIPTION "\
Peltrak reads a text log of the MS-DOS era (Shift-JIS, CR LF) in which files
posted in the ish encoding stand among ordinary messages. It copies each
posting to an ish file of its own, keeps the messages around them as the new
log, with a backup of the old one, and can start the ish decoder afterwards.
It never decodes ish itself, and it never loses a line of the log.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "peltrak")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the package compresses the manual page; `cmake --install` leaves it as written.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress_manual.cmake)

include(CPack)
