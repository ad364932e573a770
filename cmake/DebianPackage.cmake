# The Debian package of the learner's program: `cmake --build build --target package` writes
# palmcraft_<version>_amd64.deb into the build folder. It holds what `cmake --install` lays out
# (the program, its private app library, the desktop entry, the logo and the manual page) and
# no local teaching service: learners sign in to the cloud; the service is a developer's and
# the tests' peer.

set(PALMCRAFT_PACKAGE_MAINTAINER "PalmCraft maintainers <palmcraft@norvale.cn>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palmcraft)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PALMCRAFT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian's form: an English synopsis, then the long text, here in English and in Chinese.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "study assistant for learners of tuina (Chinese massage)")
set(CPACK_PACKAGE_DESCRIPTION "揉按学堂 (PalmCraft) teaches tuina, Chinese therapeutic massage, from two
textbooks: it answers questions as lessons with a review question and the
textbook passages behind every statement, or as quick answers, takes
questions by voice, reads answers aloud, and keeps the learning history.
A floating assistant stays on top of the desktop for hold-to-talk
questions. Learners sign in with an account of the cloud teaching service.

揉按学堂是推拿学习者的桌面学习助手：依据《推拿学》《推拿手法学》
两部教材讲解，附复习题和每一论点的教材原文，也可快问快答；
支持语音提问和朗读回答，保存学习记录，悬浮球可随时按住提问。
使用时以云端教学服务的账号登录。")

# Libraries through dpkg-shlibdeps; what the program loads by name is listed by hand: Qt's
# Chinese catalogues, the interface and PDF fonts (Noto Sans CJK, WenQuanYi Micro Hei),
# and the fallbacks for emoji and rare ideographs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-noto-cjk, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-color-emoji, fonts-hanazono, poppler-data, pulseaudio | pipewire-pulse")
set(CPACK_STRIP_FILES ON)
# Debian's modes, whatever the umask of the machine that builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The documents Debian keeps with a program: its copyright, a changelog entry of this version
# and the manual page, compressed as Debian compresses them (no name, no time: the same bytes
# from the same text).
include(GNUInstallDirs)
find_program(PALMCRAFT_GZIP gzip REQUIRED)
function(install_compressed source name destination)
    set(text "${CMAKE_BINARY_DIR}/debian/${name}")
    configure_file("${source}" "${text}" @ONLY)
    execute_process(COMMAND "${PALMCRAFT_GZIP}" -9nc "${text}" OUTPUT_FILE "${text}.gz" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${text}")
    endif()
    install(FILES "${text}.gz" DESTINATION "${destination}")
endfunction()
string(TIMESTAMP package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install_compressed("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" changelog "${CMAKE_INSTALL_DOCDIR}")
install_compressed("${PROJECT_SOURCE_DIR}/host/palmcraft.1" palmcraft.1 "${CMAKE_INSTALL_MANDIR}/man1")

include(CPack)
