# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, which
# std::thread and std::mutex need). Used for the dependencies and for Morvex Tools itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVEX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVEX_MINGW_PREFIX}-windres)
set(CMAKE_AR ${MORVEX_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MORVEX_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and from the cross-built dependencies
# (MORVEX_WIN_DEPS: the cache folder of scripts/windows/build-deps.sh); programs run on the
# build host. Nothing of the host's own /usr may be found for the target.
if(NOT MORVEX_WIN_DEPS AND DEFINED ENV{MORVEX_WIN_DEPS})
    set(MORVEX_WIN_DEPS "$ENV{MORVEX_WIN_DEPS}")
endif()
set(MORVEX_WIN_DEPS "${MORVEX_WIN_DEPS}" CACHE PATH "Cross-built dependencies for Windows")
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVEX_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${MORVEX_MINGW_PREFIX})
if(MORVEX_WIN_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${MORVEX_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries' .pc files, never the host's.
if(MORVEX_WIN_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${MORVEX_WIN_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(OPENSSL_ROOT_DIR "${MORVEX_WIN_DEPS}")
endif()

# Test programs and build-time tools run under Wine.
find_program(MORVEX_WINE NAMES wine64 PATHS /usr/lib/wine)
if(MORVEX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVEX_WINE})
endif()
