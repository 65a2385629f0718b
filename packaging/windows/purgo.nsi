; The per-user installer of the Windows program. make_installer.sh compiles it with these defines:
;   TARGET      x86-unicode (the product) or amd64-unicode (around the 64-bit build)
;   PROGRAM     the program's file to pack (already signed when signing)
;   PROGRAM_NAME its name in the install folder (purgo.exe or purgo64.exe)
;   VERSION     four-part product version; PUBLISHER as the program's version resource says
;   ICON        the program's icon; OUTFILE the installer to write
;   SIGN        optional: a command signing the file named by %1 in place (installer and uninstaller)
; and, in one of its two passes:
;   EXPORT_UNINSTALLER  the first pass: the uninstaller is copied there (signed when signing)
;   UNINSTALL_LAUNCHER  the second: the uninstall.exe to install, which runs that uninstaller and passes its status on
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
; How a run ends (the installer's and the uninstaller's exit status). Every failure changes nothing.
!define STATUS_NOT_CLOSED 2       ; a running Purgo refused to close or did not end
!define STATUS_BAD_FOLDER 3       ; the folder given cannot be used (a file in its way, not a full path, not made)
!define STATUS_FOREIGN_FILES 4    ; the folder holds a purgo.exe or uninstall.exe that another install did not put there
!define STATUS_FILE_IN_USE 5      ; the program's file cannot be replaced or removed (a copy runs out of the search's sight)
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
!ifdef EXPORT_UNINSTALLER
!uninstfinalize 'cp "%1" "${EXPORT_UNINSTALLER}"' = 0
!endif
!ifdef UNINSTALL_LAUNCHER
; The uninstaller was made by the first pass; this one packs it inside UNINSTALL_LAUNCHER.
!pragma warning disable 6020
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
    SetErrorLevel ${STATUS_NOT_CLOSED}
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

; Ends the run with a message (shown only when not silent) and a status; used before anything is written.
!macro FAIL status message
  MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
  SetErrorLevel ${status}
  Quit
!macroend
!define Fail "!insertmacro FAIL"

; Fails unless the program's file in the folder can be written: a copy the window search cannot see (another desktop,
; session or user) holds it open, and the file would then stay the old one while the entry said otherwise.
!macro REQUIRE_REPLACEABLE folder
  ${If} ${FileExists} "${folder}\${PROGRAM_NAME}"
    ClearErrors
    FileOpen $0 "${folder}\${PROGRAM_NAME}" a
    ${If} ${Errors}
      ${Fail} ${STATUS_FILE_IN_USE} "${folder}\${PROGRAM_NAME} is in use (Purgo runs on another desktop or for another user) and cannot be changed. Close that Purgo from its options and run this again."
    ${EndIf}
    FileClose $0
  ${EndIf}
!macroend
!define RequireReplaceable "!insertmacro REQUIRE_REPLACEABLE"

Var EarlierLocation

; The folder of the install Apps & features knows, or "" when there is none.
!macro READ_INSTALL_LOCATION un
Function ${un}ReadInstallLocation
  ClearErrors
  ReadRegStr $EarlierLocation HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} ${Errors}
    StrCpy $EarlierLocation ""
  ${EndIf}
FunctionEnd
!macroend
!insertmacro READ_INSTALL_LOCATION ""
!insertmacro READ_INSTALL_LOCATION "un."

; The folder named by /D= on the command line as it was given: last and unquoted, or quoted whole ("/D=C:\With Spaces").
; Sets $0 to it, or to "" when there is none. (NSIS itself takes only the unquoted form and silently replaces a folder
; it cannot use by the default one.)
Function FolderOnCommandLine
  Push $1
  Push $2
  Push $3
  Push $4
  System::Call 'kernel32::GetCommandLineW() w .r1'
  StrLen $2 $1
  StrCpy $3 1
  StrCpy $0 ""
  ${DoWhile} $3 < $2
    StrCpy $4 $1 3 $3
    ${If} $4 S== "/D="
      IntOp $4 $3 - 1
      StrCpy $4 $1 1 $4
      ${If} $4 == '"'
        IntOp $3 $3 + 3
        StrCpy $0 $1 "" $3
        ; up to the closing quote
        StrCpy $4 0
        ${DoWhile} $4 < 1024
          StrCpy $2 $0 1 $4
          ${If} $2 == '"'
          ${OrIf} $2 == ""
            ${Break}
          ${EndIf}
          IntOp $4 $4 + 1
        ${Loop}
        StrCpy $0 $0 $4
        ${Break}
      ${ElseIf} $4 == " "
        IntOp $3 $3 + 3
        StrCpy $0 $1 "" $3
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  ; No trailing spaces or backslashes.
  ${DoWhile} $0 != ""
    StrCpy $4 $0 1 -1
    ${If} $4 != " "
    ${AndIf} $4 != "\"
      ${Break}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Fails unless $0 is a full path (drive or UNC, not a drive's root) on which nothing but folders lies.
Function RequireUsableFolder
  Push $1
  Push $2
  StrCpy $1 $0 2 1
  StrCpy $2 $0 2
  ${If} $1 != ":\"
  ${AndIf} $2 != "\\"
    ${Fail} ${STATUS_BAD_FOLDER} "$0 is not a full path: give the folder with its drive, as in /D=C:\Apps\Purgo."
  ${EndIf}
  StrLen $1 $0
  ${If} $1 <= 3
    ${Fail} ${STATUS_BAD_FOLDER} "$0 is a drive's root: give a folder of its own for Purgo."
  ${EndIf}
  StrCpy $1 $0
  ${Do}
    ${If} ${FileExists} "$1"
    ${AndIfNot} ${FileExists} "$1\*.*"
      ${Fail} ${STATUS_BAD_FOLDER} "$0 cannot be made: $1 is a file."
    ${EndIf}
    ${GetParent} "$1" $2
    ${If} $2 == ""
    ${OrIf} $2 == $1
      ${Break}
    ${EndIf}
    StrCpy $1 $2
  ${Loop}
  Pop $2
  Pop $1
FunctionEnd

; Fails when the folder holds our files' names but is not the folder of the install Apps & features knows: they are
; another program's (or a copy nobody installed), and would be overwritten now and deleted by the uninstall.
Function RequireOurOwnFiles
  ${If} $EarlierLocation != $INSTDIR
    ${If} ${FileExists} "$INSTDIR\${PROGRAM_NAME}"
      ${Fail} ${STATUS_FOREIGN_FILES} "$INSTDIR already holds a ${PROGRAM_NAME} that this installer did not put there. Choose a folder of its own for Purgo."
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
      ${Fail} ${STATUS_FOREIGN_FILES} "$INSTDIR already holds another program's ${UNINSTALLER}. Choose a folder of its own for Purgo."
    ${EndIf}
  ${EndIf}
FunctionEnd

; The size in bytes of one file, added to $1.
!macro ADD_FILE_SIZE file
  FileOpen $0 "${file}" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
!macroend

Section "Purgo" SecProgram
  SectionIn RO
  ; Every check comes before the first change: a run that fails leaves everything as it was.
  Call ReadInstallLocation
  Call RequireOurOwnFiles
  Call CloseRunningProgram
  ${RequireReplaceable} "$INSTDIR"
  ; The earlier install elsewhere goes below: its program must be free as well.
  ${If} $EarlierLocation != ""
  ${AndIf} $EarlierLocation != $INSTDIR
    ${RequireReplaceable} "$EarlierLocation"
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
    ${Fail} ${STATUS_BAD_FOLDER} "The folder $INSTDIR cannot be made."
  ${EndIf}
  SetOutPath "$INSTDIR"
  AllowSkipFiles off
  File "/oname=${PROGRAM_NAME}" "${PROGRAM}"
!ifdef UNINSTALL_LAUNCHER
  File "/oname=${UNINSTALLER}" "${UNINSTALL_LAUNCHER}"
!else
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
!endif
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
  ; What was installed, not what the folder holds (it may be the user's own), in KiB rounded up.
  StrCpy $1 0
  !insertmacro ADD_FILE_SIZE "$INSTDIR\${PROGRAM_NAME}"
  !insertmacro ADD_FILE_SIZE "$INSTDIR\${UNINSTALLER}"
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1

  ; An earlier install in another folder goes (its running copy was closed above): one copy, one entry.
  ${If} $EarlierLocation != ""
  ${AndIf} $EarlierLocation != $INSTDIR
    DetailPrint "Removing the earlier install in $EarlierLocation"
    Delete "$EarlierLocation\${UNINSTALLER}"
    Delete "$EarlierLocation\${PROGRAM_NAME}"
    RMDir "$EarlierLocation"
  ${EndIf}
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
  ; The folder given is the one used, or the run fails: never the default one in its place.
  Call FolderOnCommandLine
  ${If} $0 != ""
    Call RequireUsableFolder
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section "un.Keep my preferences" SecKeepPreferences
SectionEnd

Section "-un.Purgo"
  Call un.CloseRunningProgram
  ${RequireReplaceable} "$INSTDIR"
  Call un.ReadInstallLocation
  Delete "$INSTDIR\${PROGRAM_NAME}"
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_NAME}"
    ${Fail} ${STATUS_FILE_IN_USE} "$INSTDIR\${PROGRAM_NAME} cannot be removed. Close Purgo and run this again."
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only an empty folder goes: anything the user put there stays.
  RMDir "$INSTDIR"
  ; The entry, its shortcut and the start at logon go only when they are this folder's: an uninstaller left in a
  ; folder an install moved from leaves the live install as it is.
  ${If} $EarlierLocation == $INSTDIR
  ${OrIf} $EarlierLocation == ""
    Delete "$SMPROGRAMS\Purgo.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "Purgo"
  ${If} $0 == '"$INSTDIR\${PROGRAM_NAME}"'
    DeleteRegValue HKCU "${RUN_KEY}" "Purgo"
  ${EndIf}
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
