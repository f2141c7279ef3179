#pragma once
// The program's peak resident memory over a span, as the kernel counts it:
// what the directories tests hold against the size of a reply.

#include <QtGlobal>

#include <malloc.h>

#include <fstream>
#include <string>

namespace kt::test {

// A field of /proc/self/status in kB (VmRSS: resident now; VmHWM: the peak).
inline qint64 MemoryKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    return -1;
}

// The growth of the peak over the resident memory at start(), in bytes
// (-1 when the system does not let the peak be reset).
class PeakMemory {
public:
    void start()
    {
        malloc_trim(0);   // what earlier work freed goes back to the system
        std::ofstream refs("/proc/self/clear_refs");
        refs << "5";   // the peak becomes the resident memory of now
        refs.flush();
        m_known = refs.good();
        m_startKb = MemoryKb("VmRSS");
    }
    qint64 growth() const { return m_known ? (MemoryKb("VmHWM") - m_startKb) * 1024 : -1; }

private:
    bool m_known = false;
    qint64 m_startKb = 0;
};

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
