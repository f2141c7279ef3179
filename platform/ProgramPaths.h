#pragma once
// Where the program folder is, and how the Windows-form relative paths kept
// in settings and tables ("Skins\first\skin.ini", "photo\auto\") become
// native paths. This is the one place that turns one into the other.

#include <QString>

namespace kt {

// The program folder with a trailing '/': the folder of the executable,
// unless overridden (tests run against a temporary program folder).
QString ProgramFolder();
void SetProgramFolder(const QString& folder);   // empty = back to the executable's folder

// "Skins\first\skin.ini" -> "Skins/first/skin.ini"; keeps a trailing separator.
QString NativeRelativePath(const QString& storedPath);
// Program folder + the stored relative path, in native form.
QString ProgramFilePath(const QString& storedRelativePath);

// The settings file: program folder + "KtOffline.ini".
QString SettingsFilePath();

} // namespace kt
