# Makes CTest run the cross build's test programs under Wine through
# tests/support/run-under-wine.sh: a Wine prefix under the build folder, the DLL folders of
# the toolchain and of the compiler's runtime, Qt's plugins.

set(_kavrin_dll_folders ${KAVRIN_MINGW_ROOT}/qt6/bin ${KAVRIN_MINGW_ROOT}/deps/bin)
foreach(_kavrin_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_kavrin_runtime}
        OUTPUT_VARIABLE _kavrin_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_kavrin_runtime_path}")
        message(FATAL_ERROR "The compiler does not know where ${_kavrin_runtime} is")
    endif()
    get_filename_component(_kavrin_runtime_folder ${_kavrin_runtime_path} DIRECTORY)
    list(APPEND _kavrin_dll_folders ${_kavrin_runtime_folder})
endforeach()
list(REMOVE_DUPLICATES _kavrin_dll_folders)
list(JOIN _kavrin_dll_folders ":" _kavrin_dll_path)

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PROJECT_SOURCE_DIR}/tests/support/run-under-wine.sh
    --prefix=${CMAKE_BINARY_DIR}/wine-prefix
    --path=${_kavrin_dll_path}
    --plugins=${KAVRIN_MINGW_ROOT}/qt6/plugins
    --seconds=280)

# The Unix root as the test programs under Wine name it, before the paths of the build.
set(KAVRIN_HOST_ROOT Z:)

# A Windows Qt's offscreen platform reads its fonts from one folder, not from the system:
# give it the metric-compatible families the Linux build finds through fontconfig.
find_path(KAVRIN_TEST_FONTS LiberationSerif-Regular.ttf
    PATHS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
list(APPEND KAVRIN_TEST_ENVIRONMENT "QT_QPA_FONTDIR=${KAVRIN_HOST_ROOT}${KAVRIN_TEST_FONTS}")
