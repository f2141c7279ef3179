#pragma once
// The check of a plug-in file before it is loaded.
//
// Loading maps the file's segments into memory; a segment that lies past
// the end of a truncated file ends the whole program (SIGBUS) as soon as it
// is touched, so the host reads the file's ELF header and program headers
// first and loads only a complete shared object built for this machine:
// ELF of this word size and byte order, a shared object (ET_DYN) of this
// processor, program headers inside the file and every segment's file
// bytes inside the file. Nothing is run or mapped by the check.

#include <QString>

namespace kt {

// "" when the file may be loaded; otherwise what is wrong with it, as a
// sentence end for the user ("it is truncated: ...").
QString PluginFileProblem(const QString& path);

// The user's message for a plug-in file that is not loaded.
QString PluginFileSkippedText(const QString& path, const QString& problem);

} // namespace kt
