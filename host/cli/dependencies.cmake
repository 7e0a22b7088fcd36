# CLI11 and nlohmann-json: header-only (Debian's libcli11-dev and
# nlohmann-json3-dev). A cross build sees just their folders, through links,
# not the rest of the build machine's /usr/include; named here for a
# toolchain whose search prefixes leave /usr out (Emscripten's).
find_path(EWP4_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
find_path(EWP4_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT EWP4_CLI11_INCLUDE_DIR OR NOT EWP4_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "the converter needs CLI11 and nlohmann-json "
                      "(apt-get install libcli11-dev nlohmann-json3-dev)")
endif()
set(EWP4_HEADER_ONLY_DIR "${CMAKE_CURRENT_BINARY_DIR}/header_only")
file(MAKE_DIRECTORY "${EWP4_HEADER_ONLY_DIR}")
file(CREATE_LINK "${EWP4_CLI11_INCLUDE_DIR}/CLI" "${EWP4_HEADER_ONLY_DIR}/CLI" SYMBOLIC)
file(CREATE_LINK "${EWP4_JSON_INCLUDE_DIR}/nlohmann" "${EWP4_HEADER_ONLY_DIR}/nlohmann" SYMBOLIC)
