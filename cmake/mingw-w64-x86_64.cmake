# Cross build of ewp4.dll for 64-bit Windows with mingw-w64:
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compilers: the win32 thread model has no std::mutex, which
# GoogleTest needs. Tests run under Wine (cmake/wine_run.sh) in a Wine
# prefix of their own inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_OBJDUMP ${_triple}-objdump CACHE FILEPATH "objdump for PE files")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
# pkg-config sees Windows libraries only: the toolchain's own, and those
# cross-built for the office formats when EWP4_WINDOWS_LIBRARIES names their
# prefix (cmake/windows_office_libraries.sh).
# (try_compile reads this file in the same process: it must see the prefix too.)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EWP4_WINDOWS_LIBRARIES)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${_triple}/lib/pkgconfig)
if(EWP4_WINDOWS_LIBRARIES)
  list(APPEND CMAKE_FIND_ROOT_PATH "${EWP4_WINDOWS_LIBRARIES}")
  set(ENV{PKG_CONFIG_LIBDIR} "${EWP4_WINDOWS_LIBRARIES}/lib/pkgconfig:/usr/${_triple}/lib/pkgconfig")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables link the C and C++ runtimes statically too, so Wine
# needs no runtime DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# Wine shows the build machine's root as drive Z:. Paths that are compiled
# into test executables ("Z:/work/...", forward slashes are fine) start with it.
set(EWP4_RUN_PATH_PREFIX "Z:")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
