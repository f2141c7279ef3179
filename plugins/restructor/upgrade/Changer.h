#pragma once
// TChanger brings a live database to the target structure.
//
// One run (Execute): check every entry of the structure text; split it into
// tables; create every target table the database lacks; rebuild every
// existing table that lacks a target column or whose column differs from
// its target. Everything the run changes is one transaction: when any step
// fails the database file is left exactly as it was.
//
// A rebuild keeps every row, every live column (also those the target does
// not list), the primary key, the defaults, the unique constraints and the
// table's indexes and triggers. New columns stand after the live ones and
// hold their defaults in every copied row; a column with a rename target
// takes its new name and keeps its values.
//
// Progress is reported through OnStatus with the texts below, in this
// order: kStatusCheck; CreateTableStatus(name) before each new table;
// kStatusModifying; kStatusLoading at the end of every run, also a failed
// one. OnDone follows the last status.

#include "core/db/Database.h"
#include "plugins/restructor/upgrade/TargetStructure.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kt::restructure {

inline constexpr const char* kStatusCheck = "data structure check ...";
inline constexpr const char* kStatusModifying = "modifying tables ";
inline constexpr const char* kStatusLoading = "Loading ...";
// "create new tables [table: <name>]"
QString CreateTableStatus(const QString& table);

class TChanger {
public:
    using StatusHandler = std::function<void(const QString& text)>;
    using DoneHandler = std::function<void(TChanger& sender)>;

    // Works with element 0 of structures, on the open connection db.
    TChanger(std::vector<TDatabaseStructure> structures, Database& db);
    ~TChanger();
    TChanger(const TChanger&) = delete;
    TChanger& operator=(const TChanger&) = delete;

    StatusHandler OnStatus;
    DoneHandler OnDone;

    // The whole run. A bad check value changes nothing and returns normally
    // (Result() == BadStructure). A failure while creating a table or
    // reading a live table rolls everything back and is thrown after the
    // final status and OnDone. A failure while rebuilding rolls everything
    // back and returns normally with Result() == RolledBack and the reason
    // in Failure().
    void Execute();

    enum class Outcome { NotRun, BadStructure, Done, RolledBack, Failed };
    Outcome Result() const { return m_outcome; }
    QString Failure() const { return m_failure; }
    // The tables the last run created and rebuilt (empty unless committed).
    const QStringList& CreatedTables() const { return m_created; }
    const QStringList& RebuiltTables() const { return m_rebuilt; }

    // The steps of a run, each usable on its own.
    bool CheckStructure(const QString& text) const;
    void Parse();
    // Nothing is written (no write transaction is begun) when the file is
    // as the target has it: no table to create or rebuild, no history
    // index missing.
    void Apply();
    // Whether Apply has anything to write, found by reading alone.
    bool NeedsChange();
    std::vector<TTableInfo*> NewTables();
    void CreateTables(const std::vector<TTableInfo*>& list);
    std::vector<TTableInfo*> ExistingTables();
    // Compares every table of list with its live form, keeps those that
    // need work and rebuilds them; false (and Failure()) when a statement
    // of the rebuild failed, which leaves the caller to roll back.
    bool RebuildTables(std::vector<TTableInfo*>& list);
    TTableInfo LiveTableInfo(const QString& name);
    // Fills target.Defs, InsertList and SelectList; all three stay empty
    // when the live table already matches the target.
    void CompareTable(TTableInfo& target, const TTableInfo& live);
    static bool ColumnDiffers(const TTableStruct& target, const TTableStruct& live);
    static int FindColumn(const QString& name, const TTableInfo& info);
    void CurrentStructure(TDatabaseStructure& record);
    void DoStatus(const QString& text);

    const std::vector<TTableInfo>& Tables() const { return m_tables; }

    // Where temporary table names come from (DrawTempName unless replaced).
    // A drawn name that is already taken is drawn again.
    std::function<QString()> TempNameSource;

private:
    struct Plan;
    Plan MakePlan(TTableInfo& target, const TTableInfo& live);
    void RunPlan(const Plan& plan);
    QString UniqueTempName(const QStringList& taken);
    void Finish();

    std::vector<TDatabaseStructure> m_structures;
    TDatabaseStructure m_current;
    std::vector<TTableInfo> m_tables;
    Database& m_db;
    std::vector<Plan> m_plans;

    Outcome m_outcome = Outcome::NotRun;
    QString m_failure;
    QStringList m_created;
    QStringList m_rebuilt;
};

// Gives every history table (name ending in "_res" with a par_id column) an
// index on par_id when it has none, so that an ad's versions are found
// without reading the whole table. The structure comparison ignores
// indexes and a rebuild keeps them. Every run does this before it commits.
void EnsureHistoryIndexes(Database& db);
// Whether a history table lacks that index, found by reading alone.
bool HistoryIndexesMissing(Database& db);

// An SQL identifier between double quotes, inner double quotes doubled.
QString QuoteName(const QString& name);
// The value of a live default as the schema declares it: a quoted string
// loses its quotes (doubled quotes become single ones), other forms stay.
QString DefaultValue(const QString& declared);

} // namespace kt::restructure
