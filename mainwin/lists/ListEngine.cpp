#include "mainwin/lists/ListEngine.h"

#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/db/NumberText.h"
#include "core/login/Login.h"
#include "core/text/StoredText.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/CurrentRow.h"
#include "mainwin/lists/ListCellDelegate.h"
#include "mainwin/lists/SectionListModel.h"
#include "mainwin/lists/SectionPage.h"
#include "sections/DictTables.h"
#include "sections/ListColumns.h"
#include "sections/SqlTexts.h"
#include "store/AdStore.h"
#include "store/FilterRow.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace kt {

namespace {

// The owner test: no row marked for deletion, only the program ID's ads.
constexpr const char* kOwnerTest = " (bs.local_param <> \"del\") and ( bs.id_user=?)";

struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// Sets the wait cursor while it lives.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The state of a sub-section of the model; nullopt when there is none.
std::optional<qint32> SubSectionState(int group, int sub)
{
    if (group < 0 || group >= static_cast<int>(VolumGroups.size()))
        return std::nullopt;
    const auto& records = VolumGroups[static_cast<std::size_t>(group)];
    if (sub < 0 || sub >= static_cast<int>(records.size()))
        return std::nullopt;
    return records[static_cast<std::size_t>(sub)].State;
}

std::optional<qint32> CurrentSubSectionState()
{
    return SubSectionState(CurrentGroup, CurrentVolumIndex(CurrentGroup));
}

// The last list column whose column text is exactly this name; 0 when none.
int LastColumnNamed(int section, std::string_view name)
{
    int found = 0;
    const auto columns = ListColumns(section);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        if (columns[static_cast<std::size_t>(c)].Convert.Column == name)
            found = c;
    return found;
}

} // namespace

// --- The query and the rows ----------------------------------------------------------

ListQuery ComposeListQuery(int section, const SectionState& state, const QString& programId)
{
    ListQuery q;
    const QString blank = QStringLiteral(" ");
    q.sql = SqlText(section, kListQuery) + QStringLiteral(" WHERE ") + WhereFragment(section, kWhereHead)
            + QLatin1String(kOwnerTest) + blank + state.quickFilter.text + blank + state.stateFilter.text + blank
            + state.extFilter.text + blank + QStringLiteral("order by ") + state.sortOrder.OrderText;
    q.params.push_back(programId);
    for (const SqlCondition* c : {&state.quickFilter, &state.stateFilter, &state.extFilter})
        q.params.insert(q.params.end(), c->params.begin(), c->params.end());
    return q;
}

QString ResultSetKey(const ListQuery& query)
{
    // The text between the owner test and the sort holds the conditions.
    QString key = query.sql.section(QLatin1String(kOwnerTest), 1);
    key.truncate(key.lastIndexOf(QLatin1String("order by ")));
    for (const SqlValue& value : query.params)
        key += QLatin1Char('\x1f') + value.toString();
    return key;
}

SectionRows LoadSectionRows(Database& db, int section, const ListQuery& query)
{
    sqlite3* h = db.handle();
    if (!h)
        throw DbError(QStringLiteral("The database is not open"), SQLITE_MISUSE);
    const RowLayout& layout = RowLayout::Of(section);

    StatementGuard guard;
    const QByteArray sql = query.sql.toUtf8();
    int rc = sqlite3_prepare_v2(h, sql.constData(), static_cast<int>(sql.size()), &guard.stmt, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqliteError(h, rc);
    if (!guard.stmt)
        throw DbError(QStringLiteral("The list query is empty"), SQLITE_MISUSE);
    BindParams(h, guard.stmt, query.params);

    // The query column of every field the cells read, found once.
    const int queryColumns = sqlite3_column_count(guard.stmt);
    std::vector<int> columns;
    columns.reserve(static_cast<std::size_t>(layout.fields().size()));
    for (const QString& field : layout.fields()) {
        int found = -1;
        for (int c = 0; c < queryColumns && found < 0; ++c)
            if (field.compare(QString::fromUtf8(sqlite3_column_name(guard.stmt, c)), Qt::CaseInsensitive) == 0)
                found = c;
        if (found < 0)
            throw DbError(QStringLiteral("Field '%1' not found").arg(field), SQLITE_ERROR);
        columns.push_back(found);
    }

    SectionRows::PackedRows packed;
    packed.layout = &layout;
    packed.text.reserve(64 * 1024);
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
        for (int c : columns) {
            switch (sqlite3_column_type(guard.stmt, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_FLOAT:
                AppendRealText(packed.text, sqlite3_column_double(guard.stmt, c));
                break;
            default: {
                // Packed as UTF-8: an older file's windows-1251 text converted.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(guard.stmt, c));
                AppendStoredTextUtf8(packed.text, text, static_cast<std::size_t>(sqlite3_column_bytes(guard.stmt, c)));
                break;
            }
            }
            if (packed.text.size() > std::numeric_limits<quint32>::max())
                throw DbError(QStringLiteral("The list is too large"), SQLITE_TOOBIG);
            packed.ends.push_back(static_cast<quint32>(packed.text.size()));
        }
        ++packed.rows;
    }
    if (rc != SQLITE_DONE)
        ThrowSqliteError(h, rc);
    return SectionRows(std::move(packed));
}

QString FormatCellValue(const RConvert& convert, const Query& query, int row)
{
    CellFormatter formatter(convert);
    const QStringList missing = formatter.bind(query);
    if (!missing.isEmpty())
        throw DbError(QStringLiteral("Field '%1' not found").arg(missing.front()), SQLITE_ERROR);
    return formatter.text(query, row < 0 ? query.row() : row);
}

// --- What the lists show --------------------------------------------------------------

int AdWordFormIndex(int count)
{
    const int d = count <= 20 ? count : count % 10;
    if (d == 1)
        return 0;
    if (d >= 2 && d <= 4)
        return 1;
    return 2;
}

QString CountLineText(int count)
{
    const std::string_view ending = AdWordForms[static_cast<std::size_t>(AdWordFormIndex(count))];
    return QStringLiteral("(") + QString::number(count) + Tr(" ad") + ToQString(ending) + QStringLiteral(")");
}

std::optional<QString> SyncStateText(const QString& localValue, const QString& siteNumber)
{
    if ((localValue == QLatin1String("2") || localValue == QLatin1String("1")) && !siteNumber.isEmpty())
        return Tr("sent on a server");
    if (localValue == QLatin1String("1") && siteNumber.isEmpty())
        return Tr("sent on a server, but confirmation is not received");
    if (localValue == QLatin1String("0"))
        return Tr("not sent on a server");
    return std::nullopt;
}

QString SoldCaption(const QString& saled)
{
    return saled == QLatin1String("1") ? Tr("Unsell") : Tr("Sold");
}

SqlCondition StateFilterCondition(int mode)
{
    if (mode == 1)
        return SqlCondition(QStringLiteral("and (local_value < \"1\")"));
    return SqlCondition(QStringLiteral("and ((local_value = \"0\") or (local_value = \"1\") or (local_value = \"2\"))"));
}

// --- ListEngine ------------------------------------------------------------------------

// What a background load hands back to the window.
struct ListEngine::BackgroundResult {
    SectionRows rows;
    QString resultSet;
    QString error;   // empty when the rows were read
    int errorCode = 0;
};

namespace {

// Reads a section's rows on a read-only connection of its own to the
// database file; the connection is listed in `running` while it works, so
// that the engine can interrupt it when it goes. A failure leaves SQLite's
// words in error and its code in errorCode.
void LoadOnOwnConnection(const QString& path, int section, const ListQuery& query, std::mutex& lock,
                         std::set<sqlite3*>& running, const LockWaitShare& lockWait, SectionRows& rows,
                         QString& error, int& errorCode, bool mapped)
{
    sqlite3* h = nullptr;
    const QByteArray file = path.toUtf8();
    const int opened = sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    if (opened != SQLITE_OK) {
        error = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("Cannot open the database");
        errorCode = opened;
        sqlite3_close(h);
        return;
    }
    // Another program's lock (or the program's own connection writing) is
    // waited for as the program's connection waits, and once for all the
    // lists and that connection together: a wait that ran out for one of
    // them is not waited again by the others while the lock stands.
    WaitForLocksAs(h, lockWait);
    // The list on screen reads the file through memory mapping: no copy of
    // every page into the connection's cache, which a one-pass read would
    // not use again. The background readers do not: their page faults on
    // one mapping would wait on each other.
    if (mapped)
        sqlite3_exec(h, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> guard(lock);
        running.insert(h);
    }
    try {
        Database db;
        db.adopt(h);
        RegisterTextFunctions(db);
        rows = LoadSectionRows(db, section, query);
    } catch (const DbError& e) {
        error = e.message();
        errorCode = e.code();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        running.erase(h);
    }
    sqlite3_close(h);
}

} // namespace

ListEngine::ListEngine(TFrmMain& window, SectionStates& states, TDtModMain& dm)
    : m_window(window)
    , m_states(states)
    , m_dm(dm)
{
    m_removedCurrent.fill(-1);
    // As many connections at once as the machine has cores beside the one
    // this thread reads the list on screen with.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kSectionCount));
}

ListEngine::~ListEngine()
{
    {
        std::lock_guard<std::mutex> guard(*m_runningLock);
        for (sqlite3* h : *m_running)
            sqlite3_interrupt(h);
    }
    m_pool.clear();
    m_pool.waitForDone();
    AdStore& store = AdStore::Program();
    if (store.observer() == this)
        store.setObserver(nullptr);
    if (store.lists() == &m_states)
        store.setLists(nullptr);
    for (QPointer<CurrentRowTracker>& t : m_trackers)
        delete t.data();
}

QTableView* ListEngine::grid(int section) const
{
    return m_window.SectionGrid(section);
}

void ListEngine::attach()
{
    const ListCellColors colors = ListCellColors::FromSkin(m_window.spSkinData1);
    const int rowHeight = m_window.spSkinData1.number(QStringLiteral("Grid"), QStringLiteral("cellheight"), 18);
    for (int s = 0; s < kSectionCount; ++s) {
        QTableView* g = grid(s);
        auto* header = new SectionHeaderView(m_states[s], g);
        header->setHighlightSections(false);
        header->setMinimumSectionSize(1);
        header->setSectionsClickable(true);
        g->setHorizontalHeader(header);
        header->setVisible(true);   // made after the grid was shown

        auto* model = new SectionListModel(m_states[s], g);
        g->setModel(model);
        g->setItemDelegate(new ListCellDelegate(g, model, colors, g));
        g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        g->verticalHeader()->setDefaultSectionSize(rowHeight);
        m_models[static_cast<std::size_t>(s)] = model;
        m_trackers[static_cast<std::size_t>(s)] =
            new CurrentRowTracker(g, m_states[s], [this, s] { UpdateSectionView(s); });
    }
    AdStore& store = AdStore::Program();
    store.setLists(&m_states);
    store.setObserver(this);
}

bool ListEngine::LoadSection(int section)
{
    WaitCursor wait;
    // The rows read as the site's numbers kept beside the database leave them.
    WriteKeptRecordsFirst(m_dm.DB1);
    const bool ok = loadSection(section, true);
    if (ok && m_states[section].rows.empty())
        grid(section)->viewport()->update();
    if (!ok && IsSection(section) && model(section))
        ReportLoadFailure();
    return ok;
}

bool ListEngine::loadSection(int section, bool refresh, bool ownConnection)
{
    if (!IsSection(section) || !model(section))
        return false;
    SectionState& state = m_states[section];
    const ListQuery query = ComposeListQuery(section, state, GetProgramId());
    // This load takes the place of any under way in the background.
    ++m_generation[static_cast<std::size_t>(section)];
    m_waitingFor[static_cast<std::size_t>(section)].clear();
    if (std::exchange(m_pending[static_cast<std::size_t>(section)], false))
        showLoadingState();
    SectionRows rows;
    try {
        QString error;
        int errorCode = 0;
        if (ownConnection && canReadElsewhere()) {
            LoadOnOwnConnection(m_dm.DB1.path(), section, query, *m_runningLock, *m_running, m_dm.DB1.lockWaitShare(),
                                rows, error, errorCode, true);
            if (!error.isEmpty())
                throw DbError(error, errorCode);
        } else {
            m_dm.NewDataPump();   // the loader's slot: its previous query goes
            rows = LoadSectionRows(m_dm.DB1, section, query);
        }
    } catch (const DbError& e) {
        // A list that did not load shows no rows: it counts 0 ads and its
        // row commands are off, so nothing acts on rows it does not hold.
        // The caller tells the user.
        m_lastError = e.message();
        m_lastErrorCode = e.code();
        model(section)->replaceRows(SectionRows());
        FillSectionGrid(section, -1);
        if (refresh)
            UpdateSectionView(section);
        return false;
    }
    showRows(section, std::move(rows), ResultSetKey(query), refresh);
    return true;
}

void ListEngine::showRows(int section, SectionRows&& rows, const QString& resultSet, bool refresh)
{
    SectionState& state = m_states[section];
    QTableView* g = grid(section);
    const QModelIndex previous = g->currentIndex();
    // The current ad (its id) before the reload: a command may be about it.
    const bool wasLoaded = std::exchange(m_loaded[static_cast<std::size_t>(section)], true);
    const QString previousAd = wasLoaded && previous.isValid() ? state.rows.cell(previous.row(), IdCols[section])
                                                               : QString();
    QString& shown = m_resultSet[static_cast<std::size_t>(section)];
    const bool newResultSet = shown != resultSet;
    shown = resultSet;
    // Setting the current cell scrolls it into view; a reload keeps the
    // columns where they were (a sort click must not move the list sideways).
    const int left = g->horizontalScrollBar()->value();
    model(section)->replaceRows(std::move(rows));
    const int column = previous.isValid() ? previous.column() : 0;
    if (!state.rows.empty()) {
        // The same ad stays current while it is listed (one pass over the
        // rows); else a new result set starts at its top, and the same one
        // at the row current before.
        const int kept = previousAd.isEmpty() ? -1 : state.rows.findRow(IdCols[section], previousAd);
        if (kept >= 0) {
            SetCurrentListRow(g, kept, column);
        } else if (newResultSet) {
            SetCurrentListRow(g, 0, column);
            g->verticalScrollBar()->setValue(0);
        } else {
            SetCurrentListRow(g, previous.isValid() ? previous.row() : 0, column);
        }
    }
    fitColumns(section);
    g->horizontalScrollBar()->setValue(left);
    FillSectionGrid(section, -1);
    if (refresh)
        UpdateSectionView(section);
}

void ListEngine::ReportLoadFailure()
{
    // Another program's lock is told as the file in use, not in SQLite's words.
    if (IsLockCode(m_lastErrorCode))
        SkinMessageDlg(Tr("The list could not be loaded.") + QStringLiteral("\n\n") + DatabaseInUseText(m_dm.DB1.path())
                           + QLatin1Char('.'),
                       MsgDlgType::Error, mbOK);
    else
        SkinMessageDlg(Tr("The list could not be loaded: %1").arg(m_lastError), MsgDlgType::Error, mbOK);
}

void ListEngine::ReportReloadFailure()
{
    if (m_reloadFailureTold)
        return;
    if (m_reportsHeld) {
        m_failureHeld = true;
        return;
    }
    m_reloadFailureTold = true;
    ReportLoadFailure();
}

void ListEngine::HoldFailureReports()
{
    m_reportsHeld = true;
}

void ListEngine::EndFailureHold(bool runsOn)
{
    if (!std::exchange(m_reportsHeld, false))
        return;
    if (!runsOn)
        m_reloadFailureTold = true;   // the start has told why it ended: nothing of its reload is told
    if (std::exchange(m_failureHeld, false))
        ReportReloadFailure();
}

bool ListEngine::ReloadSections(const QString& mode)
{
    Q_UNUSED(mode)
    // Before any list reads its rows: the site's numbers kept beside the
    // database are written into them (the lists already shown hear of it).
    WriteKeptRecordsFirst(m_dm.DB1);
    bool ok = true;
    m_backgroundFailed = false;
    m_reloadFailureTold = false;
    m_failureHeld = false;
    const bool onScreenListed = std::find(SectionsToLoad.begin(), SectionsToLoad.end(), CurrentSection)
                                != SectionsToLoad.end();
    // The others start loading in parallel on the pool's threads while the
    // list on screen loads here, on a core of its own, and shows at once.
    ListsLoaded = true;
    for (int s : SectionsToLoad)
        if (s != CurrentSection)
            startBackgroundLoad(s);
    if (onScreenListed) {
        WaitCursor wait;
        ok = loadSection(CurrentSection, true, true);
    }
    showLoadingState();
    for (int s = 0; s < kSectionCount; ++s) {
        grid(s)->viewport()->update();
        grid(s)->horizontalHeader()->viewport()->update();
    }
    // The shared controls show the list on screen.
    UpdateSectionView(CurrentSection);
    if (!ok)
        ReportReloadFailure();
    return ok;
}

void ListEngine::startBackgroundLoad(int section)
{
    if (!IsSection(section) || !model(section))
        return;
    const QString path = m_dm.DB1.path();
    if (!canReadElsewhere()) {
        // No second connection would see what this one sees: loaded here and now.
        if (!loadSection(section, true))
            m_backgroundFailed = true;
        return;
    }
    const std::size_t i = static_cast<std::size_t>(section);
    const quint64 generation = ++m_generation[i];
    m_pending[i] = true;
    m_waitingFor[i].clear();
    m_window.Page(section)->CountLabel->setText(Tr("(loading...)"));
    ListQuery query = ComposeListQuery(section, m_states[section], GetProgramId());
    RowLayout::Of(section);   // made here: the worker only reads it
    m_pool.start([this, section, generation, path, query = std::move(query), lock = m_runningLock,
                  running = m_running, lockWait = m_dm.DB1.lockWaitShare()] {
        // A wait of this load for another program is told in the window's
        // status, handed to the window's thread without waiting for it.
        const LockWaitNoticeHere told([this, section, generation](const QString& file) {
            QMetaObject::invokeMethod(
                this, [this, section, generation, file] { backgroundWaits(section, generation, file); },
                Qt::QueuedConnection);
        });
        auto result = std::make_shared<BackgroundResult>();
        result->resultSet = ResultSetKey(query);
        LoadOnOwnConnection(path, section, query, *lock, *running, lockWait, result->rows, result->error,
                            result->errorCode, false);
        QMetaObject::invokeMethod(
            this, [this, section, generation, result] { backgroundLoaded(section, generation, *result); },
            Qt::QueuedConnection);
    });
}

void ListEngine::backgroundLoaded(int section, quint64 generation, BackgroundResult& result)
{
    const std::size_t i = static_cast<std::size_t>(section);
    if (generation != m_generation[i])
        return;   // a later load of the section took its place
    m_pending[i] = false;
    m_waitingFor[i].clear();
    if (!result.error.isEmpty()) {
        // As a load on screen: the list shows no rows (0 ads, no row
        // commands), and the first failure of the reload is told.
        m_lastError = result.error;
        m_lastErrorCode = result.errorCode;
        model(section)->replaceRows(SectionRows());
        FillSectionGrid(section, -1);
        UpdateSectionView(section);
        m_backgroundFailed = true;
        ReportReloadFailure();
    } else {
        showRows(section, std::move(result.rows), result.resultSet, true);
        grid(section)->viewport()->update();
    }
    showLoadingState();
}

void ListEngine::backgroundWaits(int section, quint64 generation, const QString& file)
{
    const std::size_t i = static_cast<std::size_t>(section);
    if (generation != m_generation[i] || !m_pending[i])
        return;   // that load is over, or another took its place
    m_waitingFor[i] = file;
    showLoadingState();
}

void ListEngine::fitColumnToValues(int section, int column)
{
    if (IsSection(section) && column >= 0 && column < ListColumnCounts[section] - 1)
        m_fitColumns[static_cast<std::size_t>(section)].push_back(column);
}

void ListEngine::fitColumns(int section)
{
    std::vector<int>& columns = m_fitColumns[static_cast<std::size_t>(section)];
    SectionListModel* m = model(section);
    if (columns.empty() || m->rowCount() == 0)
        return;
    // The first rows stand for the typical values; a long text is cut at a
    // width a list can afford, as the user may still widen the column.
    constexpr int kSampleRows = 200;
    constexpr int kPadding = 14;
    constexpr int kWidest = 260;
    QTableView* g = grid(section);
    const QFontMetrics metrics(g->font());
    const int rows = std::min(m->rowCount(), kSampleRows);
    for (int c : columns) {
        int wanted = 0;
        for (int r = 0; r < rows; ++r)
            wanted = std::max(wanted, metrics.horizontalAdvance(m->data(m->index(r, c), Qt::DisplayRole).toString()));
        wanted = std::min(wanted + kPadding, kWidest);
        if (wanted > g->columnWidth(c))
            g->setColumnWidth(c, wanted);
    }
    columns.clear();
}

bool ListEngine::canReadElsewhere() const
{
    // A file a second connection can open, and nothing written on the
    // program's connection that is not yet committed.
    const QString path = m_dm.DB1.path();
    return m_dm.DB1.isOpen() && !path.isEmpty() && path != QLatin1String(":memory:")
           && !path.startsWith(QLatin1String("file:")) && !m_dm.DB1.inTransaction();
}

int ListEngine::backgroundLoads() const
{
    return static_cast<int>(std::count(m_pending.begin(), m_pending.end(), true));
}

void ListEngine::showLoadingState()
{
    const int left = backgroundLoads();
    QString text = left > 0 ? Tr("Loading the lists: %1 left...").arg(left) : QString();
    for (std::size_t i = 0; i < m_waitingFor.size(); ++i)
        if (m_pending[i] && !m_waitingFor[i].isEmpty()) {
            text += QLatin1Char(' ') + LockWaitText(m_waitingFor[i]);
            break;
        }
    m_window.spSkinStatusPanel2->setText(text);
}

bool ListEngine::WaitForLists()
{
    while (backgroundLoads() > 0) {
        m_pool.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    return !m_backgroundFailed;
}

void ListEngine::reloadIfPending(int section)
{
    // A change the store made while the section was loading in the
    // background may be missing from that load: it is started again.
    if (IsSection(section) && m_pending[static_cast<std::size_t>(section)])
        startBackgroundLoad(section);
}

void ListEngine::FillSectionGrid(int section, int mode)
{
    if (!IsSection(section) || !model(section))
        return;
    if (mode != 1) {
        QTableView* g = grid(section);
        const QModelIndex previous = g->currentIndex();
        model(section)->refresh();
        if (!g->currentIndex().isValid() && !m_states[section].rows.empty())
            SetCurrentListRow(g, previous.isValid() ? previous.row() : 0, previous.isValid() ? previous.column() : 0);
    }
    enableRowCommands(section);
}

void ListEngine::enableRowCommands(int section)
{
    // Edit, Sold and Delete act on the list on screen: only its rows decide.
    if (section != CurrentSection)
        return;
    const bool rows = m_loaded[static_cast<std::size_t>(section)] && !m_states[section].rows.empty();
    for (QPushButton* b : {m_window.EditNoticeBtn, m_window.SeldNoticeBtn, m_window.DeleteNoticeBtn})
        b->setEnabled(rows);
}

void ListEngine::UpdateSectionView(int section)
{
    if (!IsSection(section) || !model(section))
        return;
    const SectionState& state = m_states[section];
    // Before the first load a list holds one empty row of its own: no ad.
    const int count = m_loaded[static_cast<std::size_t>(section)] ? state.rows.count() : 0;
    const bool onScreen = section == CurrentSection;

    if (onScreen) {
        const int row = currentRow(section);
        if (count == 0) {
            m_window.spSkinStatusPanel1->setText(QString());
        } else if (row >= 0) {
            const QString caption = SoldCaption(state.rows.cell(row, LastColumnNamed(section, "saled")));
            // The button fits its caption: the text's width and 25 pixels,
            // or what the skin's frame and padding need, whichever is more.
            QPushButton* sold = m_window.SeldNoticeBtn;
            sold->setText(caption);
            sold->setFixedWidth(std::max(sold->fontMetrics().horizontalAdvance(caption) + 25,
                                         sold->sizeHint().width()));
            if (const std::optional<QString> status = SyncStateText(state.rows.cell(row, LocalValueCols[section]),
                                                                    state.rows.cell(row, SiteNumberCols[section])))
                m_window.spSkinStatusPanel1->setText(*status);
        }
    }

    const std::optional<qint32> current = CurrentSubSectionState();
    if (onScreen && current) {
        const bool shown = *current == kVolumShown;
        if (shown || *current == kVolumHidden)
            for (QPushButton* b : {m_window.AddNoticeBtn, m_window.EditNoticeBtn, m_window.UpdateNoticeBtn,
                                   m_window.SeldNoticeBtn, m_window.DeleteNoticeBtn, m_window.towwwBtn})
                b->setEnabled(shown);
    }

    TSectionPage* page = m_window.Page(section);
    page->CountLabel->setText(m_pending[static_cast<std::size_t>(section)] ? Tr("(loading...)") : CountLineText(count));
    int group = -1;
    int sub = -1;
    SectionToVolum(section, group, sub);
    if (const std::optional<qint32> own = SubSectionState(group, sub)) {
        const bool shown = *own == kVolumShown;
        if (shown || *own == kVolumHidden)
            for (QWidget* w : std::initializer_list<QWidget*>{page->Label2, page->CountLabel, page->Filter,
                                                               page->ClearLbl, page->FindEx, page->Find,
                                                               page->EditFind})
                w->setEnabled(shown);
    }

    if (!current || *current != kVolumHidden)
        FillSectionGrid(section, 1);
}

void ListEngine::SetStateFilter(int section, int mode)
{
    if (!IsSection(section) || (mode != 0 && mode != 1))
        return;
    m_states[section].stateFilter = StateFilterCondition(mode);
    LoadSection(section);
}

int ListEngine::currentRow(int section) const
{
    return IsSection(section) ? CurrentListRow(grid(section), m_states[section]) : -1;
}

void ListEngine::setCurrentRow(int section, int row)
{
    if (!IsSection(section) || m_states[section].rows.empty())
        return;
    QTableView* g = grid(section);
    SetCurrentListRow(g, row, g->currentIndex().isValid() ? g->currentIndex().column() : 0);
}

void ListEngine::TrackCurrentRow(int section, int row)
{
    if (IsSection(section) && m_trackers[static_cast<std::size_t>(section)])
        m_trackers[static_cast<std::size_t>(section)]->TrackCurrentRow(row + 1);
}

// --- The ad store's changes -------------------------------------------------------------

void ListEngine::rowsAboutToBeInserted(int section, int first, int last)
{
    if (IsSection(section) && model(section))
        model(section)->beginInsert(first, last);
}

void ListEngine::rowsInserted(int section, int first, int last)
{
    Q_UNUSED(first) Q_UNUSED(last)
    if (!IsSection(section) || !model(section))
        return;
    model(section)->endInsert();
    if (!grid(section)->currentIndex().isValid())
        SetCurrentListRow(grid(section), 0, 0);
    reloadIfPending(section);
}

void ListEngine::rowAboutToBeRemoved(int section, int row)
{
    if (!IsSection(section) || !model(section))
        return;
    const QModelIndex current = grid(section)->currentIndex();
    m_removedCurrent[static_cast<std::size_t>(section)] = current.isValid() ? current.row() : -1;
    model(section)->beginRemove(row);
}

void ListEngine::rowRemoved(int section, int row)
{
    if (!IsSection(section) || !model(section))
        return;
    model(section)->endRemove();
    // When the removed row was current, the row that takes its place
    // becomes current, as the grid has always done (the last row when the
    // removed one was last); any other current row stays on its ad.
    const int was = m_removedCurrent[static_cast<std::size_t>(section)];
    if (was >= 0 && !m_states[section].rows.empty()) {
        QTableView* g = grid(section);
        SetCurrentListRow(g, was > row ? was - 1 : was, g->currentIndex().isValid() ? g->currentIndex().column() : 0);
    }
    reloadIfPending(section);
}

void ListEngine::rowsChanged(int section, int first, int last)
{
    if (IsSection(section) && model(section))
        model(section)->rowsChanged(first, last);
    reloadIfPending(section);
}

void ListEngine::sectionViewChanged(int section)
{
    UpdateSectionView(section);
}

} // namespace kt
