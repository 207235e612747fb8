# Run at install time: the menu entry starts the program through its link in PREFIX/bin by
# its absolute path, so the menu works even when that folder is not on the search path
# (a per-user prefix created after logging in, or any other prefix). The prefix is known only
# now: `cmake --install --prefix` and the package choose it after configuring.
#
# Expects MORVEX_DESKTOP_TEMPLATE, MORVEX_DESKTOP_WORK (a scratch file in the build folder)
# and MORVEX_INSTALL_BINDIR (relative to the prefix).

# Install scripts run under old policies, which would expand the @...@ placeholders below as
# variables before string(REPLACE) sees them.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(program "${CMAKE_INSTALL_PREFIX}/${MORVEX_INSTALL_BINDIR}/morvextools")
if(program MATCHES "[\"`$\\\\]")
    message(FATAL_ERROR "The menu entry cannot name a program path holding \", `, $ or \\: ${program}")
endif()
# Exec takes a quoted argument when the path holds a space; TryExec is a plain path.
set(MORVEX_DESKTOP_EXEC "${program}")
if(program MATCHES " ")
    set(MORVEX_DESKTOP_EXEC "\"${program}\"")
endif()
set(MORVEX_DESKTOP_TRYEXEC "${program}")

file(READ "${MORVEX_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@MORVEX_DESKTOP_EXEC@" "${MORVEX_DESKTOP_EXEC}" entry "${entry}")
string(REPLACE "@MORVEX_DESKTOP_TRYEXEC@" "${MORVEX_DESKTOP_TRYEXEC}" entry "${entry}")
# One scratch file per destination: the package and the installer are staged by two installs
# that may run at the same time, and a shared file could be copied while the other one
# rewrites it (an empty or another prefix's entry in the package).
get_filename_component(work_dir "${MORVEX_DESKTOP_WORK}" DIRECTORY)
get_filename_component(work_name "${MORVEX_DESKTOP_WORK}" NAME)
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(work "${work_dir}/${destination}/${work_name}")
file(WRITE "${work}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${work}")
# Menus read entries only under XDG_DATA_HOME and XDG_DATA_DIRS: say so when this prefix is in
# neither (not for a staged install such as the package's, whose prefix is /usr).
if("$ENV{DESTDIR}" STREQUAL "")
    set(data_home "$ENV{XDG_DATA_HOME}")
    if(data_home STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "")
        set(data_home "$ENV{HOME}/.local/share")
    endif()
    set(data_dirs "$ENV{XDG_DATA_DIRS}")
    if(data_dirs STREQUAL "")
        set(data_dirs "/usr/local/share:/usr/share")
    endif()
    string(REPLACE ":" ";" menu_dirs "${data_home}:${data_dirs}")
    set(share "${CMAKE_INSTALL_PREFIX}/share")
    string(REGEX REPLACE "/+$" "" share "${share}")
    set(in_menu FALSE)
    foreach(dir IN LISTS menu_dirs)
        string(REGEX REPLACE "/+$" "" dir "${dir}")
        if(dir STREQUAL share)
            set(in_menu TRUE)
        endif()
    endforeach()
    if(NOT in_menu)
        message(STATUS "${share} is not on XDG_DATA_DIRS: the menu does not show Morvex Tools; add that folder to "
                       "XDG_DATA_DIRS in your session to see it there.")
    endif()
endif()
cmake_policy(POP)
