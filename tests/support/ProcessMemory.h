#pragma once
// The program's resident memory as the kernel counts it, and its peak over a
// span: what the tests hold against the size of what the program was given.

#include <QtGlobal>

#include <malloc.h>

#include <fstream>
#include <string>

namespace kt::test {

// What stays resident after it was freed, whatever the program gives back:
// under AddressSanitizer a freed block stays resident until 256 MB of them
// are held back (its quarantine).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kFreedHeldBackBytes = 256 * 1024 * 1024;
#else
inline constexpr qint64 kFreedHeldBackBytes = 0;
#endif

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

// The resident memory at start() and the growth of it and of its peak since,
// in bytes (the peak's -1 when the system does not let it be reset).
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
    qint64 held() const { return (MemoryKb("VmRSS") - m_startKb) * 1024; }

private:
    bool m_known = false;
    qint64 m_startKb = 0;
};

} // namespace kt::test
