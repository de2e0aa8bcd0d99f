# The Debian package of the Linux program (cpack -G DEB, or scripts/package): the program, its
# desktop entry, its icon in hicolor, its AppStream metainfo, its manual page and the Debian
# documents. The
# libraries it links are found by dpkg-shlibdeps from the program itself.
include(GNUInstallDirs)
set(package_dir ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${package_dir}/autoshutdown.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME example.tesvaro.autoshutdown.metainfo.xml)
install(FILES ${package_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian keeps change logs and manual pages compressed, with nothing that changes between builds.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
set(manual ${PROJECT_BINARY_DIR}/autoshutdown.1.gz)
add_custom_command(OUTPUT ${changelog} ${manual}
  COMMAND gzip -n -9 -c ${package_dir}/changelog > ${changelog}
  COMMAND gzip -n -9 -c ${package_dir}/autoshutdown.1 > ${manual}
  DEPENDS ${package_dir}/changelog ${package_dir}/autoshutdown.1 VERBATIM)
add_custom_target(autoshutdown_package_documents ALL DEPENDS ${changelog} ${manual})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME autoshutdown)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tesvaro <tesvaro@shop.tesvaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shut down, restart, log off or suspend at a set time")
# CPack puts the summary first and indents these lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "At a time of day you set, shuts the computer down, restarts it, logs you off,
suspends or hibernates it, or rings an MP3 alarm. It also chimes on full and
half hours, shows a running clock and lives in the notification area. Its
texts are Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (message box buttons, the file dialog) in the user's language; libpulse, which
# the program loads at its first sound, so dpkg-shlibdeps cannot see it: the version built against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PACKAGE_LIBPULSE REQUIRED libpulse)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libpulse0 (>= ${PACKAGE_LIBPULSE_VERSION})")
# Not libraries, so not found by dpkg-shlibdeps: the face the layouts were drawn for, and Qt's
# Wayland platform.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming, qt6-wayland")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories such as /usr/share belong to the base system, not to this package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
