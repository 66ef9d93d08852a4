# Installation (`cmake --install build`). The program finds its data, the relay programs and
# its libraries beside its own executable, so all of it goes into one program folder,
# <prefix>/lib/chalkon, exactly as the build lays it out; <prefix>/bin/chalkon is a link to it
# (the program follows the link to find its folder). The virtual printer's backend and PPD are
# installed by printer/; scripts/install-printer sets the queue up.
set(CHALKON_PROGRAM_DIR lib/chalkon)
install(DIRECTORY ${CHALKON_BIN_DIR}/ DESTINATION ${CHALKON_PROGRAM_DIR} USE_SOURCE_PERMISSIONS
        PATTERN chalkon-printer EXCLUDE)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${CHALKON_PROGRAM_DIR}/chalkon \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/chalkon\" SYMBOLIC)
")

# The lecture player beside the program, and the desktop's knowledge of both: menu entries,
# the two file types (a project opens in Chalkon, a lecture in the player), their icons.
set(CHALKON_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
install(CODE "
  file(CREATE_LINK ../${CHALKON_PROGRAM_DIR}/chalkon-player \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/chalkon-player\" SYMBOLIC)
")
install(FILES ${CHALKON_DESKTOP_DIR}/chalkon.desktop ${CHALKON_DESKTOP_DIR}/chalkon-player.desktop
        DESTINATION share/applications)
install(FILES ${CHALKON_DESKTOP_DIR}/chalkon-mime.xml DESTINATION share/mime/packages RENAME chalkon.xml)
install(FILES ${CHALKON_DESKTOP_DIR}/chalkon.svg ${CHALKON_DESKTOP_DIR}/chalkon-player.svg
        DESTINATION share/icons/hicolor/scalable/apps)
# Straight into a live prefix (no DESTDIR: a package's own triggers do this), the desktop
# learns the new types at once.
install(CODE "
  find_program(CHALKON_UPDATE_MIME update-mime-database)
  if(CHALKON_UPDATE_MIME AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND \${CHALKON_UPDATE_MIME} \"\${CMAKE_INSTALL_PREFIX}/share/mime\")
  endif()
")
