# Settings fixed at build time. Developer and test builds may override them
# from the environment (see app/core/build_settings.cpp); release builds never do.

set(PALMCRAFT_LOCAL_SERVICE_PORT 8443 CACHE STRING "Port of the local teaching service")
set(PALMCRAFT_CLOUD_BASE_URL "https://127.0.0.1:${PALMCRAFT_LOCAL_SERVICE_PORT}" CACHE STRING
    "Origin of the cloud teaching service (https, no path, no trailing slash)")
set(PALMCRAFT_UPDATE_HOST "https://127.0.0.1:${PALMCRAFT_LOCAL_SERVICE_PORT}" CACHE STRING
    "Origin that serves the release manifest and packages")
set(PALMCRAFT_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key (hex) that signs release manifests; empty: the local service's build key")
set(PALMCRAFT_EXTRA_CA_FILE "" CACHE FILEPATH
    "PEM file of an extra trusted CA; empty: the local service's CA made by this build")
set(PALMCRAFT_WORKSPACE_ID "ws-palmcraft-local" CACHE STRING "Built-in teaching workspace id")
set(PALMCRAFT_BOOK35_PATH "books/book35.pdf" CACHE STRING "Built-in local path of textbook 35")
set(PALMCRAFT_BOOK36_PATH "books/book36.pdf" CACHE STRING "Built-in local path of textbook 36")

if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set(_env_default OFF)
else()
    set(_env_default ON)
endif()
option(PALMCRAFT_ALLOW_ENV_OVERRIDES "Let PALMCRAFT_* environment variables override build settings"
       ${_env_default})

# The local service's certificate authority and server certificate, made once per build folder.
set(PALMCRAFT_TLS_DIR "${CMAKE_BINARY_DIR}/tls")
if(NOT EXISTS "${PALMCRAFT_TLS_DIR}/server.pem")
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    file(MAKE_DIRECTORY "${PALMCRAFT_TLS_DIR}")
    file(WRITE "${PALMCRAFT_TLS_DIR}/server.ext"
         "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
         "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
    set(_tls_steps
        "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 -subj /CN=PalmCraft-Local-CA -keyout ca.key -out ca.pem"
        "req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
        "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile server.ext -out server.pem")
    foreach(step IN LISTS _tls_steps)
        separate_arguments(_args UNIX_COMMAND "${step}")
        execute_process(COMMAND ${OPENSSL_PROGRAM} ${_args} WORKING_DIRECTORY "${PALMCRAFT_TLS_DIR}"
                        RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
        if(NOT _rc EQUAL 0)
            message(FATAL_ERROR "openssl failed: ${step}")
        endif()
    endforeach()
    file(CHMOD "${PALMCRAFT_TLS_DIR}/ca.key" "${PALMCRAFT_TLS_DIR}/server.key" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

if(PALMCRAFT_EXTRA_CA_FILE)
    set(_ca_file "${PALMCRAFT_EXTRA_CA_FILE}")
else()
    set(_ca_file "${PALMCRAFT_TLS_DIR}/ca.pem")
endif()
file(READ "${_ca_file}" PALMCRAFT_EXTRA_CA_PEM)
