; The running mark of a Kavrin that runs from $INSTDIR (src/core/platform/RunningMark.cpp):
; a mutex named "Global\Kavrin-" and the folder's key, which is ntdll's hash, ignoring
; letter case, of the folder's long path in eight hex digits (FolderKey.cpp). Sets $0 to 1
; when it is there and leaves $0 alone otherwise; uses $1 to $7.
!macro KavrinRunningMarkCheck
    System::Call 'kernel32::GetLongPathNameW(w "$INSTDIR", w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
    ${If} $2 <> 0
    ${AndIf} $2 < ${NSIS_MAX_STRLEN}
        StrCpy $3 $1 1 -1
        ${If} $3 == "\"
            StrCpy $1 $1 -1
        ${EndIf}
        System::Call '*(&w${NSIS_MAX_STRLEN} r1) p .r3'
        System::Alloc 16
        Pop $4
        System::Call 'ntdll::RtlInitUnicodeString(p r4, p r3)'
        System::Call 'ntdll::RtlHashUnicodeString(p r4, i 1, i 1, *i .r5) i .r6'
        System::Free $4
        System::Free $3
        ${If} $6 = 0
            IntFmt $5 "%08x" $5
            ; SYNCHRONIZE access. The mark of a copy that another user runs cannot be
            ; opened, but is there all the same.
            System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\Kavrin-$5") p .r6 ?e'
            Pop $7
            ${If} $6 P<> 0
                System::Call 'kernel32::CloseHandle(p r6)'
                StrCpy $0 1
            ${ElseIf} $7 = 5
                StrCpy $0 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend
