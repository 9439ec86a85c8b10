; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer (NSIS, run by package.sh): both programs, the README,
; the licence and the copyright file with the font's credit under
; Program Files\Vastrel, a Start-menu entry for vastrel.exe, an entry in the
; installed programs, and an uninstaller that removes all of it. Silent:
; setup.exe /S, uninstall.exe /S.
;
; An earlier install is found through its entry in the installed programs: a
; new version goes into its folder (unless /D= names another), after the
; earlier version's own uninstaller has removed its files, so that a file the
; new version no longer has does not stay behind, and there is only ever one
; copy and one entry. While one of the programs runs from the folder, the
; installer and the uninstaller name it and wait: with a question to retry,
; or silently for up to a minute, then they stop without changing anything.
;
; An elevated installer must not put programs where others can change them:
; a folder outside Program Files (whose permissions Windows gives to the
; administrators) may be writable by every user, and the Start-menu entry
; would start, with administrator rights, whatever such a user put there. So
; a folder outside Program Files is refused in a silent install, and asked
; about, with No as the default, otherwise.
;
; Defined by package.sh: VERSION, VERSION_QUAD (four numbers), ICON, STAGE (the
; folder of the files), FILES (a file defining the macros InstallFiles,
; RemoveFiles and ForEachProgram), HOMEPAGE, OUTFILE.

Unicode true
; A 64-bit installer: it runs where the 64-bit programs do, and the registry
; and Program Files it sees are the 64-bit ones.
Target amd64-unicode
SetCompressor /SOLID lzma
; No file times in the installer: the same files give the same bytes.
SetDateSave off
; Program Files and the list of installed programs are the machine's.
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${FILES}"

!define PRODUCT "Vastrel MBR-Tool"
!define PUBLISHER "The Vastrel MBR-Tool authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; How long a silent install or uninstall waits for a running program, in seconds.
!define SILENT_WAIT 60

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vastrel"
; The folder of an earlier install, which an upgrade replaces.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later; the screen font's table CC-BY-SA-4.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The GPL asks nobody to accept it in order to run the program (its section
; 9): the licence page informs and goes on with Continue.
!define MUI_LICENSEPAGE_TEXT_TOP "Vastrel MBR-Tool is free software under this licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM \
  "You need not accept this licence to install or use the program: it gives you the right to copy, change and pass it on."
!define MUI_LICENSEPAGE_BUTTON "&Continue"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var earlier  ; the folder of an earlier install, or empty

; WaitForProgram NAME: while $INSTDIR\NAME runs (it cannot be opened for
; writing then), say so and wait. PREFIX is "" or "un." for the uninstaller.
!macro DefineWaitForProgram PREFIX
Function ${PREFIX}WaitForProgram
  Exch $0  ; the program's name
  Push $1
  Push $2
  StrCpy $2 0
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\$0"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $1 "$INSTDIR\$0" a
    ${IfNot} ${Errors}
      FileClose $1
      ${Break}
    ${EndIf}
    DetailPrint "$0 is running from $INSTDIR: waiting for it to end."
    ${If} ${Silent}
      ${If} $2 >= ${SILENT_WAIT}
        SetErrorLevel 4
        Abort "$0 is still running from $INSTDIR; nothing was changed."
      ${EndIf}
      Sleep 1000
      IntOp $2 $2 + 1
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} ($0) is running from $INSTDIR.$\r$\n$\r$\nClose it, then choose Retry." \
        /SD IDCANCEL IDRETRY +3
      SetErrorLevel 4
      Abort "$0 is still running from $INSTDIR; nothing was changed."
    ${EndIf}
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DefineWaitForProgram ""
!insertmacro DefineWaitForProgram "un."
!macro WaitFor NAME
  Push "${NAME}"
  Call WaitForProgram
!macroend
!macro un.WaitFor NAME
  Push "${NAME}"
  Call un.WaitForProgram
!macroend

Function .onInit
  SetRegView 64
  ReadRegStr $earlier HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${IfNot} ${FileExists} "$earlier\uninstall.exe"
    StrCpy $earlier ""
  ${EndIf}
FunctionEnd

; Under Program Files (64-bit or not), case as Windows compares it.
!macro IsUnderFolder PATH FOLDER RESULT
  StrLen ${RESULT} "${FOLDER}\"
  StrCpy ${RESULT} "${PATH}" ${RESULT}
  ${If} ${RESULT} == "${FOLDER}\"
    StrCpy ${RESULT} 1
  ${Else}
    StrCpy ${RESULT} 0
  ${EndIf}
!macroend

Function CheckInstallFolder
  Push $0
  Push $1
  GetFullPathName $0 "$INSTDIR"
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${EndIf}
  !insertmacro IsUnderFolder "$0" "$PROGRAMFILES64" $1
  ${If} $1 == 0
    !insertmacro IsUnderFolder "$0" "$PROGRAMFILES32" $1
  ${EndIf}
  ${If} $1 == 0
    ${If} ${Silent}
      SetErrorLevel 3
      Abort "$0 is not in $PROGRAMFILES64: other users may be able to change the programs there. Nothing was installed."
    ${EndIf}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 \
      "$0 is not in $PROGRAMFILES64.$\r$\n$\r$\nUsers who may write there could replace vastrel.exe, which runs with administrator rights. Install there all the same?" \
      IDYES +3
    SetErrorLevel 3
    Abort "Nothing was installed."
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Section
  SetShellVarContext all
  SetRegView 64
  Call CheckInstallFolder
  !insertmacro ForEachProgram WaitFor
  ; The earlier install, wherever it is: its programs must not run either,
  ; and its own uninstaller removes its files, its entry and its shortcut.
  ${If} $earlier != ""
    Push $INSTDIR
    StrCpy $INSTDIR $earlier
    !insertmacro ForEachProgram WaitFor
    Pop $INSTDIR
    DetailPrint "Removing the earlier version from $earlier"
    ExecWait '"$earlier\uninstall.exe" /S _?=$earlier' $0
    ${If} $0 != 0
      SetErrorLevel 5
      Abort "The earlier version's uninstaller in $earlier ended with status $0; nothing was installed."
    ${EndIf}
    Delete "$earlier\uninstall.exe"
    RMDir "$earlier"
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; vastrel.exe asks for administrator rights itself (its manifest).
  CreateShortcut "${SHORTCUT}" "$INSTDIR\vastrel.exe" "" "$INSTDIR\vastrel.exe" 0 SW_SHOWNORMAL "" \
    "Make a partition of drive 0 active or hidden, and keep and restore MBR backups"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vastrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Readme" "$INSTDIR\README.txt"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the installed programs list shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  !insertmacro ForEachProgram un.WaitFor
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The entry and the shortcut are this copy's only when the entry names
  ; this folder: a stray copy elsewhere leaves another install's alone.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Delete "${SHORTCUT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
