; The installer of Kavrin for 64-bit Windows. It installs for the current user, without
; administrator rights, into a folder that user can write: the program creates Prenosi
; beside its executable and keeps Book.db in the folder it is started in, which the
; shortcuts make the installation folder. Uninstalling removes the installed files by name
; and never the user's Book.db or Prenosi.
;
; makensis -INPUTCHARSET UTF8 -DBUILD=<build folder> -DOUTFILE=<setup.exe> Kavrin.nsi
; where the build folder holds product.nsh (from CMake) and installer-files.nsh (the file
; list, from scripts/build-windows.sh).

Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${BUILD}/product.nsh"
!include "${BUILD}/installer-files.nsh"
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrin"

Name "Kavrin ${PRODUCT_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kavrin"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_PUBLISHER}"

VIProductVersion "${PRODUCT_VERSION_QUAD}"
VIAddVersionKey /LANG=1060 "ProductName" "Kavrin"
VIAddVersionKey /LANG=1060 "CompanyName" "${PRODUCT_PUBLISHER}"
VIAddVersionKey /LANG=1060 "FileDescription" "Namestitev programa Kavrin"
VIAddVersionKey /LANG=1060 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1060 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1060 "LegalCopyright" "© ${PRODUCT_PUBLISHER}"

!define MUI_ICON "${PRODUCT_ICON}"
!define MUI_UNICON "${PRODUCT_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartKavrin

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Slovenian"

; Started as the shortcuts start it: in the installation folder, where its Book.db lives.
Function StartKavrin
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\Kavrin.exe"'
FunctionEnd

Section
    SetShellVarContext current
    ; An earlier version's TLS plugin, which cannot resume a session: Qt would load it beside
    ; OpenSSL's, and the uninstaller, which removes only this version's files, would leave it.
    Delete "$INSTDIR\tls\qschannelbackend.dll"
    !insertmacro KavrinInstallFiles
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; A shortcut's start folder is the output folder at the time it is made.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Kavrin.lnk" "$INSTDIR\Kavrin.exe" "" "$INSTDIR\Kavrin.exe" 0 \
        SW_SHOWNORMAL "" "${PRODUCT_DESCRIPTION}"
    CreateShortcut "$DESKTOP\Kavrin.lnk" "$INSTDIR\Kavrin.exe" "" "$INSTDIR\Kavrin.exe" 0 \
        SW_SHOWNORMAL "" "${PRODUCT_DESCRIPTION}"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kavrin"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT_PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kavrin.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !insertmacro KavrinRemoveFiles
    Delete "$INSTDIR\Uninstall.exe"
    ; Removed only when empty: the user's Book.db and Prenosi keep the folder otherwise.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Kavrin.lnk"
    Delete "$DESKTOP\Kavrin.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
