# Installs every DLL that the given programs, libraries and plugins load, from the search
# folders, into the install prefix. Windows' own DLLs are not in those folders and stay out.
#   programs, libraries, modules, folders: lists set by the caller (cmake/WindowsFolder.cmake)
# CMake compares PE import names in lower case, which a case-sensitive file system does not
# match to Qt6Core.dll and its kin, so each name left unresolved is looked up here by its
# lower-case form and its own imports followed in the next round.

cmake_policy(VERSION 3.25)

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND x86_64-w64-mingw32-objdump)

set(by_lower_name)
foreach(folder IN LISTS folders)
    file(GLOB candidates "${folder}/*.dll")
    foreach(candidate IN LISTS candidates)
        get_filename_component(name "${candidate}" NAME)
        string(TOLOWER "${name}" lower)
        set("dll_${lower}" "${candidate}")
    endforeach()
endforeach()

set(wanted)
set(scanned_libraries ${libraries})
while(TRUE)
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES ${programs}
        LIBRARIES ${scanned_libraries}
        MODULES ${modules}
        DIRECTORIES ${folders}
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR unresolved)
    set(more)
    foreach(name IN LISTS unresolved)
        string(TOLOWER "${name}" lower)
        if(DEFINED "dll_${lower}" AND NOT "${dll_${lower}}" IN_LIST scanned_libraries)
            list(APPEND more "${dll_${lower}}")
        endif()
    endforeach()
    list(APPEND wanted ${resolved})
    if(NOT more)
        break()
    endif()
    list(APPEND scanned_libraries ${more})
    list(APPEND wanted ${more})
endwhile()
list(REMOVE_ITEM wanted ${libraries})
list(REMOVE_DUPLICATES wanted)
file(INSTALL ${wanted} DESTINATION "${CMAKE_INSTALL_PREFIX}")
