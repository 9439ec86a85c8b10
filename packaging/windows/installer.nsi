; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer (NSIS, run by package.sh): both programs, the README,
; the licence and the copyright file with the font's credit under
; Program Files\Vastrel, a Start-menu entry for vastrel.exe, an entry in the
; installed programs with the version, and an uninstaller that removes all of
; it. Silent: setup.exe /S, uninstall.exe /S.
;
; Defined by package.sh: VERSION, VERSION_QUAD (four numbers), ICON, STAGE (the
; folder of the files), FILES (a file defining the macros InstallFiles and
; RemoveFiles, one line each file), OUTFILE.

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
!include "${FILES}"

!define PRODUCT "Vastrel MBR-Tool"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vastrel"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later; the screen font's table CC-BY-SA-4.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; vastrel.exe asks for administrator rights itself (its manifest).
  CreateShortcut "${SHORTCUT}" "$INSTDIR\vastrel.exe" "" "$INSTDIR\vastrel.exe" 0 SW_SHOWNORMAL "" \
    "Make a partition of drive 0 active or hidden, and keep and restore MBR backups"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Vastrel MBR-Tool authors"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vastrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "${SHORTCUT}"
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
