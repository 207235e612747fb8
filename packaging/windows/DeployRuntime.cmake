# Copies the DLLs that Windows programs need beside them: every DLL a program or plugin
# imports that is found in one of the search folders (the cross-built dependencies, MinGW's
# runtime), and what those import in turn; DLLs found in none of them are the system's own.
# Qt's plugins are copied into their subfolders (platforms/, styles/, ...), where Qt looks
# for them beside the program.
#
#   cmake -DOBJDUMP=... -DSEARCH_DIRS=a|b -DDEST=dir -DFILES=x.exe|y.exe
#         [-DPLUGIN_DIR=dir -DPLUGINS=platforms/qwindows.dll|...] -P DeployRuntime.cmake
#
# Lists are separated by "|". Each file is written under a temporary name and renamed, so
# two deployments into one folder at the same time never leave half a DLL.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP SEARCH_DIRS DEST FILES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "DeployRuntime.cmake needs ${var}")
    endif()
endforeach()
string(REPLACE "|" ";" search_dirs "${SEARCH_DIRS}")
string(REPLACE "|" ";" queue "${FILES}")
string(REPLACE "|" ";" plugins "${PLUGINS}")

function(morvex_deploy_copy source target)
    if(EXISTS "${target}")
        file(SHA256 "${source}" a)
        file(SHA256 "${target}" b)
        if(a STREQUAL b)
            return()
        endif()
    endif()
    get_filename_component(dir "${target}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    string(RANDOM LENGTH 8 tag)
    file(COPY_FILE "${source}" "${target}.${tag}.tmp")
    file(RENAME "${target}.${tag}.tmp" "${target}")
endfunction()

foreach(plugin ${plugins})
    if(NOT EXISTS "${PLUGIN_DIR}/${plugin}")
        message(FATAL_ERROR "Qt plugin ${PLUGIN_DIR}/${plugin} is missing")
    endif()
    morvex_deploy_copy("${PLUGIN_DIR}/${plugin}" "${DEST}/${plugin}")
    list(APPEND queue "${PLUGIN_DIR}/${plugin}")
endforeach()

set(done)
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot read the imports of ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(line ${imports})
        string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" key)
        if(key IN_LIST done)
            continue()
        endif()
        list(APPEND done "${key}")
        set(copied FALSE)
        foreach(dir ${search_dirs})
            # MinGW's and Qt's DLL names are spelt as they are imported, apart from case.
            file(GLOB found LIST_DIRECTORIES false "${dir}/*.dll")
            foreach(candidate ${found})
                get_filename_component(name "${candidate}" NAME)
                string(TOLOWER "${name}" candidate_key)
                if(candidate_key STREQUAL key)
                    morvex_deploy_copy("${candidate}" "${DEST}/${name}")
                    list(APPEND queue "${candidate}")
                    set(copied TRUE)
                    break()
                endif()
            endforeach()
            if(copied)
                break()
            endif()
        endforeach()
    endforeach()
endwhile()
