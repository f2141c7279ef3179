#include "platform/IniFile.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

namespace kt {
namespace {

// One lock for every settings write and read of the process: reads are a
// handful of small file accesses, so sharing one lock costs nothing.
QMutex& FileLock()
{
    static QMutex lock;
    return lock;
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QString text = DecodeStoredText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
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

SectionRange FindSection(const QStringList& lines, const QString& section)
{
    SectionRange r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!IsSectionLine(lines[i], &name))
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

void WriteLines(const QString& path, const QStringList& lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw IniWriteError(path);
    QByteArray out;
    for (const QString& line : lines)
        out.append(line.toUtf8()).append('\n');
    if (f.write(out) != out.size())
        throw IniWriteError(path);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit())
        throw IniWriteError(path);
}

} // namespace

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString())
    , m_path(path)
{
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    QStringList lines;
    {
        QMutexLocker guard(&FileLock());
        lines = ReadLines(m_path);
    }
    const SectionRange r = FindSection(lines, section);
    if (r.header < 0)
        return def;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        QString k, v;
        if (SplitKeyLine(lines[i], &k, &v) && SameName(k, key))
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
    QStringList lines;
    {
        QMutexLocker guard(&FileLock());
        lines = ReadLines(m_path);
    }
    QStringList out;
    const SectionRange r = FindSection(lines, section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        QString k;
        if (SplitKeyLine(lines[i], &k, nullptr))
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

// Sets key=value in the lines, adding the section or the key when missing.
void SetInLines(QStringList& lines, const QString& section, const QString& key, const QString& value)
{
    const QString clean = SingleLine(value);
    SectionRange r = FindSection(lines, section);
    if (r.header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + clean;
        return;
    }
    qsizetype lastKeyLine = r.header;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        QString k;
        if (!SplitKeyLine(lines[i], &k, nullptr))
            continue;
        if (SameName(k, key)) {
            lines[i] = lines[i].left(lines[i].indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + clean;
            return;
        }
        lastKeyLine = i;
    }
    lines.insert(lastKeyLine + 1, key + QLatin1Char('=') + clean);
}

} // namespace

QHash<QString, QString> IniFile::readSection(const QString& section) const
{
    QStringList lines;
    {
        QMutexLocker guard(&FileLock());
        lines = ReadLines(m_path);
    }
    QHash<QString, QString> out;
    const SectionRange r = FindSection(lines, section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        QString k, v;
        if (SplitKeyLine(lines[i], &k, &v) && !out.contains(k.toLower()))
            out.insert(k.toLower(), v.left(kMaxValueLength));
    }
    return out;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QMutexLocker guard(&FileLock());
    QStringList lines = ReadLines(m_path);
    SetInLines(lines, section, key, value);
    WriteLines(m_path, lines);
}

void IniFile::writeStrings(const QString& section, const QList<QPair<QString, QString>>& keyValues)
{
    if (keyValues.isEmpty())
        return;
    QMutexLocker guard(&FileLock());
    QStringList lines = ReadLines(m_path);
    for (const auto& kv : keyValues)
        SetInLines(lines, section, kv.first, kv.second);
    WriteLines(m_path, lines);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    QMutexLocker guard(&FileLock());
    QStringList lines = ReadLines(m_path);
    const SectionRange r = FindSection(lines, section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        QString k;
        if (SplitKeyLine(lines[i], &k, nullptr) && SameName(k, key)) {
            lines.removeAt(i);
            WriteLines(m_path, lines);
            return;
        }
    }
}

} // namespace kt
