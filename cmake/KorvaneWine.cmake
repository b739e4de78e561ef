# Tests of a Windows cross build run under Wine: CTest starts each test program through
# scripts/windows/wine-run, in a Wine prefix inside this build folder, with the SDK's DLLs
# (Qt, libcurl, the mingw runtime) on Wine's DLL path.
find_program(KORVANE_WINE wine)
if(NOT KORVANE_WINE)
    message(WARNING "wine not found: the Windows tests cannot run here")
endif()
if(NOT KORVANE_WIN_SDK_ROOT)
    message(FATAL_ERROR "KORVANE_WIN_SDK_ROOT (the unpacked Windows SDK) is needed to run the tests")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PROJECT_SOURCE_DIR}/scripts/windows/wine-run
    --prefix ${CMAKE_BINARY_DIR}/wineprefix
    --dlls "${KORVANE_WIN_SDK_ROOT}/qt5/bin:${KORVANE_WIN_SDK_ROOT}/curl/bin:${KORVANE_WIN_SDK_ROOT}/runtime")
