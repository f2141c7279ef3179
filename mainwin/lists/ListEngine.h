#pragma once
// The list engine: loads the fourteen ad lists from the database and keeps
// everything around a list (count line, status text, Sold caption, enabled
// commands) in line with its rows and its current row.
//
// A section's list is read by one query: the section's list query, its own
// WHERE fragment, the owner test (no row marked "del", only the program
// ID's ads), the quick-search, view-mode and extended conditions, and the
// sort. Every value goes in as a bound parameter. The rows are packed as
// read (SectionRows) and the grid's model makes a cell's text only when the
// grid shows it, so a list of 100,000 ads loads in about the time SQLite
// needs to run its query.
//
// A full reload shows the list on screen first and at once; the other
// sections load in the background, each on its own read connection to the
// database file and in parallel, and are shown as they arrive (the status
// line says how many are still loading). A section's own load (a search, a
// sort, a filter) always takes the place of its background load. Whenever
// a load lands, the current row stays on the ad it was on while that ad is
// listed, so a command given before (its confirmation or editor still open)
// and the list keep meaning the same ad.
//
// Before a section's load or a full reload reads any row, the site's numbers
// an upload kept beside the database are written into their rows
// (WriteKeptRecordsFirst, AdStore.h), so that an ad the site accepted is
// listed as sent, with its number.

#include "core/db/Database.h"
#include "sections/CellFormatter.h"
#include "sections/SectionState.h"
#include "store/AdStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QTableView;

namespace kt {

class TFrmMain;
class TDtModMain;
class SectionListModel;
class CurrentRowTracker;

// The list query of a section: text and values.
struct ListQuery {
    QString sql;
    SqlParams params;
};

// The query that loads a section for the given owner (program ID).
ListQuery ComposeListQuery(int section, const SectionState& state, const QString& programId);

// What a list's result set depends on: its conditions and their values
// (not the sort). A load with another key starts a new result set.
QString ResultSetKey(const ListQuery& query);

// Runs the query and packs every row's fields that the section's list
// columns read. Throws DbError when the query fails, or when a field the
// columns read is not among the query's columns.
SectionRows LoadSectionRows(Database& db, int section, const ListQuery& query);

// The shown text of one list cell for row `row` of an open query (the ad
// store's re-selected rows use the same formatter).
QString FormatCellValue(const RConvert& convert, const Query& query, int row = -1);

// The ending of the word "ad" after a count (AdWordForms index): 1 ad, 2-4
// ads, 0 and 5-20 ads; above 20 by the last digit.
int AdWordFormIndex(int count);
// "(3 ads)": the count line above a list.
QString CountLineText(int count);
// The status text of the current ad's upload state (local_value) and site
// number; nullopt when the state leaves the text as it was.
std::optional<QString> SyncStateText(const QString& localValue, const QString& siteNumber);
// "Unsell" for a sold ad (saled "1"), else "Sold".
QString SoldCaption(const QString& saled);

// The view-mode conditions: 0 "All", 1 "Not sent".
SqlCondition StateFilterCondition(int mode);

class ListEngine : public QObject, public AdListObserver {
    Q_OBJECT
public:
    ListEngine(TFrmMain& window, SectionStates& states, TDtModMain& dm);
    ~ListEngine() override;

    // Gives every grid its model, cell painter, header and row tracking,
    // and tells the ad store about the rows. Run once the grids exist.
    void attach();

    // Loads one section: query, rows, grid, view refresh. False when the
    // list could not be read: it is then shown empty (0 ads, no row
    // commands) and "The list could not be loaded: <reason>" is shown (for
    // another program's lock: that the file is in use by another program);
    // lastError says why.
    bool LoadSection(int section);
    // Loads every section of SectionsToLoad and sets ListsLoaded (also
    // after a failure): the section on screen at once, the others in the
    // background (at once too when the database is no file a second
    // connection can open). Mode does not change the load. False when the
    // section on screen failed (shown empty); the others are loaded all the
    // same. However many of its lists fail, the reload says so once.
    bool ReloadSections(const QString& mode = QStringLiteral(" "));
    // The start holds back what its reload of the lists would say of a
    // failure until it ends: a lock met there is the start's to tell (as
    // the file in use, and it may end the program for it). EndFailureHold
    // says it when the program runs on; when the start ended the program,
    // nothing of that reload is said, also of lists that fail later.
    void HoldFailureReports();
    void EndFailureHold(bool runsOn);
    // Widens the column, at the first load of its section that has rows, to
    // what the widest of the first rows' values needs (a column whose width
    // was stored keeps it).
    void fitColumnToValues(int section, int column);

    // Sections still loading in the background. While one of them waits
    // for another program's lock, the status beside the count of lists
    // left says so, naming the file.
    int backgroundLoads() const;
    // Waits for the background loads and shows their rows; false when one
    // of them failed since the last full reload.
    bool WaitForLists();
    // The grid shows the section's rows; mode 1 only the enabled state of
    // the row commands.
    void FillSectionGrid(int section, int mode);
    // The count line, the status text, the Sold caption and the enabled
    // commands and search controls of a section.
    void UpdateSectionView(int section);
    // The view mode (0 all, 1 not sent) of a section, then its load.
    void SetStateFilter(int section, int mode);

    // The loaded row current in a section's list; -1 when the list is empty.
    int currentRow(int section) const;
    // Makes a loaded row current (clamped to the rows; nothing on an empty list).
    void setCurrentRow(int section, int row);
    // Repaints the band of the section's current row at loaded row `row`
    // (after a change the grid itself did not see, such as the Sold command's).
    void TrackCurrentRow(int section, int row);

    SectionListModel* model(int section) const { return m_models[static_cast<std::size_t>(section)]; }
    SectionStates& states() { return m_states; }
    const QString& lastError() const { return m_lastError; }

    // AdListObserver: the store's single-row changes.
    void rowsAboutToBeInserted(int section, int first, int last) override;
    void rowsInserted(int section, int first, int last) override;
    void rowAboutToBeRemoved(int section, int row) override;
    void rowRemoved(int section, int row) override;
    void rowsChanged(int section, int first, int last) override;
    void sectionViewChanged(int section) override;

private:
    struct BackgroundResult;
    // ownConnection: read on a connection of its own (memory-mapped) where
    // one can see what the program's connection sees.
    bool loadSection(int section, bool refresh, bool ownConnection = false);
    void ReportLoadFailure();
    // A failure of the last full reload: told once for the reload, or held.
    void ReportReloadFailure();
    bool canReadElsewhere() const;
    // Shows freshly read rows: the ad current before stays current while
    // it is listed; else a new result set from its first row and top, the
    // same one at the row current before; never a sideways move.
    void showRows(int section, SectionRows&& rows, const QString& resultSet, bool refresh);
    void startBackgroundLoad(int section);
    void backgroundLoaded(int section, quint64 generation, BackgroundResult& result);
    // A background load of the section waits for another program's lock on the file.
    void backgroundWaits(int section, quint64 generation, const QString& file);
    void showLoadingState();
    void fitColumns(int section);
    void reloadIfPending(int section);
    QTableView* grid(int section) const;
    void enableRowCommands(int section);

    TFrmMain& m_window;
    SectionStates& m_states;
    TDtModMain& m_dm;
    std::array<SectionListModel*, kSectionCount> m_models{};
    std::array<QPointer<CurrentRowTracker>, kSectionCount> m_trackers{};
    std::array<int, kSectionCount> m_removedCurrent{};
    QString m_lastError;
    int m_lastErrorCode = 0;   // SQLite's code of the last failure
    // Per section: the count of loads started (a background result of an
    // older one is dropped), whether one is under way in the background,
    // and the result set shown.
    std::array<quint64, kSectionCount> m_generation{};
    std::array<bool, kSectionCount> m_pending{};
    // The file a background load under way waits for (another program's lock), else "".
    std::array<QString, kSectionCount> m_waitingFor{};
    std::array<QString, kSectionCount> m_resultSet{};
    std::array<std::vector<int>, kSectionCount> m_fitColumns{};
    bool m_backgroundFailed = false;
    bool m_reloadFailureTold = false;   // the last full reload's failure has been told (or told by the start)
    bool m_reportsHeld = false;         // see HoldFailureReports
    bool m_failureHeld = false;         // a failure waits for the end of the hold
    QThreadPool m_pool;
    // The background connections at work, interrupted when the engine goes.
    std::shared_ptr<std::mutex> m_runningLock = std::make_shared<std::mutex>();
    std::shared_ptr<std::set<sqlite3*>> m_running = std::make_shared<std::set<sqlite3*>>();
    // Whether each list has loaded once: until then its one empty row is no ad.
    std::array<bool, kSectionCount> m_loaded{};
};

} // namespace kt
