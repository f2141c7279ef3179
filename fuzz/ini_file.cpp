// The settings reader and writer on any file: every read returns, and a
// write of one key changes the bytes of one line (or adds lines) and
// leaves every other byte of the file as it was; the key then reads back.
#include "fuzz/FuzzSupport.h"
#include "platform/IniFile.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "ini_file: %s\n", what);
    std::abort();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kt;
    const QString path = fuzz::Folder() + QStringLiteral("/fuzz.ini");
    const QByteArray before = fuzz::Bytes(data, size);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(before);
    }
    IniFile ini(path);
    ini.readSection(QStringLiteral("S"));
    ini.keys(QStringLiteral("s"));
    ini.readString(QStringLiteral("S"), QStringLiteral("k"), QString());

    const QString value = QStringLiteral("v\u00e9 \u0416");
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), value);
    const QByteArray after = ReadAll(path);
    if (ini.readString(QStringLiteral("S"), QStringLiteral("K"), QString()) != value)
        Fail("the written key does not read back");

    // What the write took out of the old bytes lies within one line.
    qsizetype prefix = 0;
    const qsizetype common = std::min(before.size(), after.size());
    while (prefix < common && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArray removed = before.mid(prefix, before.size() - prefix - suffix);
    if (removed.contains('\n'))
        Fail("a write changed bytes beyond the line of its key");
    return 0;
}
