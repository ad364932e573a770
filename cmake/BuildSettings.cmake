# Settings fixed at build time. Developer and test builds may override them
# from the environment (see app/core/build_settings.cpp); release builds never do.

set(PALMCRAFT_LOCAL_SERVICE_PORT 8443 CACHE STRING "Port of the local teaching service")
set(PALMCRAFT_CLOUD_BASE_URL "https://127.0.0.1:${PALMCRAFT_LOCAL_SERVICE_PORT}" CACHE STRING
    "Origin of the cloud teaching service (https, no path, no trailing slash)")
set(PALMCRAFT_UPDATE_HOST "https://127.0.0.1:${PALMCRAFT_LOCAL_SERVICE_PORT}" CACHE STRING
    "Origin that serves the release manifest and packages")
set(PALMCRAFT_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Base64 text of the Ed25519 public key of release manifests; empty: this build's signing key")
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
    # RSA keys: Wine 8's certificate chain check fails on some ECDSA signatures, so with
    # elliptic-curve keys the Windows build's tests would reach the service only sometimes.
    set(_tls_steps
        "req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=PalmCraft-Local-CA -keyout ca.key -out ca.pem"
        "req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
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

# A Windows build is tested against the local service of a Linux build (tests/windows).
if(WIN32)
    set(PALMCRAFT_LINUX_BUILD_DIR "" CACHE PATH "Linux build folder whose local service the Windows tests talk to")
endif()

# The key pair that signs release manifests in development, made once per build folder. The
# private key stays in the build folder for palmcraft-tool sign-manifest; only the public key
# (Base64 of its 32 bytes) is built into the app. A Windows build tested against a Linux
# build's local service takes that build's pair, so that it trusts the releases that service signs.
if(PALMCRAFT_LINUX_BUILD_DIR)
    set(PALMCRAFT_UPDATE_SIGNING_KEY "${PALMCRAFT_LINUX_BUILD_DIR}/update-signing/private.pem")
else()
    set(PALMCRAFT_UPDATE_SIGNING_KEY "${CMAKE_BINARY_DIR}/update-signing/private.pem")
endif()
find_program(OPENSSL_PROGRAM openssl REQUIRED)
if(PALMCRAFT_LINUX_BUILD_DIR AND NOT EXISTS "${PALMCRAFT_UPDATE_SIGNING_KEY}")
    message(FATAL_ERROR "no update signing key in ${PALMCRAFT_LINUX_BUILD_DIR}: configure the Linux build first")
elseif(NOT EXISTS "${PALMCRAFT_UPDATE_SIGNING_KEY}")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/update-signing")
    execute_process(COMMAND ${OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out "${PALMCRAFT_UPDATE_SIGNING_KEY}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "openssl could not make the update signing key")
    endif()
    file(CHMOD "${PALMCRAFT_UPDATE_SIGNING_KEY}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
if(NOT PALMCRAFT_UPDATE_PUBLIC_KEY)
    execute_process(COMMAND ${OPENSSL_PROGRAM} pkey -in "${PALMCRAFT_UPDATE_SIGNING_KEY}" -pubout -outform DER
                    COMMAND ${OPENSSL_PROGRAM} base64 -A
                    OUTPUT_VARIABLE _public_der RESULT_VARIABLE _rc ERROR_QUIET)
    # The DER form is a 12-byte header and the 32 key bytes; the header fills exactly 16 Base64
    # characters, so the rest is the Base64 text of the key alone.
    string(SUBSTRING "${_public_der}" 0 16 _public_header)
    if(NOT _rc EQUAL 0 OR NOT _public_header STREQUAL "MCowBQYDK2VwAyEA")
        message(FATAL_ERROR "openssl could not read the update signing key")
    endif()
    # A normal variable over the empty cache entry: the build settings read this one.
    string(SUBSTRING "${_public_der}" 16 44 PALMCRAFT_UPDATE_PUBLIC_KEY)
endif()
