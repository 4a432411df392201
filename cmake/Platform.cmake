# The platform map: which backend folders the build compiles. Code that
# differs by platform sits in <module>/<backend>/, with the same folder names
# in every module; each module compiles the sources of those of its backend
# folders that are listed in FINDARO_BACKENDS (findaro_backend_sources).
#
#   posix    Linux and other Unix-like systems
#   windows  Win32 (built here with mingw-w64)
#   x11      the X11 desktop: hot key, window activation, display choice; on
#            a Wayland session (through XWayland) the hot key goes through
#            the freedesktop portal on the session bus, and the tray is
#            watched for both as an X tray and as a StatusNotifierItem host
#   null     a desktop without X11 support: no global hot key, no forced
#            activation, Qt's own display choice
#
# What a port provides, as a backend folder in each module (the header
# named is the seam it implements):
#   base/        AtomicFile.h (whole-or-nothing, locked save), ExecutablePath.h
#                (the running program's path), Folder.h (names in a folder)
#   directory/   LdapApi.h (the LDAP client's header, on the include path),
#                LdapSession.h's findaro::ldapsession calls (connect, bind as
#                the logged-on user, bounded read, names, DNs, result texts),
#                DcLocator.h (LocateDomainController, WindowsErrorText,
#                ControllersListed)
#   search/      TelephoneSpellings.h's LocalTelephoneCountryCode (the user's
#                telephone country code)
#   index/       IndexFile.h (IndexCacheFolder, MakePrivateFile: the user's
#                cache folder and files only the user can read)
#   about/       ProxyStore.h (ReadProxyStore, WriteProxyStore: the current
#                user's proxy values)
#   widgets/     WebAddress.h (InstallWebAddressOpener: the system's opener
#                of web, mail and tel: addresses)
#   help/        HtmlHelpViewer.h (LoadHtmlHelpViewer: the help viewer)
#   mainwindow/  InstanceLock.h (TInstanceLock, AllowFirstInstanceForward),
#                and from the desktop's folder DisplayPlatform.h
#                (ChooseDisplayPlatform), GlobalHotkey.h (CreateSuperPHotkey),
#                WindowActivation.h (ForceWindowActivation), TrayHost.h
#                (WatchForTrayHost)
# and the system libraries each module links, below.

if(WIN32)
  set(FINDARO_SYSTEM_BACKEND windows)
  set(FINDARO_DESKTOP_BACKEND windows)
elseif(FINDARO_X11)
  set(FINDARO_SYSTEM_BACKEND posix)
  set(FINDARO_DESKTOP_BACKEND x11)
else()
  set(FINDARO_SYSTEM_BACKEND posix)
  set(FINDARO_DESKTOP_BACKEND null)
endif()
set(FINDARO_BACKENDS ${FINDARO_SYSTEM_BACKEND} ${FINDARO_DESKTOP_BACKEND})
list(REMOVE_DUPLICATES FINDARO_BACKENDS)

# The system libraries of each module's backend, and the core's definitions.
if(WIN32)
  # localtime_r and the other re-entrant C calls of mingw-w64's headers.
  set(FINDARO_CORE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS)
  set(FINDARO_BASE_LIBRARIES)
  set(FINDARO_DIRECTORY_LIBRARIES wldap32 netapi32)
  set(FINDARO_ABOUT_LIBRARIES advapi32)
  set(FINDARO_WIDGETS_LIBRARIES shell32)
  set(FINDARO_HELP_LIBRARIES advapi32 user32)
  set(FINDARO_MAINWINDOW_LIBRARIES user32 advapi32)
else()
  set(FINDARO_CORE_DEFINITIONS LDAP_DEPRECATED=1)
  find_library(LDAP_LIBRARY ldap REQUIRED)
  find_library(LBER_LIBRARY lber REQUIRED)
  find_library(RESOLV_LIBRARY resolv REQUIRED)
  set(FINDARO_BASE_LIBRARIES)
  set(FINDARO_DIRECTORY_LIBRARIES ${LDAP_LIBRARY} ${LBER_LIBRARY} ${RESOLV_LIBRARY})
  set(FINDARO_ABOUT_LIBRARIES)
  set(FINDARO_WIDGETS_LIBRARIES)
  set(FINDARO_HELP_LIBRARIES) # the chm reader, found in help/
  if(FINDARO_X11)
    set(FINDARO_MAINWINDOW_LIBRARIES PkgConfig::XCB Qt6::DBus)
  else()
    set(FINDARO_MAINWINDOW_LIBRARIES)
  endif()
endif()

# Adds to `target` the sources of the backend folders of the calling module
# (the current source folder) that this platform uses.
function(findaro_backend_sources target)
  foreach(backend IN LISTS FINDARO_BACKENDS)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${backend}/*.cpp)
    # Sources named *ForTests.cpp go into the test programs only.
    list(FILTER sources EXCLUDE REGEX "ForTests\\.cpp$")
    target_sources(${target} PRIVATE ${sources})
  endforeach()
endfunction()
