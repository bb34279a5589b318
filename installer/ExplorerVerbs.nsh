; Included by Kestrix.nsi: "Scan with Kestrix" in Explorer's menu of a file, a folder
; and a drive. Each starts Kestrix.exe with -file or -dir (a drive's root is a folder)
; and the path in double quotes, which no Windows name can hold; a running copy takes
; the start over. Explorer starts the command once per selected item.
;   KxRegisterExplorerVerbs, un.KxRemoveExplorerVerbs (64-bit registry view)

!define KX_VERB "KestrixScan"

!macro KX_REGISTER_VERB class switch
  WriteRegStr HKLM "Software\Classes\${class}\shell\${KX_VERB}" "" "Scan with ${PRODUCT}"
  WriteRegStr HKLM "Software\Classes\${class}\shell\${KX_VERB}" "Icon" '"$INSTDIR\Kestrix.exe",0'
  WriteRegStr HKLM "Software\Classes\${class}\shell\${KX_VERB}\command" "" '"$INSTDIR\Kestrix.exe" ${switch} "%1"'
!macroend

Function KxRegisterExplorerVerbs
  !insertmacro KX_REGISTER_VERB "*" "-file"
  !insertmacro KX_REGISTER_VERB "Directory" "-dir"
  !insertmacro KX_REGISTER_VERB "Drive" "-dir"
FunctionEnd

Function un.KxRemoveExplorerVerbs
  DeleteRegKey HKLM "Software\Classes\*\shell\${KX_VERB}"
  DeleteRegKey HKLM "Software\Classes\Directory\shell\${KX_VERB}"
  DeleteRegKey HKLM "Software\Classes\Drive\shell\${KX_VERB}"
FunctionEnd
