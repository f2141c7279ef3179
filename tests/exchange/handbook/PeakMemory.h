#pragma once
// What the directories and upload tests let the program's peak resident
// memory grow by against the size of what it takes.

#include "tests/support/ProcessMemory.h"

#include <QtGlobal>

namespace kt::test {

// The most the program's resident memory may grow while it takes a reply:
// per byte of the reply, and beside that. Under AddressSanitizer each block
// carries red zones and a freed block is held back, resident, until 256 MB
// of them are (its quarantine), so the same work shows a larger peak there,
// by up to the quarantine's size the first time it fills.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kPeakPerReplyByte = 8;
constexpr qint64 kPeakBesideReplyBytes = 256 * 1024 * 1024;
#else
constexpr qint64 kPeakPerReplyByte = 4;
constexpr qint64 kPeakBesideReplyBytes = 0;
#endif

// What compiling one line of a reply may take beside that, whatever the
// reply's size: SQLite's parse of a line of the line bound (a few MB), and
// the thread and connection of a table.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kPeakPerLineBytes = 128 * 1024 * 1024;
#else
constexpr qint64 kPeakPerLineBytes = 64 * 1024 * 1024;
#endif

} // namespace kt::test
