; The per-user installer of the Windows program. make_installer.sh compiles it with these defines:
;   TARGET      x86-unicode (the product) or amd64-unicode (around the 64-bit build)
;   PROGRAM     the program's file to pack (already signed when signing)
;   PROGRAM_NAME its name in the install folder (purgo.exe or purgo64.exe)
;   VERSION     four-part product version; PUBLISHER as the program's version resource says
;   ICON        the program's icon; OUTFILE the installer to write
;   SIGN        optional: a command signing the file named by %1 in place (installer and uninstaller)
; Everything is per user: no elevation, files under the user's local Programs folder, keys in HKCU.

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
; No file times in the installer, so the same inputs give the same bytes.
SetDateSave off
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Purgo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define PREFERENCES_KEY "Software\Purgo"
!define OWNER_CLASS "PurgoOwner"
!define UNINSTALLER "uninstall.exe"
!define ENDSESSION_CLOSEAPP 0x00000001
!define SYNCHRONIZE 0x00100000
!define WAIT_OBJECT_0 0

Name "Purgo"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Purgo"
BrandingText "Purgo ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "Purgo"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "Purgo Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!ifdef SIGN
!finalize '"${SIGN}" "%1"' = 0
!uninstfinalize '"${SIGN}" "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "Start Purgo now"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
; Its one box is what stays, not what goes: the page's own texts say so.
!define MUI_COMPONENTSPAGE_TEXT_TOP "Purgo will be removed from your computer. Untick the box to remove your preferences too."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "What stays:"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends a running instance as the program expects from an installer: it is asked whether it may close for an
; application (so it leaves the bin as it is, whatever Auto says), told to close, and waited for. Fails the
; whole run when it refuses or does not end, as its file could be neither replaced nor removed.
!macro CLOSE_RUNNING_PROGRAM un
Function ${un}CloseRunningProgram
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  ${Do}
    FindWindow $0 "${OWNER_CLASS}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    ${If} $3 >= 3
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    DetailPrint "Closing the running Purgo"
    StrCpy $2 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2) i'
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r2) p .r2'
    SendMessage $0 ${WM_QUERYENDSESSION} 0 ${ENDSESSION_CLOSEAPP} $1 /TIMEOUT=30000
    ${If} $1 = 0
      ; A refusal (or no answer) is followed by the news that the session goes on, as Windows does.
      SendMessage $0 ${WM_ENDSESSION} 0 ${ENDSESSION_CLOSEAPP} $1 /TIMEOUT=30000
      System::Call 'kernel32::CloseHandle(p r2)'
      StrCpy $3 "refused"
      ${Break}
    ${EndIf}
    SendMessage $0 ${WM_ENDSESSION} 1 ${ENDSESSION_CLOSEAPP} $1 /TIMEOUT=30000
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 120000) i .r1'
      System::Call 'kernel32::CloseHandle(p r2)'
      ${If} $1 <> ${WAIT_OBJECT_0}
        StrCpy $3 "refused"
        ${Break}
      ${EndIf}
    ${EndIf}
  ${Loop}
  ${If} $3 == "refused"
  ${OrIf} $0 <> 0
    MessageBox MB_OK|MB_ICONSTOP "Purgo is running and could not be closed. Close it from its options and run this again." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

Section "Purgo" SecProgram
  SectionIn RO
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_NAME}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\Purgo.lnk" "$INSTDIR\${PROGRAM_NAME}" "" "$INSTDIR\${PROGRAM_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Purgo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${PROGRAM_NAME}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, rounded up.
  ${GetSize} "$INSTDIR" "/S=0B" $0 $1 $2
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Start Purgo when I log on" SecRun
  WriteRegStr HKCU "${RUN_KEY}" "Purgo" '"$INSTDIR\${PROGRAM_NAME}"'
SectionEnd

; An upgrade without the start at logon takes away the one an earlier install made.
Section "-Leave out the start at logon"
  ${IfNot} ${SectionIsSelected} ${SecRun}
    DeleteRegValue HKCU "${RUN_KEY}" "Purgo"
  ${EndIf}
SectionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NORUN" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecRun}
  ${EndIf}
FunctionEnd

Section "un.Keep my preferences" SecKeepPreferences
SectionEnd

Section "-un.Purgo"
  Call un.CloseRunningProgram
  Delete "$INSTDIR\${PROGRAM_NAME}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only an empty folder goes: anything the user put there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Purgo.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Purgo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${IfNot} ${SectionIsSelected} ${SecKeepPreferences}
    DeleteRegKey HKCU "${PREFERENCES_KEY}"
  ${EndIf}
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEPREFS" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecKeepPreferences}
  ${EndIf}
FunctionEnd
