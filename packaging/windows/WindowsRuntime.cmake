# Where the Windows build finds the DLLs its programs need: the cross-built dependencies
# (MORVEX_WIN_DEPS, from scripts/windows/build-deps.sh) and MinGW's own runtime (C++ library,
# GCC support, threads, stack protector). Sets MORVEX_WIN_DLL_DIRS and MORVEX_QT_PLUGIN_DIR.
if(NOT MORVEX_WIN_DEPS OR NOT EXISTS "${MORVEX_WIN_DEPS}/bin")
    message(FATAL_ERROR "MORVEX_WIN_DEPS must name the folder of scripts/windows/build-deps.sh (make windows sets it)")
endif()
set(MORVEX_WIN_DLL_DIRS "${MORVEX_WIN_DEPS}/bin")
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "MinGW's ${dll} not found (${CMAKE_CXX_COMPILER} -print-file-name=${dll})")
    endif()
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND MORVEX_WIN_DLL_DIRS "${dir}")
endforeach()
list(REMOVE_DUPLICATES MORVEX_WIN_DLL_DIRS)
set(MORVEX_QT_PLUGIN_DIR "${MORVEX_WIN_DEPS}/plugins")
