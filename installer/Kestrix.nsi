; The Kestrix installer. Built by the project's build with Debian's makensis, which
; passes the version and the files as defines: VERSION, OUTFILE, KESTRIX_EXE,
; ENGINE_DLL, RESOURCE_DLL, ICOSWEEP_EXE, CREDITS, DATADIR (this folder: the starting
; definitions and settings), PLUGINDIR (KX_Unloader.dll), SETUP_HELPER (KestrixSetup.exe)
; and DEFAULT_UURL.
;
; Command line: /S (silent), /D=folder (last, unquoted), /UURL=url (the update server,
; an http:// or https:// URL), /UKEY=value (the key update documents are verified with,
; UpdateKey.nsh).

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!addplugindir /x86-unicode "${PLUGINDIR}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Kestrix"
!define REG_KEY "Software\Kestrix"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"

!include "DataAccess.nsh"
!include "${__FILEDIR__}/SetupHelper.nsh"
!include "${__FILEDIR__}/ExplorerVerbs.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT} developers"

!include "${__FILEDIR__}/UpdateKey.nsh"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Kestrix.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "-firsttime"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} ${VERSION} runs on 64-bit Windows only." /SD IDOK
    Abort
  ${EndIf}
  ; The program is 64-bit and reads the 64-bit view of the registry.
  SetRegView 64

  Call KxCheckUpdateServerOption
  Call KxDecideUpdateServer
  Call KxDecideUpdateKey
FunctionEnd

Section "Kestrix" SecMain
  SectionIn RO
  SetRegView 64

  ; A running copy (any released version) saves its settings and ends before its
  ; files are replaced.
  KX_Unloader::unloadKestrix
  Call KxWaitForRunningCopy

  SetOutPath "$INSTDIR"
  Call KxProtectInstallFolder
  SetOverwrite on
  File "/oname=Kestrix.exe" "${KESTRIX_EXE}"
  File "/oname=Credits.txt" "${CREDITS}"
  File "/oname=resource.dll" "${RESOURCE_DLL}"
  File "/oname=IcoSweep.exe" "${ICOSWEEP_EXE}"

  SetOutPath "$INSTDIR\engines"
  File "/oname=GRAVLOK32 Engine.dll" "${ENGINE_DLL}"

  ; The user's settings and definitions (updates and custom ones) survive an upgrade.
  SetOutPath "$INSTDIR"
  SetOverwrite off
  File "${DATADIR}/definitions.xml"
  File "${DATADIR}/config.xml"
  SetOverwrite on
  Call KxAllowUsersToWriteData

  WriteRegStr HKLM "${REG_KEY}" "path" "$INSTDIR"
  Call KxWriteUpdateServer   ; /UURL=, or what an upgrade had, or the default
  Call KxWriteUpdateKey
  ClearErrors
  ReadRegStr $0 HKLM "${REG_KEY}" "ustamp"
  ${If} ${Errors}
    WriteRegStr HKLM "${REG_KEY}" "ustamp" "0"
  ${EndIf}

  WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\Kestrix.exe"'
  Call KxRegisterExplorerVerbs

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Kestrix.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

;--------------------------------------------------------------------------------
Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetRegView 64
  KX_Unloader::unloadKestrix
  Call un.KxWaitForRunningCopy

  ; The folder icon goes back to the shell's own before its icon file goes.
  ${If} ${FileExists} "$INSTDIR\IcoSweep.exe"
    ExecWait '"$INSTDIR\IcoSweep.exe" -flush'
  ${EndIf}

  Delete "$INSTDIR\Kestrix.exe"
  Delete "$INSTDIR\Credits.txt"
  Delete "$INSTDIR\resource.dll"
  Delete "$INSTDIR\IcoSweep.exe"
  Delete "$INSTDIR\engines\GRAVLOK32 Engine.dll"
  RMDir "$INSTDIR\engines"
  Delete "$INSTDIR\config.xml"

  Call un.KxHasCustomDefinitions
  ${If} $0 == 1
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "The definitions file holds definitions you added yourself.$\r$\nRemove it as well?" \
      /SD IDNO IDNO keepDefinitions
  ${EndIf}
  Delete "$INSTDIR\definitions.xml"
  keepDefinitions:
  Call un.KxRemoveDataAccess

  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"   ; only when nothing of the user's is left in it
  Call un.KxReleaseFolder

  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
  Call un.KxRemoveExplorerVerbs
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegValue HKLM "${REG_KEY}" "path"
  DeleteRegValue HKLM "${REG_KEY}" "uurl"
  DeleteRegValue HKLM "${REG_KEY}" "ustamp"
  DeleteRegValue HKLM "${REG_KEY}" "ukey"
  DeleteRegKey /ifempty HKLM "${REG_KEY}"
SectionEnd
