#pragma once
// Small first-release databases on real files, and what the upgrade tests
// compare before and after a run.

#include "plugins/restructor/upgrade/Changer.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace kt::test {

// A few tables as the first release shipped them: older ad tables without
// the columns added later (basetyre still with use_of_tyre), a history
// table, a stock table and an older dictionary, plus tables the target
// does not name; indexes, a trigger and a view; rows with quoted texts,
// decimal-comma dates and real numbers.
extern const char* const kFirstReleaseSql;

// Runs SQL text on a new database file.
void MakeDatabase(const QString& path, const QString& sql);

// Runs the upgrade on the file through its own connection, closed
// afterwards; the statuses it reported are appended to statuses.
struct UpgradeRun {
    restructure::TChanger::Outcome outcome = restructure::TChanger::Outcome::NotRun;
    QStringList statuses;
    QStringList created;
    QStringList rebuilt;
    QString failure;
    bool threw = false;
};
UpgradeRun RunUpgrade(const QString& path,
                      std::vector<restructure::TDatabaseStructure> structures = restructure::FillStructures(),
                      const std::function<void(restructure::TChanger&, Database&)>& prepare = {});

// Everything a database holds: its schema and every row of every table.
struct DatabaseDump {
    std::vector<QStringList> schema;
    std::map<QString, std::vector<QStringList>> rows;
    bool operator==(const DatabaseDump&) const = default;
};
DatabaseDump Dump(const QString& path);

// The rows of a table as maps column -> value (NULL as "<NULL>"), by rowid.
std::vector<std::map<QString, QString>> RowsByName(const QString& path, const QString& table);

} // namespace kt::test
