; The installer of the Windows programs, made by scripts/package-windows:
;   makensis -DVERSION=x.y.z -DSTAGE=DIR -DOUTFILE=PATH dist/windows/tolvane.nsi
; STAGE is the installed tree (cmake --install), whose files are the whole list.
; Per machine into Program Files when run by an administrator, else per user into the user's
; programs folder, no administrator asked (/AllUsers or /CurrentUser choose on the command
; line); /S installs silently, /D=FOLDER chooses the folder. The uninstaller, listed in Apps &
; features, removes the program and leaves the user's settings unless asked to remove them.

Unicode true
; Debian's NSIS makes 32-bit installers unless told; a 64-bit-only Wine cannot start those.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Tolvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!include MultiUser.nsh
!include MUI2.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!define MUI_ICON "${STAGE}\tolvane.ico"
!define MUI_UNICON "${STAGE}\tolvane.ico"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tolvane.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; Spanish first, the program's own language; the installer follows the system's.
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"

LangString ProgramName ${LANG_SPANISH} "Tolvane"
LangString ProgramName ${LANG_ENGLISH} "Tolvane"
LangString ProgramName ${LANG_FRENCH} "Tolvane"
LangString StartWithSession ${LANG_SPANISH} "Iniciar con la sesión"
LangString StartWithSession ${LANG_ENGLISH} "Start with the session"
LangString StartWithSession ${LANG_FRENCH} "Démarrer avec la session"
LangString RemoveSettings ${LANG_SPANISH} "Borrar también los ajustes y el buzón de salida"
LangString RemoveSettings ${LANG_ENGLISH} "Also delete the settings and the outbox"
LangString RemoveSettings ${LANG_FRENCH} "Supprimer aussi les réglages et la boîte d'envoi"

Function .onInit
  !insertmacro MULTIUSER_INIT
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "!$(ProgramName)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tolvane.exe" "" "$INSTDIR\tolvane.ico"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program's own choice, as its "Iniciar con la sesión" writes it: the user's Run value.
Section /o "$(StartWithSession)" SecSession
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\tolvane.exe" --tray'
SectionEnd

Section "un.$(ProgramName)" UnSecProgram
  SectionIn RO
  ; Only what the installer put there: the folder itself goes only when nothing else is left.
  Delete "$INSTDIR\uninstall.exe"
  !include "${STAGE}\..\uninstall-files.nsh"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

; The user's settings (%APPDATA%\Tolvane) and state (%LOCALAPPDATA%\Tolvane: the outbox and the
; download history) stay unless this is chosen.
Section /o "un.$(RemoveSettings)" UnSecSettings
  SetShellVarContext current
  RMDir /r "$APPDATA\${PRODUCT}"
  RMDir /r "$LOCALAPPDATA\${PRODUCT}"
SectionEnd
