#pragma once

// Makes this program the handler of quillmate: links for the current user where the program
// itself must do it. Windows: the per-user keys under HKEY_CURRENT_USER\Software\Classes\quillmate,
// written at start when missing or pointing elsewhere. Linux registers through the installed
// .desktop file (packaging/, scripts/register-handler.sh) and macOS through Info.plist, so
// there this does nothing.
void registerUrlScheme();
