; Who may write what in the installation (KX_Access plug-in). The folder and every
; program file in it stay writable by administrators only: Kestrix.exe starts at every
; logon and loads resource.dll and engines\*.dll from here. Users may read and write
; the contents of the two data files and of their companions "<name>.saving", through
; which the program rewrites them in place (it cannot make files in the folder). See
; docs/platform.md, "Data files for standard users".

!define KX_DATA_FILES "config.xml|definitions.xml|config.xml.saving|definitions.xml.saving"

; Before the files are placed: they take the folder's rights as they come.
Function KxProtectInstallFolder
  KX_Access::protectFolder "$INSTDIR"
  Pop $0
  ${If} $0 != "ok"
    MessageBox MB_ICONSTOP "The access rights of $INSTDIR could not be set ($0)." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

; $1 = one data file name; sets $0 to the plug-in's answer.
!macro _KxEachDataFile FUNC
  Push $2
  Push $3
  StrCpy $2 "${KX_DATA_FILES}|"
  ${Do}
    ${IfThen} $2 == "" ${|} ${Break} ${|}
    StrCpy $3 0
    ${Do}
      StrCpy $1 $2 1 $3
      ${IfThen} $1 == "|" ${|} ${Break} ${|}
      IntOp $3 $3 + 1
    ${Loop}
    StrCpy $1 $2 $3
    IntOp $3 $3 + 1
    StrCpy $2 $2 "" $3
    Call ${FUNC}
  ${Loop}
  Pop $3
  Pop $2
!macroend

Function KxAllowOne
  ; A companion is made empty once; one that holds an interrupted save keeps it.
  ${IfNot} ${FileExists} "$INSTDIR\$1"
    FileOpen $0 "$INSTDIR\$1" w
    FileClose $0
  ${EndIf}
  KX_Access::allowUsersToWrite "$INSTDIR\$1"
  Pop $0
  ${If} $0 != "ok"
    DetailPrint "Users cannot save $INSTDIR\$1 ($0)."
  ${EndIf}
FunctionEnd

; After the data files are placed; an upgrade sets the same rights again.
Function KxAllowUsersToWriteData
  !insertmacro _KxEachDataFile KxAllowOne
FunctionEnd

; The uninstaller: the companions go; a definitions file kept for the user loses the
; right given to users; a folder left behind takes its rights from above again.
Function un.KxRemoveDataAccess
  Delete "$INSTDIR\config.xml.saving"
  Delete "$INSTDIR\definitions.xml.saving"
  ${If} ${FileExists} "$INSTDIR\definitions.xml"
    KX_Access::forgetUsers "$INSTDIR\definitions.xml"
    Pop $0
  ${EndIf}
FunctionEnd

Function un.KxReleaseFolder
  ${If} ${FileExists} "$INSTDIR\*.*"
    KX_Access::inheritFolder "$INSTDIR"
    Pop $0
  ${EndIf}
FunctionEnd
