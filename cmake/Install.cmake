# Installation (`cmake --install build`; the Debian package installs the same way). The program
# finds its data, the relay programs and its libraries beside its own executable, so all of it
# is reached from one program folder, <prefix>/lib/chalkon, laid out as the build lays it out;
# <prefix>/bin/chalkon is a link to it (the program follows the link to find its folder). What
# is the same on every architecture (language files, paper, clipart, profiles, help, the
# language modules) lives in <prefix>/share/chalkon, and the program folder links to it. The
# virtual printer's backend and PPD are installed by printer/; printer-queue sets the queue up.
set(CHALKON_PROGRAM_DIR lib/chalkon)
set(CHALKON_SHARE_DIR share/chalkon)
set(data_excludes)
foreach(entry ${CHALKON_DATA_ENTRIES})
  list(APPEND data_excludes PATTERN "${entry}" EXCLUDE)
endforeach()
install(DIRECTORY ${CHALKON_BIN_DIR}/ DESTINATION ${CHALKON_PROGRAM_DIR} USE_SOURCE_PERMISSIONS
        PATTERN chalkon-printer EXCLUDE ${data_excludes})
foreach(entry ${CHALKON_DATA_ENTRIES})
  if(entry MATCHES "^chalkon\\.")
    install(FILES "${CHALKON_BIN_DIR}/${entry}" DESTINATION ${CHALKON_SHARE_DIR})
  else()
    # (Paper/ keeps the small program that drew its pictures beside them: not for the program.)
    install(DIRECTORY "${CHALKON_BIN_DIR}/${entry}" DESTINATION ${CHALKON_SHARE_DIR}
            PATTERN "*.cpp" EXCLUDE PATTERN "*.sh" EXCLUDE)
  endif()
  # An older installation had the folder itself here: the link takes its place.
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CHALKON_PROGRAM_DIR}/${entry}\")
    if(IS_DIRECTORY \"\${link}\" AND NOT IS_SYMLINK \"\${link}\")
      file(REMOVE_RECURSE \"\${link}\")
    endif()
    file(CREATE_LINK \"../../${CHALKON_SHARE_DIR}/${entry}\" \"\${link}\" SYMBOLIC)
  ")
endforeach()
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${CHALKON_PROGRAM_DIR}/chalkon \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/chalkon\" SYMBOLIC)
")

# The lecture player beside the program, and the desktop's knowledge of both: menu entries,
# the two file types (a project opens in Chalkon, a lecture in the player), their icons, and
# what software centres show.
set(CHALKON_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
install(CODE "
  file(CREATE_LINK ../${CHALKON_PROGRAM_DIR}/chalkon-player \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/chalkon-player\" SYMBOLIC)
")
install(FILES ${CHALKON_DESKTOP_DIR}/chalkon.desktop ${CHALKON_DESKTOP_DIR}/chalkon-player.desktop
        DESTINATION share/applications)
install(FILES ${CHALKON_DESKTOP_DIR}/chalkon-mime.xml DESTINATION share/mime/packages RENAME chalkon.xml)
install(FILES ${CHALKON_DESKTOP_DIR}/org.chalkon.Chalkon.metainfo.xml DESTINATION share/metainfo)
foreach(icon ${CHALKON_ICONS})
  string(REPLACE "=" ";" parts "${icon}")
  list(GET parts 0 category)
  list(GET parts 1 name)
  install(FILES ${CHALKON_DESKTOP_DIR}/${name}.svg DESTINATION share/icons/hicolor/scalable/${category})
endforeach()
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION share/icons/hicolor)
install(FILES ${CMAKE_SOURCE_DIR}/resources/man/chalkon.1 ${CMAKE_SOURCE_DIR}/resources/man/chalkon-player.1
        DESTINATION share/man/man1)
# Straight into a live prefix (no DESTDIR: a package's own triggers do this), the desktop
# learns the new types at once.
install(CODE "
  find_program(CHALKON_UPDATE_MIME update-mime-database)
  if(CHALKON_UPDATE_MIME AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND \${CHALKON_UPDATE_MIME} \"\${CMAKE_INSTALL_PREFIX}/share/mime\")
  endif()
")
