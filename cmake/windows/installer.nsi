; The installer of 揉按学堂: per user, without administrator rights, into the one folder the
; update road knows (LOCALAPPDATA\Programs\PalmCraft), so the user picks no folder. It makes a
; Start-menu entry and an uninstaller registered for the current user; /S installs silently,
; as the updater runs it. The uninstaller removes exactly the files this version installed
; and leaves the learner's data (APPDATA\cn.norvale\palmcraft) and the update folder.
;
; Given by cmake/WindowsInstaller.cmake: VERSION, SOURCE (the runnable Windows folder),
; FILES (the uninstaller's list of that folder's files), ICON and OUTFILE.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
; A file that cannot be replaced fails the installation, silent ones too, rather than leaving
; the old one in a newer version.
AllowSkipFiles off
SetCompressor /SOLID lzma

!define NAME "揉按学堂"
!define PUBLISHER "Norvale"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PalmCraft"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\PalmCraft"
BrandingText "${NAME} ${VERSION}"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\palmcraft.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "GNU GPL 3.0 或更高版本"

; The app's processes hold these mutexes; the files they have loaded can be neither replaced
; nor removed, so neither the installer nor the uninstaller begins while one runs. Silent
; runs end with exit code 2.
!macro REFUSE_IF_HELD MUTEX DOING
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${MUTEX}") p .r0'
    ${If} $0 != 0
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_ICONSTOP "${NAME}正在运行，请先关闭后再${DOING}。" /SD IDOK
        Abort
    ${EndIf}
!macroend
!macro REFUSE_WHILE_RUNNING DOING
    !insertmacro REFUSE_IF_HELD PalmCraftRunning ${DOING}
    !insertmacro REFUSE_IF_HELD PalmCraftMicrophoneSetup ${DOING}
!macroend

Function .onInit
    !insertmacro REFUSE_WHILE_RUNNING "安装"
FunctionEnd

Function un.onInit
    !insertmacro REFUSE_WHILE_RUNNING "卸载"
FunctionEnd

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${SOURCE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\palmcraft.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\palmcraft.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
