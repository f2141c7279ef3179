#include "platform/IniFile.h"

#include "platform/FileSystemLock.h"
#include "platform/RegularFile.h"
#include "platform/TextCodec.h"
#include "platform/WholeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace kt {
namespace {

// One lock for every settings access of the process (threads), and for a
// write a lock on the file's folder shared with other processes: two copies
// of the program each read, change and rename the file, and without it one
// copy's rename would drop what the other wrote in between.
QMutex& FileLock()
{
    static QMutex lock;
    return lock;
}

// A write's lock on the file's folder, shared with other processes.
class FolderLock : public FileSystemLock {
public:
    explicit FolderLock(const QString& filePath) : FileSystemLock(QFileInfo(filePath).absolutePath(), On::Folder) {}
};

// One line of the file as stored: its bytes, its line end ("\r\n", "\n" or
// none for a last line without one), and its text. Each line is decoded on
// its own (UTF-8 when valid, else windows-1251), so one stray byte changes
// the reading of its own line only; a write puts back every line it does
// not change byte for byte.
struct Line {
    QByteArray raw;
    QByteArray eol;
    QString text;
};
using Lines = QList<Line>;

QString DecodeLine(const QByteArray& raw)
{
    return DecodeStoredText(raw);
}

Lines SplitLines(const QByteArray& bytes)
{
    Lines lines;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.raw = bytes.mid(pos);
            pos = bytes.size();
        } else {
            qsizetype end = nl;
            line.eol = "\n";
            if (end > pos && bytes[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            }
            line.raw = bytes.mid(pos, end - pos);
            pos = nl + 1;
        }
        line.text = DecodeLine(line.raw);
        lines << line;
    }
    // A byte-order mark belongs to the bytes of the first line, not to its text.
    if (!lines.isEmpty() && lines.front().raw.startsWith("\xEF\xBB\xBF"))
        lines.front().text = DecodeLine(lines.front().raw.mid(3));
    return lines;
}

// The file's lines; none of a missing file or of one that cannot be read
// (no regular file, or larger than any settings file), which sets
// unreadable (when given) if the file is there, with why.
Lines ReadLines(const QString& path, bool* unreadable = nullptr, QString* why = nullptr)
{
    QByteArray bytes;
    QString refusal;
    const WholeFileRead read = ReadWholeRegularFile(path, IniFile::kMaxFileBytes, &bytes, &refusal);
    if (unreadable)
        *unreadable = read == WholeFileRead::Refused;
    if (why)
        *why = refusal;
    return SplitLines(bytes);
}

// The lines a write changes: a file that is there but cannot be read is
// never replaced by what the write sets alone.
Lines ReadLinesToChange(const QString& path)
{
    bool unreadable = false;
    QString why;
    Lines lines = ReadLines(path, &unreadable, &why);
    if (unreadable)
        throw IniWriteError(path, why);
    return lines;
}

bool IsSectionLine(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool SplitKeyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (key)
        *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index range [begin, end) of the section's body lines, or begin = -1.
struct SectionRange {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionRange FindSection(const Lines& lines, const QString& section)
{
    SectionRange r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!IsSectionLine(lines[i].text, &name))
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (SameName(name, section))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = lines.size();
    return r;
}

// The whole file written anew through the program's one writer: owner-only
// permissions; a symbolic link in its place followed to the file it leads
// to; a file there that this user may not write left as it is.
void WriteLines(const QString& path, const Lines& lines)
{
    QByteArray out;
    for (const Line& line : lines)
        out.append(line.raw).append(line.eol);
    WholeFileOptions options;
    options.mode = 0600;
    options.exactMode = true;
    options.followLinks = true;
    options.keepUnwritable = true;
    QString why;
    if (!WriteWholeFile(path, out, options, &why))
        throw IniWriteError(path, why);
}

} // namespace

IniWriteError::IniWriteError(const QString& path, const QString& why)
    : std::runtime_error(QStringLiteral("Unable to write to %1: %2").arg(path, why).toStdString())
    , m_path(path)
    , m_why(why)
{
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::damage() const
{
    QMutexLocker guard(&FileLock());
    QByteArray bytes;
    QString why;
    switch (ReadWholeRegularFile(m_path, kMaxFileBytes, &bytes, &why)) {
    case WholeFileRead::Missing:
        return QString();
    case WholeFileRead::Refused:
        return why;
    case WholeFileRead::Read:
        break;
    }
    if (bytes.isEmpty())
        return QStringLiteral("it is empty");
    if (bytes.contains('\0'))
        return QStringLiteral("it holds NUL bytes, not text");
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return QStringLiteral("it holds binary data, not text");
    }
    return QString();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    Lines lines;
    {
        QMutexLocker guard(&FileLock());
        lines = ReadLines(m_path);
    }
    const SectionRange r = FindSection(lines, section);
    if (r.header < 0)
        return def;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        QString k, v;
        if (SplitKeyLine(lines[i].text, &k, &v) && SameName(k, key))
            return v.left(kMaxValueLength);
    }
    return def;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    static const QString kMissing = QStringLiteral("\x01missing\x01");
    return readString(section, key, kMissing) != kMissing;
}

QStringList IniFile::keys(const QString& section) const
{
    Lines lines;
    {
        QMutexLocker guard(&FileLock());
        lines = ReadLines(m_path);
    }
    QStringList out;
    const SectionRange r = FindSection(lines, section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        QString k;
        if (SplitKeyLine(lines[i].text, &k, nullptr))
            out << k;
    }
    return out;
}

namespace {

QString SingleLine(const QString& value)
{
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return clean;
}

Line MakeLine(const QString& text, const QByteArray& eol)
{
    return Line{text.toUtf8(), eol, text};
}

// The line end new lines get: that of the file's first line, else "\n".
QByteArray LineEnd(const Lines& lines)
{
    for (const Line& line : lines)
        if (!line.eol.isEmpty())
            return line.eol;
    return "\n";
}

// Inserts a line at index; a last line without a line end gets one first.
void InsertLine(Lines& lines, qsizetype index, const QString& text)
{
    const QByteArray eol = LineEnd(lines);
    if (index > 0 && lines[index - 1].eol.isEmpty())
        lines[index - 1].eol = eol;
    lines.insert(index, MakeLine(text, eol));
}

// Sets key=value in the lines, adding the section or the key when missing.
// Only the line of the key changes (or new lines are added).
void SetInLines(Lines& lines, const QString& section, const QString& key, const QString& value)
{
    const QString clean = SingleLine(value);
    SectionRange r = FindSection(lines, section);
    if (r.header < 0) {
        if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty())
            InsertLine(lines, lines.size(), QString());
        InsertLine(lines, lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        InsertLine(lines, lines.size(), key + QLatin1Char('=') + clean);
        return;
    }
    qsizetype lastKeyLine = r.header;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        QString k;
        if (!SplitKeyLine(lines[i].text, &k, nullptr))
            continue;
        if (SameName(k, key)) {
            const QString text = lines[i].text.left(lines[i].text.indexOf(QLatin1Char('='))).trimmed()
                                 + QLatin1Char('=') + clean;
            if (text != lines[i].text)
                lines[i] = MakeLine(text, lines[i].eol);
            return;
        }
        lastKeyLine = i;
    }
    InsertLine(lines, lastKeyLine + 1, key + QLatin1Char('=') + clean);
}

} // namespace

QHash<QString, QString> IniFile::readSection(const QString& section) const
{
    Lines lines;
    {
        QMutexLocker guard(&FileLock());
        lines = ReadLines(m_path);
    }
    QHash<QString, QString> out;
    const SectionRange r = FindSection(lines, section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        QString k, v;
        if (SplitKeyLine(lines[i].text, &k, &v) && !out.contains(k.toLower()))
            out.insert(k.toLower(), v.left(kMaxValueLength));
    }
    return out;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QMutexLocker guard(&FileLock());
    FolderLock processes(m_path);
    Lines lines = ReadLinesToChange(m_path);
    SetInLines(lines, section, key, value);
    WriteLines(m_path, lines);
}

void IniFile::writeStrings(const QString& section, const QList<QPair<QString, QString>>& keyValues)
{
    if (keyValues.isEmpty())
        return;
    QMutexLocker guard(&FileLock());
    FolderLock processes(m_path);
    Lines lines = ReadLinesToChange(m_path);
    for (const auto& kv : keyValues)
        SetInLines(lines, section, kv.first, kv.second);
    WriteLines(m_path, lines);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    QMutexLocker guard(&FileLock());
    FolderLock processes(m_path);
    Lines lines = ReadLinesToChange(m_path);
    const SectionRange r = FindSection(lines, section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        QString k;
        if (SplitKeyLine(lines[i].text, &k, nullptr) && SameName(k, key)) {
            lines.removeAt(i);
            WriteLines(m_path, lines);
            return;
        }
    }
}

} // namespace kt
