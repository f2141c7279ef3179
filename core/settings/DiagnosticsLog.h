#pragma once
// The program's diagnostics log: log.txt in the program folder, written
// only while the settings file's [TRACE] WRITE_LOG is exactly "yes". The
// upload's errors go there, and the failures of writes that nobody waits
// for (the password rewritten hashed at a login). An entry is its time, its
// kind, its message on one line and the details after them:
//   "[ dd.mm.yyyy hh:nn:ss ] \r\n\t<kind>\r\n\t<message>\r\n\tПодробная информация: \r\n<details>\r\n\r\n"

#include <QString>

namespace kt {

class Settings;

// [TRACE] WRITE_LOG is exactly "yes".
bool DiagnosticsLogOn(const Settings& settings);

// Appends one entry to log.txt in folder (with its trailing '/'), whatever
// the settings say. A log.txt that is no regular file (a named pipe, a
// device, a folder) is never waited on nor written: it is passed over, as
// a file that cannot be written is, and the words returned name it and
// say why ("" when the entry was written). The caller tells them where the
// user sees its work (the upload in its log), once, not at every entry.
QString AppendDiagnosticsEntry(const QString& folder, const QString& kind, const QString& message,
                            const QString& details = {});

// Appends one entry to the program's log when its settings ask for it (on
// the window's thread). A log.txt that cannot take it is told in a warning
// box, once in a run of the program for each cause: not at every entry.
void LogDiagnostics(const QString& kind, const QString& message);

} // namespace kt
