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
