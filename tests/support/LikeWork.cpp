/*
 * Measures on this machine, in the current run, two kinds of work that test time allowances are
 * built from: taking fresh memory through SQLite's allocator, and writing pages through the file
 * system. Each measure runs its work twice and keeps the smaller of the two own-thread times, so a
 * stall that hits only one try is dropped.
 */
#include "tests/support/LikeWork.h"

#include "tests/support/TestSupport.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace kt::test {
namespace {

qint64 LessOfTwo(const std::function<qint64()>& attempt)
{
    // Both tries always run, and the smaller result is kept, but never below 1 ms, so an allowance
    // made from it is never zero; a failed try that returns 0 therefore also comes out as 1.
    return std::max<qint64>(std::min(attempt(), attempt()), 1);
}

} // namespace

qint64 FreshMemoryMs(qint64 bytes)
{
    constexpr int kBlock = 1024 * 1024;
    return LessOfTwo([bytes] {
        malloc_trim(0);   // what earlier work freed goes back to the system: the memory taken is fresh
        std::vector<void*> blocks;
        blocks.reserve(size_t(bytes / kBlock + 1));
        const ThreadTime took;
        // The loop takes whole 1 MB blocks until at least the asked number of bytes is covered:
        // asking for 1.5 MB takes two blocks, at 0 and at 1 MB. If SQLite refuses a block, the
        // loop stops and only what was taken so far is timed.
        for (qint64 taken = 0; taken < bytes; taken += kBlock) {
            void* block = sqlite3_malloc(kBlock);
            if (!block)
                break;
            // Writing every byte makes the system actually supply each page; a block that was only
            // allocated and never touched would cost almost nothing to measure.
            std::memset(block, 0x5a, kBlock);
            blocks.push_back(block);
        }
        for (void* block : blocks)
            sqlite3_free(block);
        return took.ownMs();
    });
}

qint64 FileWritesMs(const QString& folder, qint64 bytes)
{
    constexpr qint64 kSpan = 32 * 1024 * 1024;
    constexpr int kPage = 4096;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/like-work.bin"));
    return LessOfTwo([&] {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // An unopenable file yields 0, which LessOfTwo raises to 1.
        if (fd < 0)
            return qint64(0);
        char page[kPage];
        std::memset(page, 0x5a, sizeof page);
        const ThreadTime took;
        // Offsets wrap at 32 MB, so 40 MB of writes rewrite the first 8 MB a second time and the
        // file never grows past 32 MB. A short write ends the loop early.
        for (qint64 at = 0; at < bytes; at += kPage)
            if (::pwrite(fd, page, kPage, at % kSpan) != kPage)
                break;
        const qint64 ms = took.ownMs();
        ::close(fd);
        ::unlink(path.constData());
        return ms;
    });
}

} // namespace kt::test
