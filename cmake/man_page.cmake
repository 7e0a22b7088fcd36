# The man page ewp4(1), made from the converter's guide (docs/converter.md)
# with pandoc, so the guide and the page say the same.
find_program(EWP4_PANDOC pandoc)
if(NOT EWP4_PANDOC)
  message(STATUS "No pandoc: the ewp4(1) man page is not made (apt-get install pandoc)")
  return()
endif()
set(_guide "${PROJECT_SOURCE_DIR}/docs/converter.md")
set(_filter "${PROJECT_SOURCE_DIR}/share/man-page.lua")
set(_page "${PROJECT_BINARY_DIR}/ewp4.1")
add_custom_command(OUTPUT "${_page}"
  COMMAND ${EWP4_PANDOC} --standalone --to man --lua-filter "${_filter}"
          --metadata title=EWP4 --metadata section=1 --metadata "header=User Commands"
          --metadata "footer=ewp4 ${PROJECT_VERSION}" --output "${_page}" "${_guide}"
  DEPENDS "${_guide}" "${_filter}"
  COMMENT "Writing the ewp4(1) man page from docs/converter.md")
add_custom_target(ewp4_man_page ALL DEPENDS "${_page}")
install(FILES "${_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
