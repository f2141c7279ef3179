#include "mainwin/lists/ListEngine.h"

#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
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

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kt {

namespace {

// The owner test: no row marked for deletion, only the program ID's ads.
constexpr const char* kOwnerTest = " (bs.local_param <> \"del\") and ( bs.id_user=?)";

// A REAL as the program reads numbers (RealToText): at most 15 significant
// digits, no trailing zeros, "," as the decimal separator.
void AppendReal(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "INF" : "-INF";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    for (char* p = buf; p != r.ptr; ++p)
        out += *p == '.' ? ',' : (*p == 'e' ? 'E' : *p);
}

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
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)), rc);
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
                AppendReal(packed.text, sqlite3_column_double(guard.stmt, c));
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(guard.stmt, c));
                packed.text.append(text, static_cast<std::size_t>(sqlite3_column_bytes(guard.stmt, c)));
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
        throw DbError(QString::fromUtf8(sqlite3_errmsg(h)), rc);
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

ListEngine::ListEngine(TFrmMain& window, SectionStates& states, TDtModMain& dm)
    : m_window(window)
    , m_states(states)
    , m_dm(dm)
{
    m_removedCurrent.fill(-1);
}

ListEngine::~ListEngine()
{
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
    const bool ok = loadSection(section, true);
    if (ok && m_states[section].rows.empty())
        grid(section)->viewport()->update();
    if (!ok && IsSection(section) && model(section))
        ReportLoadFailure();
    return ok;
}

bool ListEngine::loadSection(int section, bool refresh)
{
    if (!IsSection(section) || !model(section))
        return false;
    SectionState& state = m_states[section];
    const ListQuery query = ComposeListQuery(section, state, GetProgramId());
    SectionRows rows;
    try {
        m_dm.NewDataPump();   // the loader's slot: its previous query goes
        rows = LoadSectionRows(m_dm.DB1, section, query);
    } catch (const DbError& e) {
        // A list that did not load shows no rows: it counts 0 ads and its
        // row commands are off, so nothing acts on rows it does not hold.
        // The caller tells the user.
        m_lastError = e.message();
        model(section)->replaceRows(SectionRows());
        FillSectionGrid(section, -1);
        if (refresh)
            UpdateSectionView(section);
        return false;
    }
    QTableView* g = grid(section);
    const QModelIndex previous = g->currentIndex();
    m_loaded[static_cast<std::size_t>(section)] = true;
    model(section)->replaceRows(std::move(rows));
    if (!state.rows.empty())
        SetCurrentListRow(g, previous.isValid() ? previous.row() : 0, previous.isValid() ? previous.column() : 0);
    FillSectionGrid(section, -1);
    if (refresh)
        UpdateSectionView(section);
    return true;
}

void ListEngine::ReportLoadFailure()
{
    SkinMessageDlg(Tr("The list could not be loaded: %1").arg(m_lastError), MsgDlgType::Error, mbOK);
}

bool ListEngine::ReloadSections(const QString& mode)
{
    Q_UNUSED(mode)
    WaitCursor wait;
    bool ok = true;
    for (int s : SectionsToLoad)
        if (!loadSection(s, true))
            ok = false;
    ListsLoaded = true;
    for (int s = 0; s < kSectionCount; ++s) {
        grid(s)->viewport()->update();
        grid(s)->horizontalHeader()->viewport()->update();
    }
    // The shared controls show the list on screen, whichever was loaded last.
    UpdateSectionView(CurrentSection);
    if (!ok)
        ReportLoadFailure();   // once for the whole reload
    return ok;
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
    page->CountLabel->setText(CountLineText(count));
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
    Q_UNUSED(row)
    if (!IsSection(section) || !model(section))
        return;
    model(section)->endRemove();
    // The row that takes the removed one's place becomes current, as the
    // grid has always done; the last row when the removed one was last.
    const int was = m_removedCurrent[static_cast<std::size_t>(section)];
    if (was >= 0 && !m_states[section].rows.empty()) {
        QTableView* g = grid(section);
        SetCurrentListRow(g, was, g->currentIndex().isValid() ? g->currentIndex().column() : 0);
    }
}

void ListEngine::rowsChanged(int section, int first, int last)
{
    if (IsSection(section) && model(section))
        model(section)->rowsChanged(first, last);
}

void ListEngine::sectionViewChanged(int section)
{
    UpdateSectionView(section);
}

} // namespace kt
