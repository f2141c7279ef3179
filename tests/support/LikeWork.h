#pragma once
// Like work, measured on this machine in the same run: what a time a test
// allows (TimeAllowance.h) for the program's work on memory or on the disk
// is made from. Each is the own time of the calling thread
// (ThreadTime::ownMs: the wall clock less its waits for a processor), the
// less of two tries, so that one try that met a passing stall does not make
// an allowance loose.

#include <QString>
#include <QtGlobal>

namespace kt::test {

// Taking bytes of fresh memory through SQLite's allocator in blocks of 1 MB,
// writing every byte of it, and giving it back.
qint64 FreshMemoryMs(qint64 bytes);

// Writing bytes through the file system into a file of the folder given,
// in pages of 4 KB over its first 32 MB again and again, as SQLite writes
// a dictionary's pages out of its page cache; the file is removed after.
qint64 FileWritesMs(const QString& folder, qint64 bytes);

} // namespace kt::test
