# The runnable Windows folder: `cmake --install build-windows --prefix dist/windows` lays out the
# program, the app library, the tool and the updater (the test stand-in, tests/programs/road_updater,
# until the real one is built here) with every DLL they load, Qt's plugins and Chinese
# translations, Poppler's character maps, and a qt.conf that keeps Qt from looking at the build
# machine's SDK paths.

get_filename_component(windows_sdk "${Qt6_DIR}/../../.." ABSOLUTE)
set(gcc_runtime_dirs /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

install(TARGETS palmcraft app voice_native palmcraft-tool road_updater
    RUNTIME DESTINATION .
    ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
# Beside app.dll, which loads them and voice_native.dll on first use.
install(TARGETS book_pdf answer_print LIBRARY DESTINATION .)

set(qt_plugins
    platforms/qwindows.dll platforms/qoffscreen.dll
    tls/qschannelbackend.dll tls/qcertonlybackend.dll
    multimedia/windowsmediaplugin.dll
    imageformats/qsvg.dll imageformats/qico.dll imageformats/qjpeg.dll imageformats/qgif.dll
    iconengines/qsvgicon.dll
    styles/qwindowsvistastyle.dll)
set(installed_plugins)
foreach(plugin IN LISTS qt_plugins)
    get_filename_component(folder "${plugin}" DIRECTORY)
    install(FILES "${windows_sdk}/plugins/${plugin}" DESTINATION "${folder}")
    list(APPEND installed_plugins "${windows_sdk}/plugins/${plugin}")
endforeach()

# "qt" gathers the module catalogues it names; each must be there beside it.
foreach(catalogue IN ITEMS qt qtbase qtmultimedia)
    install(FILES "/usr/share/qt6/translations/${catalogue}_zh_CN.qm" DESTINATION translations)
endforeach()

install(FILES "${CMAKE_CURRENT_LIST_DIR}/windows/qt.conf" DESTINATION .)

# Poppler takes its data folder from its own DLL's: share\poppler beside it. Without these
# maps a page whose CJK font is not embedded has no text to search. Their notices go with them.
install(DIRECTORY "${poppler_data}/" DESTINATION share/poppler)
install(FILES /usr/share/doc/poppler-data/copyright DESTINATION share/poppler)

# Every DLL the programs, the library and the plugins load, from the SDK and GCC's runtime.
install(CODE "
    set(programs \"$<TARGET_FILE:palmcraft>\" \"$<TARGET_FILE:palmcraft-tool>\" \"$<TARGET_FILE:road_updater>\")
    set(libraries \"$<TARGET_FILE:app>;$<TARGET_FILE:voice_native>\")
    set(modules \"${installed_plugins};$<TARGET_FILE:book_pdf>;$<TARGET_FILE:answer_print>\")
    set(folders \"${windows_sdk}/bin;${gcc_runtime_dirs}\")
")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/windows/install_dlls.cmake")
