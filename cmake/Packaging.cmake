# Install rules and packages: a .deb for Debian 12 that leans on Debian's own
# Qt, libvips and fonts, and for Windows a ZIP and an NSIS installer that carry
# everything the editor needs next to ostrelu.exe.
#
#   Linux:   cmake --install <build> --prefix /usr, or cpack -G DEB
#   Windows: cpack -G NSIS / cpack -G ZIP in a windows-msvc build

if(NOT TARGET ostrelu)
  return()
endif()

include(GNUInstallDirs)

set(OSTRELU_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
cmake_path(NORMAL_PATH OSTRELU_PACKAGING_DIR)

if(WIN32)
  # The icon and version block in the executable, and a manifest that makes
  # the process code page UTF-8 so that narrow-string paths keep Japanese
  # names intact.
  enable_language(RC)
  set(OSTRELU_ICO ${OSTRELU_PACKAGING_DIR}/windows/ostrelu.ico)
  configure_file(${OSTRELU_PACKAGING_DIR}/windows/ostrelu.rc.in ${CMAKE_BINARY_DIR}/ostrelu.rc @ONLY)
  target_sources(ostrelu PRIVATE ${CMAKE_BINARY_DIR}/ostrelu.rc
                                 ${OSTRELU_PACKAGING_DIR}/windows/ostrelu.manifest)

  install(TARGETS ostrelu RUNTIME_DEPENDENCY_SET ostrelu_runtime
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # libvips, GLib, Pango, the codecs and the DLLs that Qt itself links (which
  # windeployqt leaves out when Qt comes from vcpkg): every DLL the executable
  # loads, from its own folder or the vcpkg tree, except the system's.
  # With the prebuilt libvips that is libvips-42.dll alone (GLib, Pango,
  # fontconfig and the codecs are inside it); it also imports the UCRT
  # (api-ms-win-crt-*) and bcryptprimitives.dll, which Windows 10 and 11
  # bring. bcryptprimitives.dll is never shipped, whatever stands in for it
  # in a test folder.
  set(ostrelu_dll_dirs "")
  if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
    set(OSTRELU_VCPKG_PREFIX ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET})
    list(APPEND ostrelu_dll_dirs ${OSTRELU_VCPKG_PREFIX}/bin)
  endif()
  if(OSTRELU_VIPS_DLL_DIR)
    list(APPEND ostrelu_dll_dirs ${OSTRELU_VIPS_DLL_DIR})
  endif()
  install(RUNTIME_DEPENDENCY_SET ostrelu_runtime
          DIRECTORIES ${ostrelu_dll_dirs}
          PRE_EXCLUDE_REGEXES [[^api-ms-.*]] [[^ext-ms-.*]] [[^[Bb][Cc][Rr][Yy][Pp][Tt][Pp][Rr][Ii][Mm][Ii][Tt][Ii][Vv][Ee][Ss]\.[Dd][Ll][Ll]$]]
          POST_EXCLUDE_REGEXES [[.*[/\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\][Ss][Yy][Ss][Tt][Ee][Mm]32[/\\].*]]
                               [[.*[/\\][Ss][Yy][Ss][Ww][Oo][Ww]64[/\\].*]]
          DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Qt's plugins (the Windows platform plugin above all) and its qt.conf:
  # windeployqt run on the installed executable. The C++ runtime comes from
  # InstallRequiredSystemLibraries below.
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(TARGET ostrelu OUTPUT_SCRIPT ostrelu_qt_deploy
                                  NO_UNSUPPORTED_PLATFORM_ERROR
                                  DEPLOY_TOOL_OPTIONS --no-compiler-runtime)
  else()
    qt_generate_deploy_app_script(TARGET ostrelu FILENAME_VARIABLE ostrelu_qt_deploy
                                  NO_UNSUPPORTED_PLATFORM_ERROR)
  endif()
  install(SCRIPT ${ostrelu_qt_deploy})

  # fontconfig, through which libvips draws text, needs a configuration that
  # names the Windows font folders and a cache folder it may write
  # (%LOCALAPPDATA%\fontconfig\cache); without one it also scans
  # \usr\share\fonts of the current drive. Built into libvips-42.dll it reads
  # fonts\fonts.conf beside the program; as its own DLL in bin it reads
  # ..\etc\fonts\fonts.conf. The same file serves both.
  install(FILES ${OSTRELU_PACKAGING_DIR}/windows/fonts.conf
          DESTINATION ${CMAKE_INSTALL_BINDIR}/fonts)
  install(FILES ${OSTRELU_PACKAGING_DIR}/windows/fonts.conf DESTINATION etc/fonts)

  # The MSVC runtime, so that the package runs on a machine without Visual Studio.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
  include(InstallRequiredSystemLibraries)
else()
  install(TARGETS ostrelu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${OSTRELU_PACKAGING_DIR}/ostrelu.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${OSTRELU_PACKAGING_DIR}/icons/ostrelu-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ostrelu.png)
  endforeach()
  install(FILES ${OSTRELU_PACKAGING_DIR}/icons/ostrelu.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Packages.
set(CPACK_PACKAGE_NAME ostrelu)
set(CPACK_PACKAGE_VENDOR Ostrelu)
set(CPACK_PACKAGE_CONTACT "Ostrelu developers <dev@ostrelu.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Ostrelu opens a PNG or JPEG picture, turns, mirrors, blurs, sharpens or tones it, lays text and picture stamps over it that the mouse moves, scales and turns, and saves the result as PNG or JPEG. Labels are Japanese.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Ostrelu)
set(CPACK_PACKAGE_EXECUTABLES ostrelu Ostrelu)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_PACKAGE_FILE_NAME ostrelu-${PROJECT_VERSION}-win64)
  set(CPACK_NSIS_PACKAGE_NAME Ostrelu)
  set(CPACK_NSIS_DISPLAY_NAME Ostrelu)
  set(CPACK_NSIS_MUI_ICON ${OSTRELU_ICO})
  set(CPACK_NSIS_MUI_UNIICON ${OSTRELU_ICO})
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\ostrelu.exe")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN ostrelu.exe)
  set(CPACK_CREATE_DESKTOP_LINKS ostrelu)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Qt, libvips and the C++ runtime come from dpkg-shlibdeps; named here are
  # the libvips release whose API the editor is built against (the library's
  # own shlibs ask for far less), and what the executable does not link but
  # needs at run time: the X11 platform plugin, Arial's metric twin for
  # flattened text and a family with Japanese glyphs for the labels.
  # The libvips package's name is the release's own: Debian 13 renamed it
  # (libvips42t64) in its 64-bit time transition; the one installed here is
  # the one the editor was built against.
  set(OSTRELU_VIPS_PACKAGE libvips42)
  foreach(candidate libvips42t64 libvips42)
    execute_process(COMMAND dpkg-query -W -f=\${Status} ${candidate}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(status MATCHES "install ok installed")
      set(OSTRELU_VIPS_PACKAGE ${candidate})
      break()
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "${OSTRELU_VIPS_PACKAGE} (>= 8.14), qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation, fonts-ipafont-gothic")
  # Emoji typed into a text need a colour emoji font to be drawn in colour.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
endif()

include(CPack)
