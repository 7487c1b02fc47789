# Installation: kvhost, Helmview and both plug-ins side by side in a private folder (the
# plug-ins start Helmview from their host's folder, kvhost loads the plug-ins from its own),
# kvhost on the PATH as a link into it, the docs and the examples. CPack makes the Debian
# package of it (scripts/package), its run-time dependencies found from the binaries.
set(KV_INSTALL_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/webhelm)
install(TARGETS kvhost Helmview RUNTIME DESTINATION ${KV_INSTALL_PRIVATE_DIR})
install(TARGETS Webhelm Audiomix LIBRARY DESTINATION ${KV_INSTALL_PRIVATE_DIR})
# A relative link, so the tree works wherever it is unpacked.
file(RELATIVE_PATH kv_link_target /${CMAKE_INSTALL_BINDIR} /${KV_INSTALL_PRIVATE_DIR}/kvhost)
install(CODE "
  set(kv_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${kv_bin}\")
  file(CREATE_LINK \"${kv_link_target}\" \"\${kv_bin}/kvhost\" SYMBOLIC)
  message(STATUS \"Installing: \${kv_bin}/kvhost -> ${kv_link_target}\")")
# The README's links into docs/ hold in the installed tree too.
set(KV_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/webhelm)
install(FILES README.md DESTINATION ${KV_INSTALL_DOC_DIR})
install(DIRECTORY docs DESTINATION ${KV_INSTALL_DOC_DIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/webhelm/examples)

set(CPACK_PACKAGE_NAME webhelm)
set(CPACK_PACKAGE_VENDOR "Webhelm developers")
set(CPACK_PACKAGE_CONTACT "Webhelm developers <webhelm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Browser automation and sound volume plug-ins for a desktop task-automation host")
set(CPACK_PACKAGE_DESCRIPTION
    "Webhelm fills web forms, reads pages into task variables, clicks links, hands the browser to\n"
    "the user until Done and saves snapshots, through Helmview, which owns the embedded browser\n"
    "(Qt WebEngine). Audiomix sets and reads the master volume and mute. kvhost runs tasks.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not name: the engine's helper process, and a font for pages and dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)
