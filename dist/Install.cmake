# The installed layout (GNUInstallDirs, so CMAKE_INSTALL_PREFIX and DESTDIR apply) and the
# Debian package made from it by CPack.

install(TARGETS tolvane tolvane-nox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The keyring module, where the programs look for it (TOLVANE_KEYRING_INSTALLED_DIR).
install(TARGETS tolvane-keyring LIBRARY DESTINATION ${TOLVANE_KEYRING_DESTINATION})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/tolvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tolvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48x48 128x128 256x256 scalable)
  file(GLOB icon ${CMAKE_CURRENT_LIST_DIR}/icons/${size}/tolvane.*)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# Manual pages are installed compressed, as man-db and Debian expect; -n keeps the archive
# free of time stamps so that two builds give the same package. tolvane-nox shares the page.
set(TOLVANE_MAN_PAGES)
foreach(page tolvane tolvane-nox)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "gzip -9nc '${CMAKE_CURRENT_LIST_DIR}/${page}.1' > '${compressed}'"
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${page}.1 VERBATIM)
  list(APPEND TOLVANE_MAN_PAGES ${compressed})
endforeach()
add_custom_target(tolvane_man_pages ALL DEPENDS ${TOLVANE_MAN_PAGES})
install(FILES ${TOLVANE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian wants a change log beside every package's files; the release date follows
# SOURCE_DATE_EPOCH when it is set, as reproducible builds ask.
set(TOLVANE_MAINTAINER "Tolvane developers <tolvane@example.org>" CACHE STRING
    "Name and address of the package's maintainer")
string(TIMESTAMP TOLVANE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND sh -c "gzip -9nc '${CMAKE_CURRENT_BINARY_DIR}/changelog' > '${CMAKE_CURRENT_BINARY_DIR}/changelog.gz'"
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(tolvane_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The user unit names the installed program by its absolute path, as systemd requires; the
# path is filled in when installing, so that a prefix given then (cmake --install --prefix,
# CPack) is the one named.
install(CODE "
  set(TOLVANE_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/tolvane.service.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/tolvane.service\" @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolvane.service DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOLVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mails an HTML status report of eMule or aMule")
set(CPACK_PACKAGE_DESCRIPTION [[
Tolvane watches an eMule or aMule client and mails an HTML status report every
few minutes: the connection and its server, the transfer speeds, the upload
queue and every download with its progress. It delivers directly to the
recipient's mail exchanger or through a submission server.

The package holds the program with its window (tolvane), a build without any
graphical library for servers (tolvane-nox) and a systemd user unit.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform plugins for the window,
# and libsecret, through which QtKeychain reaches the desktop keyring. (QtKeychain itself it
# finds in the keyring module.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsecret-1-0")
# Qt's own texts (dialog buttons) in the chosen language; without them they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
