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
