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
