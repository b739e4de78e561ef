; Korvane's installer, built by scripts/windows/build with makensis:
;   makensis -DVERSION=1.3.1.0 -DDIST=folder -DLISTS=folder -DICON=file -DOUTFILE=file installer.nsi
; It installs the portable folder for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Korvane with a Start-menu shortcut; /S installs silently. The
; uninstaller removes exactly what was installed: the settings, logs, release lists and
; downloads that the program wrote beside itself stay.
; A 64-bit installer for the 64-bit program: it runs wherever the program does (and under a
; 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | DIST | LISTS | ICON | OUTFILE
!error "VERSION, DIST, LISTS, ICON and OUTFILE must be defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"

Name "Korvane"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Korvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Korvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Korvane ${VERSION} setup"
VIAddVersionKey "CompanyName" "The Korvane developers"
VIAddVersionKey "LegalCopyright" "Copyright (c) The Korvane developers, MIT License"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Korvane"
    !include "${LISTS}/install.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; A shortcut's "Start in" is the output folder when it is made: the program's own.
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Korvane.lnk" "$INSTDIR\korvane.exe" "" "$INSTDIR\korvane.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Korvane"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Korvane developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvane.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; Installed files one by one, then their folders only when empty: a folder that holds
    ; the user's files (app\Settings, app\resource\releases, logs, Downloads) stays.
    ; The lock a Korvane that has ended leaves: nothing of the user's.
    Delete "$INSTDIR\app\Settings\korvane.lock"
    !include "${LISTS}/uninstall.nsh"
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\Korvane.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    RMDir "$INSTDIR"
SectionEnd
