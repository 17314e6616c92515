# Install rules and the Debian package: `cpack -G DEB` in a build folder (scripts/package does it).
# The program goes to /usr/bin with its menu entry, icons, AppStream data, manual page, copyright
# and changelog; the data files live in packaging/.
include(GNUInstallDirs)

set(TANDREL_PACKAGE_NAME ai-tandrel-tool)
# The desktop entry's, the AppStream component's and the icon's name (app_start.cpp says it too).
set(TANDREL_DESKTOP_ID jp.orvane.ai_tandrel_tool)
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${TANDREL_PACKAGE_NAME})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "AI Tandrel Tool maintainers <maintainers@users.noreply.c-seed-93b3bb1a.example>")

# Not the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS ai_tandrel_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_packaging}/${TANDREL_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/${TANDREL_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_packaging}/icons/${TANDREL_DESKTOP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNGs for menus that cannot draw SVG were rendered once from the SVG
# (rsvg-convert -w N -h N); render them again after changing it.
foreach(_size 48 128 256)
  install(FILES ${_packaging}/icons/${TANDREL_DESKTOP_ID}-${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME ${TANDREL_DESKTOP_ID}.png)
endforeach()
install(FILES ${_packaging}/copyright DESTINATION ${_doc_dir})

# Debian wants the manual page and the changelog compressed, without a time stamp in the gzip header.
configure_file(${_packaging}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
set(_gzipped)
foreach(_file ${_packaging}/ai_tandrel_tool.1 ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
  get_filename_component(_name ${_file} NAME)
  set(_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_name}.gz)
  add_custom_command(OUTPUT ${_gz} COMMAND gzip -9nc ${_file} > ${_gz} DEPENDS ${_file} VERBATIM)
  list(APPEND _gzipped ${_gz})
endforeach()
add_custom_target(tandrel_packaging_docs ALL DEPENDS ${_gzipped})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/ai_tandrel_tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TANDREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # ai-tandrel-tool_{version}_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "desktop tool that drafts blog articles with a local language model\n\
AI Tandrel Tool prepares blog articles with a language model running on the\n\
same machine (Ollama or LM Studio) and publishes them to a WordPress site over\n\
its REST API, with categories, tags and a featured image that a local SwarmUI\n\
can make. The interface is Japanese.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Dependencies from the shared libraries the program links, by dpkg-shlibdeps. libcurl is loaded at
# the first request instead of linked, so it is named here: 7.85 brought CURLOPT_PROTOCOLS_STR.
# Qt's own texts (standard buttons, choosers, context menus) come in Japanese from Qt's catalogues.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), qt6-translations-l10n")
# Japanese on thumbnails and in the window, the log's emoji, and the credential store that
# QtKeychain loads at run time: the program runs without them, with less.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji, libsecret-1-0")
include(CPack)
