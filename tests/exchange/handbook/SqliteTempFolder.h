#pragma once
// Points SQLite's temporary files (a sorter's runs, a temporary table's
// pages) at a folder for the object's lifetime: where a test counts what
// the program writes.

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace kt::test {

class SqliteTempFolder {
public:
    explicit SqliteTempFolder(const QString& folder) : m_before(sqlite3_temp_directory)
    {
        sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(folder).constData());
    }
    ~SqliteTempFolder()
    {
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = m_before;
    }
    SqliteTempFolder(const SqliteTempFolder&) = delete;
    SqliteTempFolder& operator=(const SqliteTempFolder&) = delete;

private:
    char* m_before;
};

} // namespace kt::test
