# AppStream metadata, man pages and the Debian package of both programs.
set(QUILLMATE_APPSTREAM_ID org.quillmate.Quillmate)
configure_file(quillmate.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${QUILLMATE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUILLMATE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian ships man pages and the changelog compressed, without a time stamp in the gzip header
# (gzip -9n), so that the same sources give the same package.
find_program(GZIP gzip REQUIRED)
set(quillmate_compressed "")
foreach(page quillmate quillmate-service)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1 > ${gz}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND quillmate_compressed ${gz})
endforeach()
configure_file(changelog.Debian.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(quillmate_packaging_files ALL DEPENDS ${quillmate_compressed} ${changelog_gz})
install(FILES ${quillmate_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The machine-readable copyright file and the changelog every Debian package carries.
install(FILES copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmate)

# What the app loads at run time and dpkg-shlibdeps cannot see (it only follows linked
# libraries). qml_runtime_packages.txt maps each QML module the app reaches to its package;
# tests/packaging checks that table against the QML sources and this system's files.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/qml_runtime_packages.txt qml_rows REGEX "^[^#]")
set(QUILLMATE_RUNTIME_PACKAGES "")
foreach(row ${qml_rows})
  string(REGEX REPLACE "^[^ \t]+[ \t]+" "" package "${row}")
  list(APPEND QUILLMATE_RUNTIME_PACKAGES "${package}")
endforeach()
list(APPEND QUILLMATE_RUNTIME_PACKAGES
  qt6-speech-flite-plugin   # the text-to-speech engine plugin
  libqt6svg6                # the SVG image plugin that draws the icons
  pocketsphinx-en-us        # the speech recognition model
  fonts-inter               # the screens' font
  libsource-highlight-common # the language definitions that colour code blocks
  qt6-translations-l10n)    # Qt's own texts (dialogs, context menus) in the window's language
list(REMOVE_DUPLICATES QUILLMATE_RUNTIME_PACKAGES)
list(JOIN QUILLMATE_RUNTIME_PACKAGES ", " QUILLMATE_RUNTIME_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillmate developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for an AI-assistant service")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmate is a desktop client for an AI-assistant service: sign in, chat,
write articles, make quizzes and images. It also ships quillmate-service,
the companion HTTP service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # quillmate_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillmate developers <dev@quillmate.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmate.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUILLMATE_RUNTIME_DEPENDS}")
# The keyring that keeps the key, the link handler tools, colour emoji, the desktop's own file
# chooser for saving exports (through the XDG desktop portal).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gnome-keyring | org.freedesktop.secrets, xdg-utils, fonts-noto-color-emoji, qt6-xdgdesktopportal-platformtheme")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)

# `cmake --build build --target quillmate_deb` builds both programs and then the package.
add_custom_target(quillmate_deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Building the Debian package"
  USES_TERMINAL)
add_dependencies(quillmate_deb quillmate quillmate-service quillmate_packaging_files)
