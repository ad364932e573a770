# The Windows tests that start the Linux local service (support/service_side), when the Linux
# build that made it is named (scripts/test names it). Included from windows_tests.cmake with
# `service_tests` set.

if(NOT PALMCRAFT_LINUX_BUILD_DIR)
    message(STATUS "Windows tests against the local service not added: set PALMCRAFT_LINUX_BUILD_DIR")
    return()
endif()

# Schannel under Wine trusts the service's authority from the prefix's Root store, not from a
# program's TLS configuration: it goes there once, before every test that reaches the service.
add_executable(trust_ca windows/trust_ca.cpp)
target_link_libraries(trust_ca PRIVATE crypt32)
add_test(NAME trust_service_ca COMMAND trust_ca "Z:${PALMCRAFT_LINUX_BUILD_DIR}/tls/ca.pem")
set_tests_properties(trust_service_ca PROPERTIES
    ENVIRONMENT "${wine_environment}" FIXTURES_REQUIRED wine_prefix FIXTURES_SETUP service_ca TIMEOUT 300)
set_tests_properties(${service_tests} PROPERTIES FIXTURES_REQUIRED "wine_prefix;service_ca")
# The service serves release addresses on port 443, which one test at a time can have.
set_tests_properties(test_update_session test_update_ui PROPERTIES RESOURCE_LOCK port-443)

# Pictures of the screens under Wine's X11 driver on a private X server, so that the floating
# window is cut by its window region as on Windows; the textbook page from the Linux service.
add_custom_target(screenshots
    COMMAND "${CMAKE_COMMAND}" -E env "PALMCRAFT_WINE64=${PALMCRAFT_WINE64}" "WINEPATH=${wine_path}"
            "WINEQT_PLUGIN_PATH=Z:${windows_sdk}/plugins" "WINEQT_FORCE_STDERR_LOGGING=1"
            "${PALMCRAFT_XVFB_RUN}" -a -s "-screen 0 1600x1000x24" sh "${PROJECT_SOURCE_DIR}/tools/screenshots-under-wine"
            "${PALMCRAFT_LINUX_BUILD_DIR}/service/palmcraft-local-service" "${PALMCRAFT_LINUX_BUILD_DIR}/tls"
            $<TARGET_FILE:trust_ca> $<TARGET_FILE:palmcraft-screenshots> "${CMAKE_BINARY_DIR}/wine-prefix-screenshots"
            "${CMAKE_BINARY_DIR}/screenshots"
    DEPENDS palmcraft-screenshots trust_ca
    COMMENT "Writing screenshots to ${CMAKE_BINARY_DIR}/screenshots"
    VERBATIM)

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
    set_tests_properties(update_road_prefix PROPERTIES TIMEOUT 1800 FIXTURES_SETUP update_road_prefix
        RESOURCE_LOCK windows-installer)
    add_test(NAME test_update_road
        COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/windows/update_road"
                "${PALMCRAFT_LINUX_BUILD_DIR}/service/palmcraft-local-service" "${PALMCRAFT_LINUX_BUILD_DIR}/tls"
                $<TARGET_FILE:trust_ca> $<TARGET_FILE:test_update_road>
                "${newer_build}/palmcraft-setup-${newer_version}.exe")
    set_tests_properties(test_update_road PROPERTIES
        ENVIRONMENT "${road_environment};WINEQT_FORCE_STDERR_LOGGING=1;WINEQT_QPA_FONTDIR=Z:${chinese_fonts}"
        FIXTURES_REQUIRED update_road_prefix RESOURCE_LOCK port-443 TIMEOUT 900)
    add_test(NAME update_road_session_end
        COMMAND "${CMAKE_COMMAND}" -E env ${road_environment} sh -c "\"$0\" -k 2>/dev/null; true"
                "${PALMCRAFT_WINESERVER}")
    set_tests_properties(update_road_session_end PROPERTIES FIXTURES_CLEANUP update_road_prefix)
endif()
