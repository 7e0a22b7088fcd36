# The module's sources, for every build that compiles them (the library,
# the fuzz target, other toolchains). Absolute paths, so any CMake file may
# include this. The platform seams and the heap come per platform; the heap
# is apart so the tests can link a heap that fails on demand instead.
get_filename_component(_ewp4_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(EWP4_MODULE_SOURCES)
foreach(_source IN ITEMS
    module/dummy.cpp
    module/document_entry.cpp
    module/entry_table.cpp
    module/info.cpp
    module/instance.cpp
    module/library_entry.cpp
    module/routine_entry.cpp
    module/stream_entry.cpp
    reader/font_table.cpp
    reader/format_record.cpp
    reader/open.cpp
    reader/paragraph_format.cpp
    reader/record_loop.cpp
    reader/ruler.cpp
    reader/section_scan.cpp
    reader/text_body.cpp
    instance/routine_table.cpp
    stream/input_stream.cpp)
  list(APPEND EWP4_MODULE_SOURCES "${_ewp4_root}/${_source}")
endforeach()

set(EWP4_MODULE_SOURCES_WIN32
  "${_ewp4_root}/module/dll_main_win32.cpp"
  "${_ewp4_root}/platform/host_functions_win32.cpp"
  "${_ewp4_root}/platform/overrun_win32.cpp")
set(EWP4_MODULE_SOURCES_POSIX
  "${_ewp4_root}/platform/host_functions_posix.cpp"
  "${_ewp4_root}/platform/overrun_posix.cpp")
# A web page (Emscripten) has no process to look the host functions up in.
set(EWP4_MODULE_SOURCES_WEB
  "${_ewp4_root}/platform/web.cpp"
  "${_ewp4_root}/platform/overrun_posix.cpp")
set(EWP4_HEAP_SOURCE_WIN32 "${_ewp4_root}/platform/heap_win32.cpp")
set(EWP4_HEAP_SOURCE_POSIX "${_ewp4_root}/platform/heap_posix.cpp")
# The folders the module's includes are relative to.
set(EWP4_MODULE_INCLUDE_DIRS "${_ewp4_root}" "${_ewp4_root}/include")
