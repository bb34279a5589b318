; Included by Kestrix.nsi: what KestrixSetup.exe (installer/helper) decides for the
; installer and the uninstaller. The helper is packed into both and run from the
; plug-ins folder; its exit code is the answer.
;   KxCheckUpdateServerOption   .onInit: refuses a /UURL= that is not an http(s) URL
;   KxDecideUpdateServer        .onInit: $UpdateUrl = the default server's base when the
;                               installation will use it, else "" (another server's URL
;                               may be longer than an NSIS variable holds)
;   KxWriteUpdateServer         stores /UURL=, the value already there, or the default
;   KxWaitForRunningCopy        before any file is replaced or removed (also un.); a helper
;                               that cannot be started is told from a copy that still runs
;   un.KxHasCustomDefinitions   $0 = 1 when definitions.xml may hold the user's own

!include LogicLib.nsh

; Seconds a running copy is given to end after it was asked to.
!define KX_RUNNING_COPY_WAIT 30

!macro KX_EXTRACT_SETUP_HELPER
  InitPluginsDir
  IfFileExists "$PLUGINSDIR\KestrixSetup.exe" +2
    File "/oname=$PLUGINSDIR\KestrixSetup.exe" "${SETUP_HELPER}"
!macroend

; Runs the helper with ARGS and sets $0 to its exit code, or to "not run" when it could
; not be started (ExecWait leaves its variable undefined then, so the exit code alone
; would be read as an answer). A start that fails is tried twice more, a second apart.
!macro KX_RUN_SETUP_HELPER ARGS
  !insertmacro KX_EXTRACT_SETUP_HELPER
  Push $9
  StrCpy $9 0
  ${Do}
    ClearErrors
    ExecWait '"$PLUGINSDIR\KestrixSetup.exe" ${ARGS}' $0
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    StrCpy $0 "not run"
    IntOp $9 $9 + 1
    ${If} $9 >= 3
      ${Break}
    ${EndIf}
    Sleep 1000
  ${Loop}
  Pop $9
!macroend

; The helper reads /UURL= from the whole command line: NSIS variables hold at most
; 1024 characters, so the line goes over in the environment, by pointer.
!macro KX_HAND_OVER_COMMAND_LINE
  System::Call 'kernel32::GetCommandLineW() p .r1'
  System::Call 'kernel32::SetEnvironmentVariableW(w "KX_SETUP_COMMAND_LINE", p r1) i'
!macroend

Function KxCheckUpdateServerOption
  !insertmacro KX_HAND_OVER_COMMAND_LINE
  !insertmacro KX_RUN_SETUP_HELPER "check-update-server"
  ${If} $0 == "not run"
    MessageBox MB_ICONSTOP "Setup could not start its helper program in $PLUGINSDIR.$\r$\nNothing was installed." /SD IDOK
    SetErrorLevel 2
    Quit
  ${ElseIf} $0 != 0
    MessageBox MB_ICONSTOP "The update server given with /UURL= must be a web address starting with http:// or https://.$\r$\nNothing was installed." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Var UpdateUrl

Function KxDecideUpdateServer
  !insertmacro KX_HAND_OVER_COMMAND_LINE
  !insertmacro KX_RUN_SETUP_HELPER 'uses-default-update-server "${DEFAULT_UURL}"'
  StrCpy $UpdateUrl ""
  ${If} $0 == 0
    StrCpy $UpdateUrl "${DEFAULT_UURL}"
    StrCpy $1 $UpdateUrl 1 -1
    ${If} $1 != "/"
      StrCpy $UpdateUrl "$UpdateUrl/"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function KxWriteUpdateServer
  !insertmacro KX_HAND_OVER_COMMAND_LINE
  SetDetailsPrint none
  !insertmacro KX_RUN_SETUP_HELPER 'write-update-server "${DEFAULT_UURL}"'
  SetDetailsPrint both
  ${If} $0 != 0
    DetailPrint "The update server could not be stored."
    SetErrors
  ${EndIf}
FunctionEnd

; After KX_Unloader has asked a running copy to end: waits for its process, since
; its program and the engine it loaded cannot be replaced under it. If it does not
; end, the user may end it and retry; otherwise (and silently) nothing is changed
; and the setup ends with exit code 3. A helper that never ran ends it with 2.
!macro KX_WAIT_FOR_RUNNING_COPY un
Function ${un}KxWaitForRunningCopy
  retry:
  DetailPrint "Waiting for ${PRODUCT} to end..."
  SetDetailsPrint none
  !insertmacro KX_RUN_SETUP_HELPER 'wait-for-programs "$INSTDIR" ${KX_RUNNING_COPY_WAIT}'
  SetDetailsPrint both
  ; Not the same as a copy that still runs: nothing is known of one.
  ${If} $0 == "not run"
    MessageBox MB_ICONSTOP "Setup could not start its helper program in $PLUGINSDIR.$\r$\nNothing was changed." /SD IDOK
    SetErrorLevel 2
    Abort "Setup could not start its helper program: nothing was changed."
  ${EndIf}
  ${If} $0 != 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is still running in $INSTDIR and its files cannot be changed.$\r$\nEnd it (right-click its tray icon, Exit) and choose Retry, or choose Cancel to leave everything as it is." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 3
    Abort "${PRODUCT} is still running: nothing was changed."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro KX_WAIT_FOR_RUNNING_COPY ""
!insertmacro KX_WAIT_FOR_RUNNING_COPY "un."

; Read as the program reads it; a file that does not parse may hold anything, so it
; counts as holding them (the uninstaller then keeps it unless the user says).
Function un.KxHasCustomDefinitions
  SetDetailsPrint none
  !insertmacro KX_RUN_SETUP_HELPER 'custom-definitions "$INSTDIR\definitions.xml"'
  SetDetailsPrint both
  ${If} $0 != 0
    StrCpy $0 1
  ${EndIf}
FunctionEnd
