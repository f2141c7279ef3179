#pragma once
// Whether an upload of the database would send nothing now, as far as a
// look tells without changing anything and without waiting for another
// program: asked before the upload is offered (at the start and at the
// close), so that the program never offers an upload its own start check
// would refuse.
//
// The look takes those causes of the upload's refusal (UploadWorker.h) that
// can be told so: the database file has more than one name; a file the
// upload reads or locks beside it is no regular file or cannot be read;
// the records kept beside it are damaged; the settings file is one the
// door refuses; the database cannot take the upload's marks now (marked
// damaged in this run, read-only, no journal can be made, or another
// program holds its write lock), tried once on a connection of its own
// that waits for no lock. Readers of the file do not count: they come and
// go (the program's own lists among them), and the upload waits for them.
// What cannot be told without writing or taking a lock (another copy's
// upload under way, numbers held by this run that cannot be written) is
// left to the upload's own check.

#include <QString>

namespace kt {

// The words of the first cause found, naming its file and saying why; ""
// when an upload would start.
QString UploadRefusalNow(const QString& databasePath, const QString& settingsFile);

} // namespace kt
