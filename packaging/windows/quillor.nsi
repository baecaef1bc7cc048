; The Windows installer, compiled on Linux by packaging/windows/build-release (which passes the
; defines below) with Debian's makensis.
;
; Installs for the current user by default, without an administrator prompt, into
; %LOCALAPPDATA%\Programs\quillor (registered under HKCU); with /AllUsers for every user of the
; machine, into Program Files (registered under HKLM), after the elevation prompt.
;
;   installer: /S silent; /AllUsers or /CurrentUser; /D=FOLDER (last, unquoted) another folder
;   uninstaller: /S silent; /RemoveUserData also removes the user's data (the settings copy with
;                its sealed passwords, the last save archive, the working folder, the logs)
;
; An upgrade installs over the older version in its folder: it closes a running panel first and
; leaves the user's data alone. Only the uninstaller removes that data, and only when asked.
; Without a switch, an install for every user already on the machine (and none of the user's own)
; is the one upgraded, after the elevation prompt, rather than a second copy put beside it. An
; older version does not replace a newer one unless the user agrees (a silent run does not).
;
; Exit status: 0 installed; 3 a running panel would not close; 4 a newer version is installed;
; 5 the install for every user needs an administrator's rights (/CurrentUser installs a copy for
; the user alone).

!ifndef VERSION | VERSION4 | PROGRAMS | ICON | OUTFILE | OUTNAME | IDENTITY
  !error "build-release passes VERSION, VERSION4, PROGRAMS, ICON, OUTFILE, OUTNAME and IDENTITY"
!endif
; PRODUCT, PUBLISHER, COPYRIGHT: the project's CMake writes them.
!include "${IDENTITY}"

Unicode true
; The programs are 64-bit; so is the installer, which then sees the 64-bit registry and Program
; Files as they are.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillor"
!define SHORTCUT "${PRODUCT}.lnk"
; How the running panel is found: its window, and the instance mutex it holds until it has ended
; (src/platform/instancemessenger_win.cc, instancelock_win.cc).
!define PANEL_CLASS "MainWindow"
!define PANEL_TITLE "Palworld control panel"
!define PANEL_MUTEX "Global\QuillorToolInstance"
; The user's data (src/tool_edit_pal_server/worldsettingsstore.cc, src/util_win.cc,
; src/entrance/processstarter_win.cc, src/cli/restartguardfile_win.cc).
!define SETTINGS_COPY "NorrPalServerConfig.ini"
!define SETTINGS_COPY_CHINA "VtPalServerConfig.ini"
!define SAVE_ARCHIVE "PalSavedInfo.zip"
!define WORKING_FOLDER "WRENFIELD"
!define FOLDERID_LocalAppDataLow "{A520A1A4-1780-4FF6-BD18-167343C5AF16}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
; Sizes say little for two programs, and nothing when uninstalling.
SpaceTexts none

; The switches and the two modes: MultiUser.nsh, at the user's own level. /AllUsers asks for the
; elevation in .onInit (RequestElevation below).
!define MULTIUSER_EXECUTIONLEVEL Standard
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "quillor"
!define MULTIUSER_USE_PROGRAMFILES64
; An upgrade goes into the folder of the install it replaces.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_MUI
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start the control panel"
!define MUI_FINISHPAGE_RUN_FUNCTION StartPanel
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_PAGE_HEADER_TEXT "Your data"
!define MUI_PAGE_HEADER_SUBTEXT "The program is removed; your data only when you tick it."
!define MUI_COMPONENTSPAGE_TEXT_TOP "Your settings (with their sealed passwords), the last save \
  archive, the working folder and the logs stay unless you tick them."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "Also remove:"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "${OUTNAME}"

; Signing (build-release passes SIGN only when a key is supplied): the uninstaller before it is
; packed into the installer, and the installer last.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

; /AllUsers from an unelevated process: the same installer (or uninstaller) again, elevated, with
; the same switches; this process ends when it has. UserInfo names an administrator's unelevated
; process "User", so this asks for the prompt exactly when it is needed. The marker switch keeps a
; refused elevation from asking again: MultiUser.nsh then says that it is not possible.
!macro REQUEST_ELEVATION_IF_NEEDED UN ALL_USERS_WANTED
  ${If} ${ALL_USERS_WANTED} == 1
    UserInfo::GetAccountType
    Pop $R1
    ${${UN}GetParameters} $R0
    ClearErrors
    ${${UN}GetOptions} $R0 "/ElevationAsked" $R2
    ${If} $R1 != "Admin"
    ${AndIf} ${Errors}
      !if "${UN}" == "un."
        ; The uninstaller runs as a copy of itself; the copy is told where the install is.
        ExecShellWait "runas" "$EXEPATH" '/ElevationAsked $R0 _?=$INSTDIR'
      !else
        ExecShellWait "runas" "$EXEPATH" "/ElevationAsked $R0"
      !endif
      Quit
    ${EndIf}
  ${EndIf}
!macroend

; Asks a running panel to close as a user would (WM_CLOSE to its window) and waits until its
; process has ended (its instance mutex is gone), so that its files can be replaced. A panel that is
; still starting takes the message only once it pumps its messages: the request is repeated every
; second, for half a minute, before the user is asked (a silent run then fails with status 3).
!macro CLOSE_RUNNING_PANEL_FUNCTION UN
  Function ${UN}CloseRunningPanel
    FindWindow $R0 "${PANEL_CLASS}" "${PANEL_TITLE}"
    ${If} $R0 <> 0
      DetailPrint "Closing the running control panel"
    ${EndIf}
    StrCpy $R1 0
    ${Do}
      FindWindow $R0 "${PANEL_CLASS}" "${PANEL_TITLE}"
      ; SYNCHRONIZE access: the mutex exists while a panel runs.
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${PANEL_MUTEX}") p .R2'
      ${If} $R2 P<> 0
        System::Call 'kernel32::CloseHandle(p R2)'
      ${EndIf}
      ${If} $R0 = 0
      ${AndIf} $R2 P= 0
        ${Break}
      ${EndIf}
      IntOp $R3 $R1 % 4
      ${If} $R0 <> 0
      ${AndIf} $R3 = 0
        SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
      ${EndIf}
      ${If} $R1 >= 120
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "The control panel is still running. Close it, then choose Retry." \
          /SD IDCANCEL IDRETRY retry
        DetailPrint "The control panel is still running"
        SetErrorLevel 3
        Abort "The control panel is still running"
        retry:
        StrCpy $R1 -1
      ${EndIf}
      Sleep 250
      IntOp $R1 $R1 + 1
    ${Loop}
  FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PANEL_FUNCTION ""
!insertmacro CLOSE_RUNNING_PANEL_FUNCTION "un."

Function .onInit
  ; $R3: 1 for every user as asked, 2 for every user as the installed version is, 0 for the user.
  StrCpy $R3 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $R3 1
  ${Else}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $R1
    ${If} ${Errors}
      ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ReadRegStr $R6 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $R4 != ""
      ${AndIf} $R6 == ""
        StrCpy $R3 2
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R3 != 0
    !insertmacro REQUEST_ELEVATION_IF_NEEDED "" 1
  ${EndIf}
  ; MultiUser.nsh sets the mode's folder; a folder given with /D= wins.
  StrCpy $R5 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $R3 == 2
    ${If} $MultiUser.Privileges == "Admin"
    ${OrIf} $MultiUser.Privileges == "Power"
      Call MultiUser.InstallMode.AllUsers
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is installed for every user of this computer, in \
        $R4. Upgrading it needs an administrator's rights. To install a copy for yourself alone, \
        start the installer with /CurrentUser." /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
  ${EndIf}
  ${If} $R5 != ""
    StrCpy $INSTDIR $R5
  ${EndIf}

  ReadRegStr $R7 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R7 != ""
    ${VersionCompare} "${VERSION}" "$R7" $R8
    ${If} $R8 == 2
      MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "${PRODUCT} $R7 is installed, which is newer than \
        this installer's ${VERSION}. Replace it with the older version?" /SD IDNO IDYES older
      SetErrorLevel 4
      Quit
      older:
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "-Program"
  Call CloseRunningPanel
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\quillor.exe"
  File "${PROGRAMS}\quillor-cli.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; SetShellVarContext (MultiUser.nsh) picks the user's or everyone's Start menu, and SHCTX the
  ; user's or the machine's registry.
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\quillor.exe" "" "$INSTDIR\quillor.exe" 0 \
    SW_SHOWNORMAL "" "Palworld control panel"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillor.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; After an install for everyone the installer runs elevated: the panel starts through Explorer,
; with the user's own rights.
Function StartPanel
  ${If} $MultiUser.InstallMode == "AllUsers"
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\quillor.exe"'
  ${Else}
    Exec '"$INSTDIR\quillor.exe"'
  ${EndIf}
FunctionEnd

Section "-un.Program"
  Call un.CloseRunningPanel
  Delete "$INSTDIR\quillor.exe"
  Delete "$INSTDIR\quillor-cli.exe"
  ; The panel's log, where it could write beside itself.
  Delete "$INSTDIR\uitool.log"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  ; The pictures the panel drew for this user: the program's, made again at its next start.
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\quillor\cache"
  RMDir "$LOCALAPPDATA\quillor"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
SectionEnd

; The data of the user who uninstalls (other users' profiles are theirs).
Section /o "un.Your settings, working folder and logs" UserData
  SetShellVarContext current
  ; The settings copy, which holds the sealed passwords, and the last save archive.
  Delete "$TEMP\${SETTINGS_COPY}"
  Delete "$TEMP\${SETTINGS_COPY_CHINA}"
  Delete "$TEMP\${SAVE_ARCHIVE}"
  GetKnownFolderPath $0 ${FOLDERID_LocalAppDataLow}
  ${If} $0 != ""
    RMDir /r "$0\${WORKING_FOLDER}"
  ${EndIf}
  ; The log when the program's folder is not the user's, and the command line's restart guard.
  RMDir /r "$LOCALAPPDATA\quillor"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
SectionEnd

Function un.onInit
  ; The files to remove are those beside this uninstaller, whatever MultiUser.nsh reads from the
  ; registry.
  StrCpy $R4 $INSTDIR
  ; Installed for everyone when the machine's registration names this folder.
  StrCpy $R3 0
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} $R0 == $INSTDIR
    StrCpy $R3 1
  ${EndIf}
  !insertmacro REQUEST_ELEVATION_IF_NEEDED "un." $R3
  !insertmacro MULTIUSER_UNINIT
  ${If} $R3 == 1
    Call un.MultiUser.InstallMode.AllUsers
  ${EndIf}
  StrCpy $INSTDIR $R4

  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/RemoveUserData" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UserData}
  ${EndIf}
FunctionEnd
