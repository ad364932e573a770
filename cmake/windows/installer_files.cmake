# Writes the uninstaller's part of the installer: a Delete for every file of the runnable
# Windows folder and an RMDir for every folder below it, deepest first, so that uninstalling
# removes what this version installed and nothing a user or another program put there.
#   cmake -DFOLDER=<runnable folder> -DOUTPUT=<file.nsh> -P installer_files.cmake

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FOLDER}" "${FOLDER}/*")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
set(folders ${entries})
list(REMOVE_ITEM folders ${files})
list(SORT files)
# A folder sorts before everything inside it, so the reverse order empties it first.
list(SORT folders)
list(REVERSE folders)

set(lines)
foreach(file IN LISTS files)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND lines "Delete \"$INSTDIR\\${file}\"\n")
endforeach()
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" folder "${folder}")
    string(APPEND lines "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE "${OUTPUT}" "${lines}")
