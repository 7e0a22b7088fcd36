# What is installed with the converter besides the program: the man page
# (made from the converter's guide), bash
# and zsh completion, a magic(5) entry and a shared-mime-info type.
set(_share "${PROJECT_SOURCE_DIR}/share")
install(FILES "${_share}/ewp4.bash-completion" RENAME ewp4
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES "${_share}/ewp4.zsh-completion" RENAME _ewp4
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES "${_share}/ewp4.magic" RENAME magic DESTINATION ${CMAKE_INSTALL_DATADIR}/ewp4)
install(FILES "${_share}/ewp4-mime.xml" RENAME ewp4.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

if(NOT CMAKE_CROSSCOMPILING)
  include("${PROJECT_SOURCE_DIR}/cmake/man_page.cmake")
endif()
