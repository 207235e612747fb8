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

# The same tree gives the same installer, byte for byte: the files in a fixed order, owned by
# root, all with one time (SOURCE_DATE_EPOCH when the build sets it, else a fixed day), and a
# gzip stream without a name or time in its header (gzip -n).
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(mtime "@$ENV{SOURCE_DATE_EPOCH}")
else()
    set(mtime "2000-01-01 00:00:00 UTC")
endif()
find_program(MORVEX_TAR tar REQUIRED)
find_program(MORVEX_GZIP gzip REQUIRED)
file(WRITE "${work}/names" "${listing}\n")
execute_process(COMMAND "${MORVEX_TAR}" --create --format=gnu --no-recursion --sort=none --owner=0 --group=0 --numeric-owner
                        "--mtime=${mtime}" --files-from "${work}/names" --file -
                COMMAND "${MORVEX_GZIP}" -9 -n
                WORKING_DIRECTORY "${STAGE}" OUTPUT_FILE "${work}/payload.tar.gz" RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
    message(FATAL_ERROR "Packing the installer's payload failed (${results})")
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
