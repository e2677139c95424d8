; The installer of Kavrin for 64-bit Windows. It installs for the current user, without
; administrator rights, into a folder that user can write: the program creates Prenosi
; beside its executable and keeps Book.db in the folder it is started in, which the
; shortcuts make the installation folder. Uninstalling removes the installed files by name
; and never the user's Book.db or Prenosi.
;
; Neither setup nor uninstall changes a folder whose program runs: they ask the user to
; close Kavrin and try again, and in silent mode (/S) end with exit code 2, having changed
; nothing. An upgrade first removes the older version through its own uninstaller, which
; knows that version's files, so that the folder never holds files of two versions. The
; uninstaller removes itself, its shortcuts and its entry only after the program's files.
;
; makensis -INPUTCHARSET UTF8 -DBUILD=<build folder> -DOUTFILE=<setup.exe> [-DSIGN=<command>] Kavrin.nsi
; where the build folder holds product.nsh (from CMake) and installer-files.nsh (the file
; list, from scripts/build-windows.sh); SIGN, given a file, signs it in place, the setup
; and the uninstaller it carries.

Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "${BUILD}/product.nsh"
!include "${BUILD}/installer-files.nsh"
!include LogicLib.nsh
!include MUI2.nsh
!include "RunningMark.nsh"

!ifdef SIGN
    !finalize `${SIGN} "%1"` = 0
    !uninstfinalize `${SIGN} "%1"` = 0
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrin"
; Exit code of a setup or uninstall that changed nothing because the program runs.
!define EXIT_IN_USE 2

Name "Kavrin ${PRODUCT_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kavrin"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_PUBLISHER}"
; A file that cannot be written stops the installation: skipping it would leave a file of
; the older version among the new ones.
AllowSkipFiles off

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
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveDirectory
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Slovenian"

LangString KavrinInUse ${LANG_SLOVENIAN} "Kavrin v mapi »$INSTDIR« je odprt ali pa njegove datoteke uporablja drug program.$\r$\n$\r$\nZaprite Kavrin in poskusite znova."
LangString OlderNotRemoved ${LANG_SLOVENIAN} "Prejšnje različice programa Kavrin v mapi »$INSTDIR« ni bilo mogoče v celoti odstraniti, zato nova ni nameščena.$\r$\n$\r$\nZaprite Kavrin in poskusite znova."
LangString FilesNotRemoved ${LANG_SLOVENIAN} "Nekaterih datotek programa Kavrin v mapi »$INSTDIR« ni bilo mogoče odstraniti.$\r$\n$\r$\nZaprite Kavrin in odstranitev poženite znova."

; Sets $0 to 1 when a file of the installation is held open: the running program holds
; its executable and DLLs, and Windows lets no one write them meanwhile.
!macro KavrinCheckFileFree FILE
    ${If} ${FileExists} "$INSTDIR\${FILE}"
        ClearErrors
        FileOpen $1 "$INSTDIR\${FILE}" a
        ${If} ${Errors}
            StrCpy $0 1
        ${Else}
            FileClose $1
        ${EndIf}
    ${EndIf}
!macroend

!macro KavrinRemoveFile FILE
    Delete "$INSTDIR\${FILE}"
!macroend

!macro KavrinRemoveFolder FOLDER
    RMDir "$INSTDIR\${FOLDER}"
!macroend

; The functions shared by setup and uninstall, which NSIS wants named apart.
!macro KavrinFunctions UN
    ; Sets $0 to 1 when Kavrin runs from $INSTDIR: its running mark is there, or one of
    ; its files is held open, as an older version without the mark holds them.
    Function ${UN}KavrinRuns
        StrCpy $0 0
        !insertmacro KavrinRunningMarkCheck
        !insertmacro KavrinEachInstalledFile KavrinCheckFileFree
    FunctionEnd

    ; Asks the user to close Kavrin for as long as it runs from $INSTDIR; $0 is 1 when
    ; the user gave up, or in silent mode, where there is no one to ask.
    Function ${UN}KavrinMustNotRun
        again:
        Call ${UN}KavrinRuns
        ${If} $0 = 1
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(KavrinInUse)" /SD IDCANCEL IDRETRY again
        ${EndIf}
    FunctionEnd
!macroend
!insertmacro KavrinFunctions ""
!insertmacro KavrinFunctions "un."

Function LeaveDirectory
    Call KavrinMustNotRun
    ${If} $0 = 1
        Abort
    ${EndIf}
FunctionEnd

; Started as the shortcuts start it: in the installation folder, where its Book.db lives.
Function StartKavrin
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\Kavrin.exe"'
FunctionEnd

Section
    SetShellVarContext current
    Call KavrinMustNotRun
    ${If} $0 = 1
        SetErrorLevel ${EXIT_IN_USE}
        Abort "$(KavrinInUse)"
    ${EndIf}

    ; An older version installed here goes first, by its own uninstaller and its own list
    ; of files; it keeps the user's Book.db and Prenosi. Only an installation that the entry
    ; in "Apps and features" names: an Uninstall.exe of some other program is never run.
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 == $INSTDIR
    ${AndIf} ${FileExists} "$INSTDIR\Uninstall.exe"
        ClearErrors
        ExecWait '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR' $2
        ${If} ${Errors}
        ${OrIf} $2 <> 0
            MessageBox MB_OK|MB_ICONSTOP "$(OlderNotRemoved)" /SD IDOK
            SetErrorLevel ${EXIT_IN_USE}
            Abort "$(OlderNotRemoved)"
        ${EndIf}
        ; Run in place, the uninstaller could not remove itself.
        Delete "$INSTDIR\Uninstall.exe"
    ${EndIf}

    ; An earlier version's TLS plugin, which cannot resume a session: Qt would load it beside
    ; OpenSSL's. Its own uninstaller removed it above; one whose entry was gone did not.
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

Function un.onInit
    Call un.KavrinMustNotRun
    ${If} $0 = 1
        SetErrorLevel ${EXIT_IN_USE}
        Quit
    ${EndIf}
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ClearErrors
    !insertmacro KavrinEachInstalledFile KavrinRemoveFile
    ${If} ${Errors}
        ; What could not be removed stays removable: the uninstaller, its shortcuts and
        ; its entry stay with it.
        MessageBox MB_OK|MB_ICONSTOP "$(FilesNotRemoved)" /SD IDOK
        SetErrorLevel ${EXIT_IN_USE}
        Abort "$(FilesNotRemoved)"
    ${EndIf}
    !insertmacro KavrinEachInstalledFolder KavrinRemoveFolder
    Delete "$INSTDIR\Uninstall.exe"
    ; Removed only when empty: the user's Book.db and Prenosi keep the folder otherwise.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Kavrin.lnk"
    Delete "$DESKTOP\Kavrin.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
