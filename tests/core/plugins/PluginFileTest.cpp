// The check of a plug-in file before it is loaded, on copies of a real
// built plug-in: whole, truncated at the places that matter, and altered in
// the header fields the check reads.
#include "core/plugins/PluginFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <functional>

using namespace kt;
using namespace kt::test;

TEST(PluginFile, OnlyACompleteSharedObjectOfThisMachineMayBeLoaded)
{
    // KT_RESTRUCTOR_FILE is the path of a built plug-in, given at compile time. The header is
    // copied out with memcpy, so reading its fields does not depend on the alignment of the byte
    // array.
    const QByteArray real = FileBytes(QStringLiteral(KT_RESTRUCTOR_FILE));
    ElfW(Ehdr) header;
    std::memcpy(&header, real.constData(), sizeof header);
    // The end of the last segment that has bytes in the file.
    quint64 lastEnd = 0;
    // Program headers start at e_phoff and follow one another. lastEnd is the largest p_offset +
    // p_filesz, the length a whole file must reach.
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, real.constData() + header.e_phoff + i * sizeof ph, sizeof ph);
        lastEnd = std::max<quint64>(lastEnd, ph.p_offset + ph.p_filesz);
    }
    // The 100000-byte case counts as truncated only if the segments end beyond that point.
    ASSERT_GT(lastEnd, 100000u);
    // Returns a copy of the plug-in in which n bytes at offset at are replaced by bytes.
    const auto patched = [&real](std::size_t at, const void* bytes, std::size_t n) {
        QByteArray b = real;
        std::memcpy(b.data() + at, bytes, n);
        return b;
    };
    // Each altered field gets a value this build cannot have: the other word size, the other byte
    // order, ET_EXEC instead of a shared object, and a processor other than the one in the header.
    const unsigned char otherClass = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
    const unsigned char otherOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB;
    const ElfW(Half) executable = ET_EXEC;
    const ElfW(Half) otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* problem;   // "" when the file may be loaded
    };
    // Cutting at lastEnd - 1 leaves the last segment one byte short. Cutting 20 bytes past e_phoff
    // ends inside the first program header. 40 bytes is less than an ELF header of either word
    // size, which is 52 or 64.
    const Case cases[] = {
        {"as built", real, ""},
        {"truncated to 100000 bytes", real.left(100000), "it is truncated: a segment ends at byte "},
        {"one byte short of its last segment", real.left(qsizetype(lastEnd) - 1), "it is truncated: a segment ends at byte "},
        {"cut inside its program headers", real.left(qsizetype(header.e_phoff) + 20),
         "it is truncated: its program headers end at byte "},
        {"cut inside its ELF header", real.left(40), "it is truncated: the file ends inside its ELF header (40 bytes)"},
        {"empty", QByteArray(), "it is empty"},
        {"text", QByteArray("not a library\n"), "it is not an ELF shared library"},
        {"other word size", patched(EI_CLASS, &otherClass, 1),
         sizeof(void*) == 8 ? "it is a 32-bit library, and this program is 64-bit"
                            : "it is a 64-bit library, and this program is 32-bit"},
        {"other byte order", patched(EI_DATA, &otherOrder, 1), "its byte order is not this machine's"},
        {"an executable", patched(offsetof(ElfW(Ehdr), e_type), &executable, sizeof executable),
         "it is not a shared library (ELF type 2)"},
        {"other processor", patched(offsetof(ElfW(Ehdr), e_machine), &otherMachine, sizeof otherMachine),
         "it is built for another processor"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes to the same path, replacing what the previous case left there.
        const QString path = dir.filePath(QStringLiteral("Restructor.ktp"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const QString problem = PluginFileProblem(path);
        // Problems that carry numbers are matched by their fixed start. An empty expected problem
        // requires no problem at all.
        EXPECT_TRUE(QString::fromLatin1(c.problem).isEmpty() ? problem.isEmpty() : problem.startsWith(QLatin1String(c.problem)))
            << problem.toStdString();
    }
    EXPECT_TRUE(PluginFileProblem(dir.filePath(QStringLiteral("missing.ktp"))).startsWith(QLatin1String("it cannot be read")));
    // The skip notice joins the path and the problem into one sentence that ends with a period.
    EXPECT_EQ(PluginFileSkippedText(QStringLiteral("/p/Plug-ins/R.ktp"), QStringLiteral("it is empty")),
              QStringLiteral("The plug-in file /p/Plug-ins/R.ktp was not loaded: it is empty."));
}
