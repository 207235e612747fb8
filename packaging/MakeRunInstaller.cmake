# Builds the self-extracting installer from an install tree:
#   cmake -DSTAGE=TREE -DOUTPUT=FILE.run -DVERSION=V [-DHEADER=installer.sh.in]
#         [-DPROGDIR=lib/morvex-tools] -P MakeRunInstaller.cmake
# TREE is an installation made with `cmake --install BUILD --prefix TREE`; the installer
# copies it under the prefix it is given or finds (installer.sh.in), so the tree's own prefix
# is written nowhere except in the menu entry, which the installer rewrites.

foreach(required STAGE OUTPUT VERSION)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "MakeRunInstaller.cmake needs -D${required}=...")
    endif()
endforeach()
if(NOT DEFINED HEADER)
    set(HEADER "${CMAKE_CURRENT_LIST_DIR}/installer.sh.in")
endif()
if(NOT DEFINED PROGDIR)
    set(PROGDIR "lib/morvex-tools")
endif()
if(NOT EXISTS "${STAGE}/${PROGDIR}/morvextools")
    message(FATAL_ERROR "${STAGE} holds no installation (no ${PROGDIR}/morvextools)")
endif()

get_filename_component(work "${OUTPUT}.work" ABSOLUTE)
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

# The list of installed files goes into the program folder: the installer removes files an
# older version installed that this one no longer has, and --uninstall removes exactly these.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(REMOVE_ITEM files "${PROGDIR}/installed-files")
list(SORT files)
list(APPEND files "${PROGDIR}/installed-files")
string(REPLACE ";" "\n" listing "${files}")
file(WRITE "${STAGE}/${PROGDIR}/installed-files" "${listing}\n")

# A fixed time and order, so the same tree gives the same installer.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cfz "${work}/payload.tar.gz" --format=gnutar
                        "--mtime=2000-01-01 00:00:00 UTC" -- ${files}
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Packing the installer's payload failed")
endif()

set(MORVEX_VERSION "${VERSION}")
set(MORVEX_PROGDIR "${PROGDIR}")
configure_file("${HEADER}" "${work}/header.sh" @ONLY NEWLINE_STYLE UNIX)
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${work}/header.sh" "${work}/payload.tar.gz"
                OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Writing ${OUTPUT} failed")
endif()
file(CHMOD "${OUTPUT}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                   WORLD_EXECUTE)
file(REMOVE_RECURSE "${work}")
file(SIZE "${OUTPUT}" size)
message(STATUS "Installer: ${OUTPUT} (${size} bytes)")
