# The tests of the Windows build: every test whose subject exists on Windows, cross-built and
# run under Wine in a prefix of this build folder, Qt on its offscreen platform unless a
# window is the subject. Included from tests/CMakeLists.txt with `test_sources` set.

find_program(PALMCRAFT_WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
find_program(PALMCRAFT_WINESERVER wineserver HINTS /usr/lib/wine REQUIRED)
get_filename_component(windows_sdk "${Qt6_DIR}/../../.." ABSOLUTE)

# Subjects that are Linux's alone: X11 windows, a writer killed mid-write with POSIX signals,
# the local teaching service's own tests (found by their folder), and the tests that speak
# through espeak-ng or load devices into their sound server, read the service's SQLite file or
# take a port through POSIX sockets (found by the helpers they include); and the *_posix
# cases: file modes, owners, the secret key file, inotify, the runtime folder of the host's
# locks and X11 displays, Qt's own print dialog, where Windows shows its own that a test cannot
# press; the POSIX reading of a program's arguments, where Windows reads its UTF-16 command line
# instead (checked by windows_host in the Linux build); the desktop portal's global shortcuts over
# D-Bus; and the update road of Linux processes, whose Windows twin installs the real installers
# (service_tests.cmake).
set(linux_only_tests test_floating_window_x11 test_crash_safety test_secrets_posix test_private_files_posix
    test_storage_posix test_host_process_posix test_process_arguments test_answer_share_posix
    test_global_shortcut_posix test_update_road)

# Windows finds DLLs on PATH (Wine's WINEPATH); Qt its plugins on QT_PLUGIN_PATH, since the
# SDK's built-in prefix is a folder of the machine that built it. Wine keeps the QT_ variables
# of Linux to itself and hands a program WINEQT_… as QT_…. A program without a console of its
# own logs to the debugger unless QT_FORCE_STDERR_LOGGING says otherwise.
# Poppler reads its character maps from share\poppler beside its own DLL (a final bin
# dropped), as in the Windows folder; the SDK has none, so the tests load a copy of the DLL
# from a folder of this build that has them, ahead of the SDK's.
file(GLOB poppler_library "${windows_sdk}/bin/libpoppler-[0-9]*.dll")
file(COPY ${poppler_library} DESTINATION "${CMAKE_BINARY_DIR}/poppler/bin")
file(COPY "${poppler_data}/" DESTINATION "${CMAKE_BINARY_DIR}/poppler/share/poppler")
set(wine_dll_path "${CMAKE_BINARY_DIR}/poppler/bin" "${windows_sdk}/bin" "${CMAKE_BINARY_DIR}/app"
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
list(TRANSFORM wine_dll_path PREPEND "Z:")
list(JOIN wine_dll_path "\\;" wine_path)
set(wine_environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" "PALMCRAFT_WINE64=${PALMCRAFT_WINE64}"
    "WINEPATH=${wine_path}" "WINEQT_PLUGIN_PATH=Z:${windows_sdk}/plugins")

# The prefix is made once, with Wine's null graphics driver; a Wine session reads that choice
# when it starts, so the setup ends what an interrupted run left of one and waits for its own
# to end. The last test ends the session, so no Wine process outlives the run.
add_test(NAME wine_prefix
    COMMAND "${CMAKE_COMMAND}" -E env ${wine_environment} --unset=DISPLAY --unset=WAYLAND_DISPLAY WINEDEBUG=-all
            sh -c "\"$1\" -k 2>/dev/null; \"$0\" reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f >/dev/null && \"$1\" -w"
            "${PALMCRAFT_WINE64}" "${PALMCRAFT_WINESERVER}")
set_tests_properties(wine_prefix PROPERTIES TIMEOUT 300 FIXTURES_SETUP wine_prefix)
add_test(NAME wine_session_end
    COMMAND "${CMAKE_COMMAND}" -E env ${wine_environment} sh -c "\"$0\" -k 2>/dev/null; true"
            "${PALMCRAFT_WINESERVER}")
set_tests_properties(wine_session_end PROPERTIES FIXTURES_CLEANUP wine_prefix)

# Qt's Chinese translations where the app looks for them beside a program.
foreach(catalogue IN ITEMS qt qtbase qtmultimedia)
    file(COPY "/usr/share/qt6/translations/${catalogue}_zh_CN.qm" DESTINATION "${CMAKE_CURRENT_BINARY_DIR}/translations")
endforeach()

# Not yet under Wine (README, "Windows"): devices plugged into and out of the sound server with
# pactl, a Linux program that a Windows test does not run (native_voice_hardware); the review
# view's test, which at times stops under Wine 8 without failing, at a different case each time,
# since the plan of the week and the streak came (review), its cause not yet found.
set(not_yet_under_wine test_native_voice_hardware test_review)

# On the offscreen platform Qt reads fonts from one folder, not from Windows: the one that
# holds a Chinese font, as every Chinese Windows has, so text is drawn and PDFs carry it.
set(chinese_fonts /usr/share/fonts/truetype/wqy)

set(not_under_wine ${linux_only_tests} ${not_yet_under_wine})
foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    file(READ "${source}" text)
    if(name IN_LIST linux_only_tests OR name IN_LIST not_yet_under_wine OR source MATCHES "/service/"
       OR text MATCHES "#include \"tests/support/(${linux_support_pattern})\\.h\"")
        list(APPEND not_under_wine ${name})
        continue()
    endif()
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE testsupport)
    if(test_programs)
        add_dependencies(${name} ${test_programs})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(text MATCHES "#include \"tests/support/local_service\\.h\"")
        list(APPEND service_tests ${name})
    endif()
    if(text MATCHES "#include \"tests/support/private_pulse\\.h\"")
        list(APPEND sound_tests ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${wine_environment};WINEQT_QPA_PLATFORM=offscreen;WINEQT_FORCE_STDERR_LOGGING=1;WINEQT_QPA_FONTDIR=Z:${chinese_fonts}"
        FIXTURES_REQUIRED wine_prefix
        TIMEOUT 300)
endforeach()
# It starts the program itself.
add_dependencies(test_host_process palmcraft)

include(windows/service_tests.cmake)

# A test of sound has a PulseAudio server of its own, with the devices the Linux tests have. A
# Windows program under Wine cannot start and end a Linux server, so its fixture does, outside
# Wine, in a short folder of its own (a socket's path is short); winepulse finds it through
# PULSE_SERVER, which Wine passes on from the test's environment. Without pulseaudio they
# skip their cases of sound.
find_program(PALMCRAFT_PULSEAUDIO pulseaudio)
if(NOT PALMCRAFT_PULSEAUDIO)
    set(sound_tests)
endif()
foreach(name IN LISTS sound_tests)
    string(MD5 folder "${CMAKE_BINARY_DIR}/${name}")
    string(SUBSTRING "${folder}" 0 12 folder)
    set(folder "/tmp/palmcraft-pulse-${folder}")
    add_test(NAME ${name}_pulse
        COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/windows/pulse_server" start "${folder}"
                "${CMAKE_CURRENT_SOURCE_DIR}/support/private_pulse.pa")
    add_test(NAME ${name}_pulse_end
        COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/windows/pulse_server" stop "${folder}")
    set_tests_properties(${name}_pulse PROPERTIES FIXTURES_SETUP ${name}_pulse TIMEOUT 60)
    set_tests_properties(${name}_pulse_end PROPERTIES FIXTURES_CLEANUP ${name}_pulse TIMEOUT 60)
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${name}_pulse)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "PULSE_SERVER=unix:${folder}/pulse/native")
endforeach()

# The real program on a real display: a private X server, Wine's X11 driver, a prefix of its own.
find_program(PALMCRAFT_XVFB_RUN xvfb-run)
find_program(PALMCRAFT_XWININFO xwininfo)
if(PALMCRAFT_XVFB_RUN AND PALMCRAFT_XWININFO)
    add_test(NAME test_host_shows_its_window
        COMMAND "${PALMCRAFT_XVFB_RUN}" -a -s "-screen 0 1400x950x24"
                sh "${CMAKE_CURRENT_SOURCE_DIR}/windows/host_shows_its_window" $<TARGET_FILE:palmcraft>
                "${CMAKE_BINARY_DIR}/wine-prefix-x11")
    set_tests_properties(test_host_shows_its_window PROPERTIES
        ENVIRONMENT "PALMCRAFT_WINE64=${PALMCRAFT_WINE64};WINEPATH=${wine_path};WINEQT_PLUGIN_PATH=Z:${windows_sdk}/plugins"
        TIMEOUT 300)
endif()

# The installer on a fresh account: the setup packs it and makes the prefix anew, with Wine's
# null graphics driver, as the installed program runs on Qt's Windows platform.
if(TARGET windows_installer)
    add_executable(test_installer windows/test_installer.cpp)
    target_link_libraries(test_installer PRIVATE testsupport)
    string(REPLACE "wine-prefix" "wine-prefix-installer" installer_environment "${wine_environment}")
    add_test(NAME installer_prefix
        COMMAND "${CMAKE_COMMAND}" -E env ${installer_environment} --unset=DISPLAY --unset=WAYLAND_DISPLAY WINEDEBUG=-all
                sh -c "\"$2\" --build \"$3\" --target windows_installer || exit 1; \"$1\" -k 2>/dev/null; rm -rf \"$WINEPREFIX\" && \"$0\" reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f >/dev/null && \"$1\" -w"
                "${PALMCRAFT_WINE64}" "${PALMCRAFT_WINESERVER}" "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}")
    # It packs the installer, as the update road's setup does: one at a time.
    set_tests_properties(installer_prefix PROPERTIES TIMEOUT 600 FIXTURES_SETUP installer_prefix
        RESOURCE_LOCK windows-installer)
    add_test(NAME test_installer COMMAND test_installer)
    set_tests_properties(test_installer PROPERTIES
        ENVIRONMENT "${installer_environment};WINEQT_FORCE_STDERR_LOGGING=1;WINEQT_QPA_FONTDIR=Z:${chinese_fonts}"
        FIXTURES_REQUIRED installer_prefix
        TIMEOUT 600)
    add_test(NAME installer_session_end
        COMMAND "${CMAKE_COMMAND}" -E env ${installer_environment} sh -c "\"$0\" -k 2>/dev/null; true"
                "${PALMCRAFT_WINESERVER}")
    set_tests_properties(installer_session_end PROPERTIES FIXTURES_CLEANUP installer_prefix)
endif()

# The update tests sign manifests with keys of their own; the tool test with the build's key.
target_link_libraries(test_update_protocol PRIVATE PkgConfig::SODIUM)
target_compile_definitions(test_manifest_tool PRIVATE
    PALMCRAFT_UPDATE_SIGNING_KEY="${PALMCRAFT_UPDATE_SIGNING_KEY}")

list(REMOVE_DUPLICATES not_under_wine)
list(SORT not_under_wine)
list(JOIN not_under_wine " " not_under_wine)
message(STATUS "Tests not run under Wine: ${not_under_wine}")
