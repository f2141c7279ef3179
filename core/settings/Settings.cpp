/*
 * Wraps an IniFile with the program's conventions. The shared accessors turn line breaks into "##"
 * on write and back into "\r\n" on read, and apply the "-1" default rule. The plain accessors pass
 * values and defaults through unchanged.
 */
#include "core/settings/Settings.h"

#include "platform/ProgramPaths.h"

namespace kt {
namespace {
const QString kLineBreak = QStringLiteral("\r\n");
const QString kStoredBreak = QStringLiteral("##");

// A value as the shared writers store it: every line break becomes "##";
// Qt's text editors give bare line feeds, which are line breaks too.
QString StoredForm(QString value)
{
    // "\r\n" is replaced before a lone "\n" so that "a\r\nb" gives "a##b" rather than "a\r##b". A
    // bare "\r" is kept.
    value.replace(kLineBreak, kStoredBreak);
    value.replace(QLatin1Char('\n'), kStoredBreak);
    return value;
}
} // namespace

Settings::Settings(const QString& filePath)
    : m_file(filePath)
{
}

Settings Settings::Program()
{
    return Settings(SettingsFilePath());
}

QString Settings::ReadIniValue(const QString& section, const QString& key, const QString& defaultValue) const
{
    // For example, reading a missing LAST_DIR with default "-1" returns "LAST_DIR".
    const QString def = defaultValue == QLatin1String("-1") ? key : defaultValue;
    QString value = m_file.readString(section, key, def);
    // Every "##" comes back as "\r\n", even one the user typed, so a bare "\n" written here reads
    // back as "\r\n".
    value.replace(kStoredBreak, kLineBreak);
    return value;
}

void Settings::WriteIniValue(const QString& section, const QString& key, const QString& value)
{
    m_file.writeString(section, key, StoredForm(value));
}

void Settings::WriteIniValues(const QString& section, const QList<QPair<QString, QString>>& keyValues)
{
    QList<QPair<QString, QString>> stored;
    stored.reserve(keyValues.size());
    for (const auto& kv : keyValues)
        stored.append({kv.first, StoredForm(kv.second)});
    m_file.writeStrings(section, stored);
}

QString Settings::ReadPlain(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_file.readString(section, key, defaultValue);
}

QString Settings::ReadPlainKeyDefault(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_file.readString(section, key, defaultValue == QLatin1String("-1") ? key : defaultValue);
}

void Settings::WritePlain(const QString& section, const QString& key, const QString& value)
{
    m_file.writeString(section, key, value);
}

} // namespace kt
