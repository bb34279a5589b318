; The key an installation verifies its update documents with: the registry value
; "ukey" (REG_SZ) beside "uurl", 64-bit view.
;   /UKEY=value   the text "publish-definitions.py new-key" prints (up to the next
;                 blank, or in quotes)
; Without /UKEY= an upgrade keeps the key it had; a new installation that uses the
; default update server gets DEFAULT_UKEY (the CMake setting KX_DEFAULT_UPDATE_KEY),
; when the build has one. A value not of the tool's form is refused (silently: exit
; code 2, nothing changed), since the program would then take no update at all.
;
; Included by Kestrix.nsi: call KxDecideUpdateKey in .onInit once $UpdateUrl is
; settled, KxWriteUpdateKey in the install section, and in the uninstaller remove
; the value with the others.

!ifndef DEFAULT_UKEY
  !define DEFAULT_UKEY ""
!endif
!define KX_UKEY_PREFIX "ecdsa-p256:"
!define KX_UKEY_LENGTH 99   ; the prefix and the 65-byte point in base64

Var UpdateKey
Var UpdateKeyGiven

; $UpdateKey = the value of /UKEY=, $UpdateKeyGiven = 1 when the option is there.
Function KxGetUpdateKeyOption
  StrCpy $UpdateKey ""
  StrCpy $UpdateKeyGiven 0
  ${GetParameters} $0
  StrLen $1 $0
  StrCpy $2 0
  ${DoWhile} $2 < $1
    StrCpy $3 $0 6 $2
    ${If} $3 == "/UKEY="          ; StrCmp ignores case
      StrCpy $UpdateKeyGiven 1
      IntOp $2 $2 + 6
      StrCpy $4 " "
      StrCpy $3 $0 1 $2
      ${If} $3 == '"'
        StrCpy $4 '"'
        IntOp $2 $2 + 1
      ${EndIf}
      StrCpy $5 $2
      ${DoWhile} $5 < $1
        StrCpy $3 $0 1 $5
        ${IfThen} $3 == $4 ${|} ${Break} ${|}
        IntOp $5 $5 + 1
      ${Loop}
      IntOp $5 $5 - $2
      StrCpy $UpdateKey $0 $5 $2
      Return
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
FunctionEnd

Function KxDecideUpdateKey
  Call KxGetUpdateKeyOption
  ${If} $UpdateKeyGiven == 1
    StrLen $0 $UpdateKey
    StrCpy $1 $UpdateKey 11
    ${If} $0 != ${KX_UKEY_LENGTH}
    ${OrIf} $1 != "${KX_UKEY_PREFIX}"
      MessageBox MB_ICONSTOP "The update key given with /UKEY= is not valid: give it exactly as the publisher of your update server printed it.$\r$\n$\r$\nSetup ends without changing anything." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Return
  ${EndIf}

  ClearErrors
  ReadRegStr $UpdateKey HKLM "${REG_KEY}" "ukey"
  ${IfNot} ${Errors}
    Return   ; an upgrade keeps its key
  ${EndIf}
  StrCpy $UpdateKey ""
  StrCpy $0 "${DEFAULT_UURL}"
  StrCpy $1 $0 1 -1
  ${If} $1 != "/"
    StrCpy $0 "$0/"
  ${EndIf}
  ${If} $UpdateUrl == $0
    StrCpy $UpdateKey "${DEFAULT_UKEY}"
  ${EndIf}
FunctionEnd

Function KxWriteUpdateKey
  ${If} $UpdateKey != ""
    WriteRegStr HKLM "${REG_KEY}" "ukey" "$UpdateKey"
  ${EndIf}
FunctionEnd
