#pragma once
// The program's settings file, KtOffline.ini beside the executable.
//
// ReadIniValue/WriteIniValue are the shared accessors most of the program
// uses: "##" in a stored value stands for a line break, and a read whose
// default is exactly "-1" falls back to the key's own name. The plain
// readers and writers (start-up, proxy settings, upload) do no "##"
// translation. Every access opens the file anew; nothing is cached.

#include "core/settings/SettingsKeys.h"
#include "platform/IniFile.h"

#include <QString>

namespace kt {

class Settings {
public:
    explicit Settings(const QString& filePath);

    // The program's own settings file (program folder + "KtOffline.ini").
    static Settings Program();

    const QString& filePath() const { return m_file.path(); }

    // Shared accessors.
    QString ReadIniValue(const QString& section, const QString& key, const QString& defaultValue) const;
    void WriteIniValue(const QString& section, const QString& key, const QString& value);
    QString ReadIniValue(const SettingKey& k) const { return ReadIniValue(k.section, k.key, k.defaultValue); }
    void WriteIniValue(const SettingKey& k, const QString& value) { WriteIniValue(k.section, k.key, value); }
    // Several keys of one section in one rewrite of the file (same rules as WriteIniValue).
    void WriteIniValues(const QString& section, const QList<QPair<QString, QString>>& keyValues);

    // Plain readers and writer: no "##" translation, default used as given.
    QString ReadPlain(const QString& section, const QString& key, const QString& defaultValue) const;
    QString ReadPlain(const SettingKey& k) const { return ReadPlain(k.section, k.key, k.defaultValue); }
    // The upload thread's reader: the "-1" rule, no "##" translation.
    QString ReadPlainKeyDefault(const QString& section, const QString& key, const QString& defaultValue) const;
    void WritePlain(const QString& section, const QString& key, const QString& value);
    void WritePlain(const SettingKey& k, const QString& value) { WritePlain(k.section, k.key, value); }

    QStringList Keys(const QString& section) const { return m_file.keys(section); }
    // The stored (plain) values of a whole section in one read, keys lower-cased.
    QHash<QString, QString> ReadSectionPlain(const QString& section) const { return m_file.readSection(section); }
    void DeleteKey(const QString& section, const QString& key) { m_file.deleteKey(section, key); }

private:
    IniFile m_file;
};

} // namespace kt
