# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads) against the Qt,
# ICU and SQLite built for it: the folder KAVRIN_MINGW_ROOT (a CMake or environment
# variable; /opt/kavrin-mingw by default) with qt6/, deps/ and mingw-toolchain.cmake.
# The host's own Qt 6 of the same version runs moc, uic and rcc.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-toolchain.cmake
if(NOT KAVRIN_MINGW_ROOT)
    if(DEFINED ENV{KAVRIN_MINGW_ROOT} AND NOT "$ENV{KAVRIN_MINGW_ROOT}" STREQUAL "")
        set(KAVRIN_MINGW_ROOT "$ENV{KAVRIN_MINGW_ROOT}")
    else()
        set(KAVRIN_MINGW_ROOT /opt/kavrin-mingw)
    endif()
endif()
if(NOT EXISTS "${KAVRIN_MINGW_ROOT}/qt6/lib/cmake/Qt6/qt.toolchain.cmake")
    message(FATAL_ERROR "No Windows toolchain in ${KAVRIN_MINGW_ROOT}: set KAVRIN_MINGW_ROOT")
endif()
# try_compile projects read this file again and need the folder too.
set(ENV{KAVRIN_MINGW_ROOT} "${KAVRIN_MINGW_ROOT}")

set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools generate code for the cross build")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The CMake packages of the host's Qt")

# Only the cross-built pkg-config files; pkgconf finds their prefix from where they lie,
# so the toolchain works from any folder.
set(ENV{PKG_CONFIG_LIBDIR} "${KAVRIN_MINGW_ROOT}/deps/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --define-prefix)

# Qt's own toolchain file, chaining to the compilers' file of the same folder rather than
# to the path it was configured with.
set(QT_CHAINLOAD_TOOLCHAIN_FILE "${KAVRIN_MINGW_ROOT}/mingw-toolchain.cmake")
include("${KAVRIN_MINGW_ROOT}/qt6/lib/cmake/Qt6/qt.toolchain.cmake")
