# Install rules and packages: a .deb for Debian 12 and 13 that leans on
# Debian's own Qt, libvips and fonts; for Windows the executable with its
# resources, which scripts/package-windows turns into the program folder, the
# installer and the ZIP.
#
#   Linux:   cmake --install <build> --prefix /usr, or cpack -G DEB (scripts/package)
#   Windows: scripts/package-windows

if(NOT TARGET ostrelu)
  return()
endif()

include(GNUInstallDirs)

set(OSTRELU_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
cmake_path(NORMAL_PATH OSTRELU_PACKAGING_DIR)

if(WIN32)
  # The icon, the version block and the manifest (resource 1 of type 24),
  # which makes the process code page UTF-8 so that narrow-string paths keep
  # Japanese names intact, all compiled into the executable by windres.
  enable_language(RC)
  set(OSTRELU_ICO ${OSTRELU_PACKAGING_DIR}/windows/ostrelu.ico)
  set(OSTRELU_MANIFEST ${OSTRELU_PACKAGING_DIR}/windows/ostrelu.manifest)
  configure_file(${OSTRELU_PACKAGING_DIR}/windows/ostrelu.rc.in ${CMAKE_BINARY_DIR}/ostrelu.rc @ONLY)
  target_sources(ostrelu PRIVATE ${CMAKE_BINARY_DIR}/ostrelu.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/ostrelu.rc PROPERTIES
                              OBJECT_DEPENDS "${OSTRELU_ICO};${OSTRELU_MANIFEST}")
  # The program folder holds the executable; scripts/package-windows adds the
  # DLLs it loads, Qt's plugins and translations and fontconfig's settings,
  # and makes the installer and the ZIP from it.
  install(TARGETS ostrelu RUNTIME DESTINATION .)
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

if(NOT WIN32)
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
