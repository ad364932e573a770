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
