/*
 * Decides whether a plug-in file may be loaded, without mapping or running it. The path is opened
 * only as a regular file. Its ELF identification, header and program headers are then read with
 * pread and checked against this build's word size, byte order and processor. PluginFileProblem
 * returns an empty string for a loadable file and otherwise a sentence end for the user, which
 * PluginFileSkippedText wraps into the full message.
 */
#include "core/plugins/PluginFile.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kt {
namespace {

// What this program is built as: the plug-ins it loads must be the same.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// Compared with EI_DATA, so a library of the other byte order is refused before any multi-byte
// header field is read as a number.
constexpr unsigned char kByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr unsigned kMachine = EM_S390;
#elif defined(__loongarch__)
constexpr unsigned kMachine = EM_LOONGARCH;
#else
#error "the processor's ELF machine number is missing here"
#endif

// Turns an ELF class byte into 64 or 32 for the messages; 0 marks a class byte that is neither.
int Bits(unsigned char elfClass)
{
    return elfClass == ELFCLASS64 ? 64 : elfClass == ELFCLASS32 ? 32 : 0;
}

// Reads exactly size bytes at offset at, retrying reads that a signal interrupts and continuing
// after partial reads. A read error, or the end of file before size bytes, gives false: asking 64
// bytes of a 40-byte file gets 40, then 0, so it fails.
bool ReadAt(int fd, qint64 at, void* to, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(to) + done, size_t(size - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString ElfProblem(int fd, qint64 size);

} // namespace

QString PluginFileProblem(const QString& path)
{
    // Through the door: a named pipe, a device or a folder by a plug-in's
    // name is said as what it is, never opened to wait or read.
    QString why;
    const int fd = OpenRegularFile(path, O_RDONLY, true, &why);
    if (fd < 0) {
        struct stat link {};
        // Only when OpenRegularFile gave no reason: lstat tells a dangling symbolic link apart
        // from a path with nothing at all.
        if (why.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("it is a symbolic link to a file that is not there");
        return why.isEmpty() ? QStringLiteral("it cannot be read (there is no such file)") : why;
    }
    struct stat info {};
    const QString problem = ::fstat(fd, &info) == 0 ? ElfProblem(fd, qint64(info.st_size))
                                                     : QStringLiteral("it cannot be read");
    ::close(fd);
    return problem;
}

namespace {

QString ElfProblem(int file, qint64 size)
{
    if (size == 0)
        return QStringLiteral("it is empty");

    unsigned char ident[EI_NIDENT] = {};
    if (size < EI_NIDENT || !ReadAt(file, 0, ident, EI_NIDENT) || ident[EI_MAG0] != ELFMAG0
        || ident[EI_MAG1] != ELFMAG1 || ident[EI_MAG2] != ELFMAG2 || ident[EI_MAG3] != ELFMAG3)
        return QStringLiteral("it is not an ELF shared library");
    // A 32-bit library in a 64-bit program gives "it is a 32-bit library, and this program is
    // 64-bit"; an unknown class byte gives the damaged-header message instead.
    if (ident[EI_CLASS] != kClass) {
        const int bits = Bits(ident[EI_CLASS]);
        if (bits == 0)
            return QStringLiteral("its ELF header is damaged (unknown word size %1)").arg(ident[EI_CLASS]);
        return QStringLiteral("it is a %1-bit library, and this program is %2-bit").arg(bits).arg(Bits(kClass));
    }
    if (ident[EI_DATA] != kByteOrder)
        return QStringLiteral("its byte order is not this machine's");

    ElfW(Ehdr) header;
    if (size < qint64(sizeof header) || !ReadAt(file, 0, &header, sizeof header))
        return QStringLiteral("it is truncated: the file ends inside its ELF header (%1 bytes)").arg(size);
    if (header.e_type != ET_DYN)
        return QStringLiteral("it is not a shared library (ELF type %1)").arg(header.e_type);
    if (header.e_machine != kMachine)
        return QStringLiteral("it is built for another processor (ELF machine %1, this machine is %2)")
            .arg(header.e_machine)
            .arg(kMachine);
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return QStringLiteral("its program headers are damaged");
    // Computed in 64 bits so that e_phoff plus all entries cannot wrap. For example, e_phoff 64
    // and 9 entries of 56 bytes end at byte 568, which must not exceed the file size.
    const quint64 headersEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(ElfW(Phdr));
    if (header.e_phoff > quint64(size) || headersEnd > quint64(size))
        return QStringLiteral("it is truncated: its program headers end at byte %1, the file has %2 bytes")
            .arg(headersEnd)
            .arg(size);

    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!ReadAt(file, qint64(header.e_phoff), segments.data(), qint64(segments.size() * sizeof(ElfW(Phdr)))))
        return QStringLiteral("its program headers cannot be read");
    bool loadable = false;
    for (const ElfW(Phdr)& s : segments) {
        loadable = loadable || s.p_type == PT_LOAD;
        if (s.p_filesz == 0)
            continue;
        // Written as filesz > size - offset only after offset <= size is known, so the sum never
        // overflows. A segment at 4096 with 8192 bytes in a 10000-byte file would end at 12288 and
        // is refused.
        if (s.p_offset > quint64(size) || s.p_filesz > quint64(size) - s.p_offset)
            return QStringLiteral("it is truncated: a segment ends at byte %1, the file has %2 bytes")
                .arg(quint64(s.p_offset) + quint64(s.p_filesz))
                .arg(size);
    }
    if (!loadable)
        return QStringLiteral("it has no loadable segment");
    return QString();
}

} // namespace

QString PluginFileSkippedText(const QString& path, const QString& problem)
{
    return QStringLiteral("The plug-in file %1 was not loaded: %2.").arg(QDir::toNativeSeparators(path), problem);
}

} // namespace kt
