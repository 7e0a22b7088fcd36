# The Windows download, ewp4-VERSION-windows-x64.zip: the converter, the
# module, a short README and the licences, in one flat folder, so that
# unzipping it anywhere gives a converter that runs from there. Built by the
# ewp4_windows_zip target (./run.sh windows); a Release build keeps it small.
# With EWP4_WINDOWS_LIBRARIES (cmake/windows_office_libraries.sh) it has DOCX
# and ODT.
set(_name "ewp4-${PROJECT_VERSION}-windows-x64")
set(_stage "${PROJECT_BINARY_DIR}/windows-package/${_name}")
set(_zip "${PROJECT_BINARY_DIR}/${_name}.zip")
set(EWP4_WINDOWS_ZIP "${_zip}" CACHE INTERNAL "the Windows zip")

if(EWP4_OFFICE_FORMATS)
  set(EWP4_ZIP_OFFICE_NAMES ", Word (DOCX) or OpenDocument (ODT)")
  set(EWP4_ZIP_OFFICE_EXAMPLES "    ewp4 docx -o LETTER.docx LETTER.EWP   a Word document\n    ewp4 odt -o LETTER.odt LETTER.EWP     an OpenDocument text (LibreOffice)\n")
  set(EWP4_ZIP_OFFICE_NOTE "")
else()
  set(EWP4_ZIP_OFFICE_NAMES "")
  set(EWP4_ZIP_OFFICE_EXAMPLES "")
  set(EWP4_ZIP_OFFICE_NOTE "This build has no docx and odt commands (Word and OpenDocument files): to\nget a Word document, convert to HTML and open the .html file in Word.\n\n")
endif()
configure_file("${PROJECT_SOURCE_DIR}/share/windows/README.txt" "${_stage}/README.txt"
               @ONLY NEWLINE_STYLE CRLF)

# The notices the binaries need: the header-only libraries compiled into
# ewp4.exe (CLI11, nlohmann-json), the mingw-w64 runtime linked into both
# (winpthreads among it) and libzip, libxml2 and zlib when linked in, from
# the Debian packages they were built from.
set(_licence "${PROJECT_BINARY_DIR}/windows-package/LICENSE.txt")
set(_notices "")
foreach(_package libcli11-dev nlohmann-json3-dev mingw-w64-x86-64-dev)
  set(_file "/usr/share/doc/${_package}/copyright")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "the Windows zip needs ${_file} (apt-get install ${_package})")
  endif()
  file(READ "${_file}" _text)
  string(APPEND _notices "\n\n==== ${_package} (Debian's copyright file) ====\n\n${_text}")
endforeach()
# And the libraries of the office formats, when they are linked in.
if(EWP4_OFFICE_FORMATS AND EWP4_WINDOWS_LIBRARIES)
  foreach(_package libzip libxml2 zlib)
    set(_file "${EWP4_WINDOWS_LIBRARIES}/share/licenses/${_package}/copyright")
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "no ${_file}: run cmake/windows_office_libraries.sh again")
    endif()
    file(READ "${_file}" _text)
    string(APPEND _notices "\n\n==== ${_package} (Debian's copyright file) ====\n\n${_text}")
  endforeach()
endif()
if(EXISTS "${PROJECT_SOURCE_DIR}/LICENSE")
  file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _own)
else()
  set(_own "The ewp4 project has not published a licence for its own code yet.\n")
endif()
file(CONFIGURE OUTPUT "${_licence}" NEWLINE_STYLE CRLF CONTENT
"ewp4 ${PROJECT_VERSION}

${_own}
The C and C++ runtimes of GCC (libgcc, libstdc++) are linked in under the
GCC Runtime Library Exception, which asks for no notice. The notices of the
other parts follow.${_notices}")

add_custom_command(OUTPUT "${_zip}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_stage}"
  COMMAND ${CMAKE_STRIP} --strip-all -o "${_stage}/ewp4.exe" $<TARGET_FILE:ewp4_cli>
  COMMAND ${CMAKE_STRIP} --strip-unneeded -o "${_stage}/ewp4.dll" $<TARGET_FILE:ewp4>
  COMMAND ${CMAKE_COMMAND} -E copy "${_licence}" "${_stage}/LICENSE.txt"
  COMMAND ${CMAKE_COMMAND} -E rm -f "${_zip}"
  COMMAND ${CMAKE_COMMAND} -E chdir "${_stage}" ${CMAKE_COMMAND} -E tar cf "${_zip}" --format=zip
          ewp4.exe ewp4.dll README.txt LICENSE.txt
  DEPENDS ewp4_cli ewp4 "${_stage}/README.txt" "${_licence}"
  COMMENT "Packing ${_name}.zip")
add_custom_target(ewp4_windows_zip DEPENDS "${_zip}")
