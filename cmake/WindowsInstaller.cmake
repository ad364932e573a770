# The installer, palmcraft-setup-<version>.exe: `cmake --build build-windows --target
# windows_installer` lays out the runnable Windows folder in the build folder and packs it
# with NSIS (Debian's nsis package) through cmake/windows/installer.nsi into PALMCRAFT_INSTALLER.

find_program(PALMCRAFT_MAKENSIS makensis)
if(NOT PALMCRAFT_MAKENSIS)
    message(STATUS "windows_installer target not added: it needs makensis (nsis); scripts/install-deps installs it")
    return()
endif()

set(PALMCRAFT_INSTALLER "${CMAKE_BINARY_DIR}/palmcraft-setup-${PROJECT_VERSION}.exe")
set(installer_folder "${CMAKE_BINARY_DIR}/installer/folder")
set(installer_files "${CMAKE_BINARY_DIR}/installer/files.nsh")
set(installer_script "${CMAKE_CURRENT_LIST_DIR}/windows/installer.nsi")
add_custom_command(OUTPUT "${PALMCRAFT_INSTALLER}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${installer_folder}"
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${installer_folder}" --strip
    COMMAND "${CMAKE_COMMAND}" "-DFOLDER=${installer_folder}" "-DOUTPUT=${installer_files}"
            -P "${CMAKE_CURRENT_LIST_DIR}/windows/installer_files.cmake"
    COMMAND "${PALMCRAFT_MAKENSIS}" -V2 -INPUTCHARSET UTF8 "-DVERSION=${PROJECT_VERSION}"
            "-DSOURCE=${installer_folder}" "-DFILES=${installer_files}" "-DICON=${PALMCRAFT_ICON}"
            "-DOUTFILE=${PALMCRAFT_INSTALLER}" "${installer_script}"
    DEPENDS palmcraft app palmcraft-tool road_updater palmcraft_icon "${installer_script}"
            "${CMAKE_CURRENT_LIST_DIR}/windows/installer_files.cmake" "${CMAKE_CURRENT_LIST_DIR}/WindowsFolder.cmake"
    COMMENT "Packing the Windows installer with NSIS"
    VERBATIM)
add_custom_target(windows_installer DEPENDS "${PALMCRAFT_INSTALLER}")
