# Installing the client like any Linux desktop program, and its Debian package.
#
#   cmake --install <build> --prefix <prefix>    the files below, under <prefix>
#   cpack --config <build>/CPackConfig.cmake     a Debian package of the same files, in <build>
#
# The package's dependencies are read from the binary by dpkg-shlibdeps, so they follow the
# libraries the client is linked against. tests/package checks the package (desktop-file-validate,
# appstreamcli, lintian) and starts the installed client.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/package_identity.cmake)

set(VELTRUM_LINUX_DIR ${CMAKE_CURRENT_SOURCE_DIR}/resources/linux)

install(TARGETS veltrum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELTRUM_LINUX_DIR}/${VELTRUM_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELTRUM_LINUX_DIR}/${VELTRUM_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon at the sizes of the hicolor theme, drawn by scripts/make_icons.py like the window's
# compiled-in icon.
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Debian keeps the copyright and a changelog beside every package; the changelog and the manual
# page are compressed with gzip -9n (no name or time stamp, so the package is reproducible).
set(VELTRUM_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/generated/changelog.gz)
set(VELTRUM_MANPAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/generated/veltrum.1.gz)
add_custom_command(OUTPUT ${VELTRUM_CHANGELOG_GZ}
                   COMMAND gzip -9nc ${VELTRUM_LINUX_DIR}/changelog > ${VELTRUM_CHANGELOG_GZ}
                   DEPENDS ${VELTRUM_LINUX_DIR}/changelog VERBATIM)
add_custom_command(OUTPUT ${VELTRUM_MANPAGE_GZ}
                   COMMAND gzip -9nc ${VELTRUM_LINUX_DIR}/veltrum.1 > ${VELTRUM_MANPAGE_GZ}
                   DEPENDS ${VELTRUM_LINUX_DIR}/veltrum.1 VERBATIM)
add_custom_target(veltrum_compressed_docs ALL DEPENDS ${VELTRUM_CHANGELOG_GZ} ${VELTRUM_MANPAGE_GZ})
install(FILES ${VELTRUM_LINUX_DIR}/copyright ${VELTRUM_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrum)
install(FILES ${VELTRUM_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_INSTALL_DIRECTORY veltrum)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELTRUM_HOMEPAGE})
# The synopsis comes from the summary above; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The client shows the web application of ZVK Veltrum in a window of its own\n\
and adds native menus, questions about the window and its monitors, and\n\
links that open in the system's default programs.")
# Nothing is listed by hand: even TLS (glib-networking) comes in through libsoup's own
# dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
