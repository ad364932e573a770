# Windows programs against the Linux local service, when the Linux build that made the service
# is named (scripts/test names it). Included from windows_tests.cmake.

set(PALMCRAFT_LINUX_BUILD_DIR "" CACHE PATH "Linux build folder whose local service the Windows tests talk to")
if(NOT PALMCRAFT_LINUX_BUILD_DIR)
    message(STATUS "Windows tests against the local service not added: set PALMCRAFT_LINUX_BUILD_DIR")
    return()
endif()

add_executable(trust_ca windows/trust_ca.cpp)
target_link_libraries(trust_ca PRIVATE crypt32)

add_test(NAME test_tool_asks_the_service
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/windows/tool_asks_the_service"
            "${PALMCRAFT_LINUX_BUILD_DIR}/service/palmcraft-local-service" "${PALMCRAFT_LINUX_BUILD_DIR}/tls"
            $<TARGET_FILE:trust_ca> $<TARGET_FILE:palmcraft-tool>)
set_tests_properties(test_tool_asks_the_service PROPERTIES
    ENVIRONMENT "${wine_environment}" FIXTURES_REQUIRED wine_prefix TIMEOUT 300)

# The whole update road: this build's installer is installed in a fresh prefix and updated to
# the installer of a build one version newer, in a build folder of its own with this one's
# settings and the same Linux build's signing key (ccache makes it cheap), which the setup
# configures and builds.
if(TARGET windows_installer)
    math(EXPR newer_patch "${PROJECT_VERSION_PATCH} + 1")
    set(newer_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${newer_patch}")
    set(newer_build "${CMAKE_BINARY_DIR}/newer-version")
    add_executable(test_update_road windows/test_update_road.cpp)
    target_link_libraries(test_update_road PRIVATE testsupport)
    add_dependencies(test_update_road road_app trust_ca)
    list(REMOVE_ITEM not_under_wine test_update_road)
    string(REPLACE "wine-prefix" "wine-prefix-update-road" road_environment "${wine_environment}")
    add_test(NAME update_road_prefix
        COMMAND "${CMAKE_COMMAND}" -E env ${road_environment} --unset=DISPLAY --unset=WAYLAND_DISPLAY WINEDEBUG=-all
                sh -c "set -e; \"$2\" --build \"$3\" --target windows_installer; \"$2\" -S \"$4\" -B \"$5\" -G Ninja -DCMAKE_BUILD_TYPE=\"$6\" -DCMAKE_TOOLCHAIN_FILE=\"$7\" -DCMAKE_CXX_COMPILER_LAUNCHER=\"$8\" -DPALMCRAFT_EXTRA_CA_FILE=\"$9\" -DPALMCRAFT_LINUX_BUILD_DIR=\"\${10}\" -DPALMCRAFT_VERSION=\"\${11}\" >/dev/null; \"$2\" --build \"$5\" --target windows_installer -j 4; \"$1\" -k 2>/dev/null || true; rm -rf \"$WINEPREFIX\"; \"$0\" reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f >/dev/null; \"$1\" -w"
                "${PALMCRAFT_WINE64}" "${PALMCRAFT_WINESERVER}" "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}"
                "${PROJECT_SOURCE_DIR}" "${newer_build}" "${CMAKE_BUILD_TYPE}" "${CMAKE_TOOLCHAIN_FILE}"
                "${CMAKE_CXX_COMPILER_LAUNCHER}" "${PALMCRAFT_EXTRA_CA_FILE}" "${PALMCRAFT_LINUX_BUILD_DIR}"
                "${newer_version}")
    set_tests_properties(update_road_prefix PROPERTIES TIMEOUT 1800 FIXTURES_SETUP update_road_prefix)
    add_test(NAME test_update_road
        COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/windows/update_road"
                "${PALMCRAFT_LINUX_BUILD_DIR}/service/palmcraft-local-service" "${PALMCRAFT_LINUX_BUILD_DIR}/tls"
                $<TARGET_FILE:trust_ca> $<TARGET_FILE:test_update_road>
                "${newer_build}/palmcraft-setup-${newer_version}.exe")
    set_tests_properties(test_update_road PROPERTIES
        ENVIRONMENT "${road_environment};WINEQT_FORCE_STDERR_LOGGING=1;WINEQT_QPA_FONTDIR=Z:${chinese_fonts}"
        FIXTURES_REQUIRED update_road_prefix TIMEOUT 900)
    add_test(NAME update_road_session_end
        COMMAND "${CMAKE_COMMAND}" -E env ${road_environment} sh -c "\"$0\" -k 2>/dev/null; true"
                "${PALMCRAFT_WINESERVER}")
    set_tests_properties(update_road_session_end PROPERTIES FIXTURES_CLEANUP update_road_prefix)
endif()
