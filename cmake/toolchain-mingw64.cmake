# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so
# std::thread and std::mutex work). KORVANE_WIN_SDK_ROOT is the unpacked Windows SDK:
# qt5/, curl/, md4c/ and nlohmann/ prefixes built for this compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLE}-windres)

# try_compile projects read the toolchain again: hand the SDK path on to them.
if(NOT KORVANE_WIN_SDK_ROOT AND DEFINED ENV{KORVANE_WIN_SDK_ROOT})
    set(KORVANE_WIN_SDK_ROOT "$ENV{KORVANE_WIN_SDK_ROOT}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANE_WIN_SDK_ROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLE})
if(KORVANE_WIN_SDK_ROOT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KORVANE_WIN_SDK_ROOT}/qt5 ${KORVANE_WIN_SDK_ROOT}/curl
         ${KORVANE_WIN_SDK_ROOT}/md4c ${KORVANE_WIN_SDK_ROOT}/nlohmann)
    set(CMAKE_PREFIX_PATH ${KORVANE_WIN_SDK_ROOT}/qt5 ${KORVANE_WIN_SDK_ROOT}/curl
        ${KORVANE_WIN_SDK_ROOT}/nlohmann)
    # pkg-config (the host's) reads the SDK's .pc files only, never the host's.
    set(ENV{PKG_CONFIG_LIBDIR} ${KORVANE_WIN_SDK_ROOT}/md4c/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()
# Libraries and headers of the target only; programs (moc, rcc, wine) are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

