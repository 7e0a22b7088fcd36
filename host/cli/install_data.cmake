# What is installed with the converter besides the program: the man page
# (made from --help at build time, so it says what the program says), bash
# and zsh completion, a magic(5) entry and a shared-mime-info type.
set(_share "${PROJECT_SOURCE_DIR}/share")
install(FILES "${_share}/ewp4.bash-completion" RENAME ewp4
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES "${_share}/ewp4.zsh-completion" RENAME _ewp4
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES "${_share}/ewp4.magic" RENAME magic DESTINATION ${CMAKE_INSTALL_DATADIR}/ewp4)
install(FILES "${_share}/ewp4-mime.xml" RENAME ewp4.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

find_program(EWP4_HELP2MAN help2man)
if(NOT CMAKE_CROSSCOMPILING AND NOT EWP4_HELP2MAN)
  message(WARNING "no help2man: the ewp4(1) man page is not made (apt-get install help2man)")
elseif(NOT CMAKE_CROSSCOMPILING)
  set(_page "${CMAKE_CURRENT_BINARY_DIR}/ewp4.1")
  add_custom_command(OUTPUT "${_page}"
    COMMAND ${EWP4_HELP2MAN} --no-info --no-discard-stderr --section=1
            "--name=convert Enable Word Processor 4.x documents"
            "--include=${_share}/ewp4.h2m" "--output=${_page}" $<TARGET_FILE:ewp4_cli>
    DEPENDS ewp4_cli "${_share}/ewp4.h2m"
    COMMENT "Writing the ewp4(1) man page from ewp4 --help")
  add_custom_target(ewp4_man_page ALL DEPENDS "${_page}")
  install(FILES "${_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
