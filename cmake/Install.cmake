# What `cmake --install` puts where, and the Debian package (CPack's DEB
# generator) made from the same rules by scripts/package.
#
# The programs find their settings and help file beside their executables,
# so on Linux they live together in lib/findaro/ with links in bin/, and the
# settings file itself, a configuration file, in /etc/findaro/ (for the
# prefix /usr; <prefix>/etc/findaro/ otherwise) with a link beside the
# programs. The Windows programs stay in bin/ with their help file.

include(GNUInstallDirs)

set(FINDARO_PROGRAMS findaro-search)
if(TARGET findaro)
  list(APPEND FINDARO_PROGRAMS findaro)
endif()
set(FINDARO_HELP_FILE_BUILT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${PROJECT_NAME}.chm)

if(WIN32)
  install(TARGETS ${FINDARO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET findaro)
    install(FILES ${FINDARO_HELP_FILE_BUILT} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  return()
endif()

set(FINDARO_PROGRAM_DIR lib/findaro)
install(TARGETS ${FINDARO_PROGRAMS} RUNTIME DESTINATION ${FINDARO_PROGRAM_DIR})
set(FINDARO_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/src/mainwindow/findaro.desktop)
if(TARGET findaro)
  install(FILES ${FINDARO_HELP_FILE_BUILT} DESTINATION ${FINDARO_PROGRAM_DIR})
  install(FILES ${FINDARO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(icons ${PROJECT_SOURCE_DIR}/src/mainwindow/icons)
  foreach(size 16 22 24 32 48 64 128)
    install(FILES ${icons}/findaro-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME findaro.png)
  endforeach()
  install(FILES ${icons}/findaro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/findaro)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME findaro)

# Decided when installing: CPack installs with a prefix of its own.
install(CODE "set(FINDARO_PROGRAMS \"${FINDARO_PROGRAMS}\")
set(FINDARO_EXAMPLE_SETTINGS \"${PROJECT_SOURCE_DIR}/packaging/linux/findaro.INI\")
set(FINDARO_DESKTOP_FILE \"${FINDARO_DESKTOP_FILE}\")
set(FINDARO_CHANGELOG \"${PROJECT_SOURCE_DIR}/packaging/debian/changelog\")
set(FINDARO_VERSION \"${PROJECT_VERSION}\")
set(FINDARO_MAN_PAGES \"${PROJECT_SOURCE_DIR}/packaging/linux\")")
install(CODE [[
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc "/etc")
else()
  set(etc "${CMAKE_INSTALL_PREFIX}/etc")
endif()
file(MAKE_DIRECTORY "${root}/bin")
foreach(program IN LISTS FINDARO_PROGRAMS)
  message(STATUS "Installing: ${root}/bin/${program} -> ../lib/findaro/${program}")
  file(CREATE_LINK "../lib/findaro/${program}" "${root}/bin/${program}" SYMBOLIC)
endforeach()
# An administrator's settings survive a second install.
if(EXISTS "$ENV{DESTDIR}${etc}/findaro/findaro.INI")
  message(STATUS "Kept: $ENV{DESTDIR}${etc}/findaro/findaro.INI")
else()
  file(INSTALL "${FINDARO_EXAMPLE_SETTINGS}" DESTINATION "${etc}/findaro"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
message(STATUS "Installing: ${root}/lib/findaro/findaro.INI -> ${etc}/findaro/findaro.INI")
file(CREATE_LINK "${etc}/findaro/findaro.INI" "${root}/lib/findaro/findaro.INI" SYMBOLIC)
# Started at every login; an administrator switches it off with Hidden=true
# in this file (README, "Deploy it"), which a second install keeps too.
if(FINDARO_PROGRAMS MATCHES "(^|;)findaro(;|$)" AND
   NOT EXISTS "$ENV{DESTDIR}${etc}/xdg/autostart/findaro.desktop")
  file(INSTALL "${FINDARO_DESKTOP_FILE}" DESTINATION "${etc}/xdg/autostart")
endif()
# Debian's own form: compressed without a time stamp, so builds compare equal.
function(findaro_gzip source destination)
  get_filename_component(folder "${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  message(STATUS "Installing: ${destination}")
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${destination}"
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
# Its entry names the package's version; scripts/package passes the revision.
set(revision "$ENV{FINDARO_DEB_REVISION}")
if(NOT revision)
  set(revision 1)
endif()
file(READ "${FINDARO_CHANGELOG}" changelog)
string(REPLACE "@VERSION@" "${FINDARO_VERSION}-${revision}" changelog "${changelog}")
file(WRITE "${root}/share/doc/findaro/changelog.Debian" "${changelog}")
findaro_gzip("${root}/share/doc/findaro/changelog.Debian" "${root}/share/doc/findaro/changelog.Debian.gz")
file(REMOVE "${root}/share/doc/findaro/changelog.Debian")
foreach(program IN LISTS FINDARO_PROGRAMS)
  findaro_gzip("${FINDARO_MAN_PAGES}/${program}.1" "${root}/share/man/man1/${program}.1.gz")
endforeach()
]])

# The Debian package: scripts/package deb runs cpack -G DEB on this build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME findaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Findaro developers")
set(CPACK_PACKAGE_CONTACT "The Findaro developers <developers@findaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find people in an Active Directory domain")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Absolute paths (/etc) go through DESTDIR, with the prefix /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME findaro)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${FINDARO_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The bind as the logged-on user needs the GSSAPI module of SASL, which no
# library pulls in, Qt's X11 platform plugin is only recommended by Qt, and
# the update check loads libcurl when it first runs, so no link names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsasl2-modules-gssapi-mit, qt6-qpa-plugins, libcurl4")
# Web, mail and telephone addresses open through xdg-open; kinit and klist
# help where no login obtains a ticket.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "krb5-user")
# Lines as they stand in the package's control file, each under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
"Findaro sits in the notification area of a domain workstation. A hot key
(Super+P) or a click on its icon pops up one search field; Enter searches
the domain's directory as the logged-on user, with the user's Kerberos
ticket, and a table lists names, telephone numbers, offices and departments.

Administrators prepare one settings file for every user,
/etc/findaro/findaro.INI. The package also holds findaro-search, the same
search from a terminal.")
set(FINDARO_CONTROL_DIR ${CMAKE_BINARY_DIR}/debian-control)
file(WRITE ${FINDARO_CONTROL_DIR}/conffiles
  "/etc/findaro/findaro.INI\n/etc/xdg/autostart/findaro.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${FINDARO_CONTROL_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
