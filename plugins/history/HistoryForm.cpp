#include "plugins/history/HistoryForm.h"

#include "core/db/Database.h"
#include "plugin_api/kt_plugin.h"
#include "plugins/common/PlugMessages.h"
#include "plugins/common/PlugSkin.h"
#include "plugins/history/GridConfigCopy.h"
#include "plugins/history/GridLayout.h"
#include "plugins/history/ProgressForm.h"
#include "treegrid/DayCountFormat.h"
#include "treegrid/GridTableModel.h"
#include "treegrid/GridView.h"
#include "treegrid/TGridComplex.h"
#include "treegrid/TGridExt.h"

#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kt::history {
namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(110, 25);
    SetSkinElement(b, QStringLiteral("kt_simple_button"));
    return b;
}

// The room a cell gives its text: it starts 5 pixels in, and as much is
// left after it and the grid line.
constexpr int kCellTextRoom = 5 + 5 + 1;

// The widest text that a date line of `format` shows for a day of this
// year, in the bold of the current cell. Every month has every day of the
// week, so the year holds the longest day name with the longest month name.
int WidestDateText(const QString& format, const QFont& font)
{
    QFont bold(font);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QDate origin(1899, 12, 30);
    const int year = QDate::currentDate().year();
    int widest = 0;
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
        widest = std::max(widest, metrics.horizontalAdvance(FormatDayCount(double(origin.daysTo(day)), format)));
    return widest;
}

// The date columns open wide enough for the dates they show (the long date
// of the versions with the day's name is wider than the configured width);
// a stored layout, the user's own widths, still comes after.
void FitDateColumns(TGridExt& grid, const QFont& font)
{
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TKColumn* c = grid.ColumnByNumber(i);
        int text = 0;
        if (c->ValueKind == 1 && !c->DateFormat.isEmpty())
            text = WidestDateText(c->DateFormat, font);
        if (c->ValueKind2 == 1 && !c->DateFormat2.isEmpty())
            text = std::max(text, WidestDateText(c->DateFormat2, font));
        if (text > 0 && c->Width < text + kCellTextRoom)
            c->SetWidth(text + kCellTextRoom);
    }
}

} // namespace

TForm1::TForm1(HistoryRun run, const SkinData& skin, QWidget* owner)
    // A dialog, not a plain window: it blocks the program's main window and
    // belongs to it, so that the window manager iconifies, restores and
    // raises the two together (a plain window has no owner there).
    : QDialog(owner, Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                         | Qt::WindowCloseButtonHint)
    , m_run(std::move(run))
    , m_skin(skin)
    , m_db(std::make_unique<Database>())
{
    setObjectName(QStringLiteral("Form1"));
    setModal(true);
    resize(862, 613);
    setSizeGripEnabled(true);
    m_db->adopt(m_run.Connection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    spSkinPanel2 = new QFrame(this);
    spSkinPanel2->setObjectName(QStringLiteral("spSkinPanel2"));
    spSkinPanel2->setFixedHeight(25);
    SetSkinElement(spSkinPanel2, QStringLiteral("kt_tabpanel"));
    layout->addWidget(spSkinPanel2);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetSkinElement(Panel1, QStringLiteral("panel"));
    auto* gridLayout = new QVBoxLayout(Panel1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("spSkinPanel1"));
    bottom->setFixedHeight(53);
    bottom->setFrameShape(QFrame::NoFrame);
    SetSkinElement(bottom, QStringLiteral("panel"));
    spSkinPanel1 = bottom;
    auto* bevel = new QFrame(bottom);
    bevel->setObjectName(QStringLiteral("spSkinBevel1"));
    bevel->setFrameShape(QFrame::HLine);
    SetSkinElement(bevel, QStringLiteral("kt_bevel"));
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(8, 0, 8, 8);
    bottomLayout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    bottomLayout->addLayout(buttons);
    spSkinButton1 = MakeButton(bottom, "spSkinButton1", QStringLiteral("Распечатать"));
    spSkinButton1->setEnabled(false);
    buttons->addWidget(spSkinButton1);
    buttons->addStretch(1);
    RestoreBtn = MakeButton(bottom, "RestoreBtn", QStringLiteral("Восстановить"));
    RestoreBtn->setCursor(Qt::PointingHandCursor);
    QFont underlined(QStringLiteral("Tahoma"));
    underlined.setUnderline(true);
    RestoreBtn->setFont(underlined);
    RestoreBtn->setEnabled(false);
    buttons->addWidget(RestoreBtn);
    spSkinButton2 = MakeButton(bottom, "spSkinButton2", QStringLiteral("Закрыть"));
    buttons->addWidget(spSkinButton2);
    layout->addWidget(bottom);

    connect(RestoreBtn, &QPushButton::clicked, this, [this] { RestoreBtnClick(); });
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { close(); });

    m_progress = std::make_unique<TPForm>(this);
    plug::ApplyPlugSkin(*this, m_skin);
    plug::ApplyPlugSkin(*m_progress, m_skin);
}

TForm1::~TForm1()
{
    delete m_grid;   // the grid's view goes before the connection it reads
    m_grid = nullptr;
}

TGridExt* TForm1::Grid() const
{
    return m_grid ? m_grid->Grid : nullptr;
}

QString TForm1::SectionName() const
{
    try {
        Query q(*m_db);
        q.open(QStringLiteral("select desc_ from s_debris where id = ?"), {m_run.VolumeId});
        if (!q.isEmpty())
            return q.text(0, 0);
    } catch (const std::exception&) {
        // The caption then names no section.
    }
    return QString();
}

QString TForm1::Caption() const
{
    const QString section = SectionName();
    // The long date followed by the day's name; where the long date already
    // names the day (as this platform's does), the name is not said twice.
    const double today = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    QString date = FormatDayCount(today, QStringLiteral("dddddd"));
    const QString day = FormatDayCount(today, QStringLiteral("dddd"));
    if (!date.contains(day, Qt::CaseInsensitive))
        date += QStringLiteral(", ") + day;
    return QStringLiteral("История изменений раздела \"") + section + QStringLiteral("\" на ") + date;
}

bool TForm1::Start()
{
    m_started = true;
    try {
        if (!m_run.Config || !m_db->isOpen())
            throw std::runtime_error("no history grid");
        setWindowTitle(Caption());
        // A section whose ads keep no versions has no history to show: the
        // window says so instead of an empty grid.
        if (m_run.Config->HistoryTable.isEmpty()) {
            delete m_grid;
            m_grid = nullptr;
            delete NoHistoryLabel;
            NoHistoryLabel = new QLabel(QStringLiteral("Раздел \"%1\" не хранит историю изменений: его объявления "
                                                       "сохраняются без прежних версий, восстанавливать нечего.")
                                            .arg(SectionName()),
                                        Panel1);
            NoHistoryLabel->setObjectName(QStringLiteral("NoHistoryLabel"));
            NoHistoryLabel->setAlignment(Qt::AlignCenter);
            NoHistoryLabel->setWordWrap(true);
            NoHistoryLabel->setMargin(24);
            Panel1->layout()->addWidget(NoHistoryLabel);
            RestoreBtn->setEnabled(false);
            m_ready = true;
            return true;
        }
        delete m_grid;
        m_grid = new TGridComplex(Panel1);
        m_grid->setObjectName(QStringLiteral("GridComplex"));
        Panel1->layout()->addWidget(m_grid);
        if (m_skin.isLoaded())
            m_grid->SetSkinData(m_skin);
        TGridExt& grid = *m_grid->Grid;
        grid.Connection = m_db.get();
        CopyGridConfig(*m_run.Config, grid);
        FitDateColumns(grid, m_grid->View->font());
        grid.OnActivate = [this](TGridExt*) {
            m_progress->SetProgress(1, 0);
            m_progress->show();
        };
        grid.OnProgress = [this](TGridExt*, int maxValue, int curValue) {
            m_progress->SetProgress(maxValue, curValue);
        };
        grid.OnDeActivate = [this](TGridExt*) { m_progress->close(); };
        grid.OnCursorPosChange = [this](TGridExt*, int newRow, int) { GridCursorPosChange(newRow); };
        // A sort, a refresh, an expand or a collapse can put another row
        // under the cursor without moving it: the button follows that row.
        const auto followRow = [this] { GridCursorPosChange(Grid()->CurrentRow()); };
        connect(&grid, &TGridExt::rowsReset, this, followRow);
        connect(&grid, &TGridExt::rowsInserted, this, followRow);
        connect(&grid, &TGridExt::rowsRemoved, this, followRow);
        grid.Refresh(true);
        LoadLayout(grid);
        SelectAd(m_run.CurrentAdId);
        m_ready = true;
        return true;
    } catch (const std::exception&) {
        // The progress window goes with the failed load.
        m_progress->SetProgress(1, 1);
        m_progress->close();
        plug::ShowStdError(this, QStringLiteral("Ошибка при создании формы"));
        return false;
    }
}

void TForm1::SelectAd(qint64 adId)
{
    TGridExt& grid = *m_grid->Grid;
    for (int row = 1; row < grid.RowCount(); ++row) {
        const TKRow* r = grid.Row(row);
        if (r->Kind != 0 || r->MasterId != adId)
            continue;
        grid.Expand(row);
        GridView* view = m_grid->View;
        const int column = grid.TreeMode ? 1 : 0;
        if (column < view->gridModel()->columnCount())
            view->setCurrentIndex(view->gridModel()->index(row - 1, column));
        view->scrollTo(view->gridModel()->index(row - 1, 0));
        return;
    }
}

void TForm1::GridCursorPosChange(int newRow)
{
    const TGridExt* grid = Grid();
    const TKRow* r = grid ? grid->Row(newRow) : nullptr;
    if (!r)
        return;
    RestoreBtn->setEnabled(r->Kind == 1 && !r->Extra1.isEmpty()
                           && r->Extra1.toLower() != QLatin1String("update"));
}

void TForm1::RestoreBtnClick()
{
    TGridExt* grid = Grid();
    const int row = grid ? grid->CurrentRow() : 0;
    const TKRow* r = grid ? grid->Row(row) : nullptr;
    if (!r || r->Kind > 1) {
        if (m_run.SendToMain)
            m_run.SendToMain(0, KT_CODE_HISTORY_ERROR);
        return;
    }
    if (r->Kind != 1 && r->RowId == r->MasterId)
        return;   // an ad's own row: there is no version to restore
    if (m_run.SendToMain)
        m_run.SendToMain(static_cast<std::uintptr_t>(r->RowId), KT_CODE_RESTORE_VERSION);
    try {
        grid->LoadNewChildRows(row);
    } catch (const std::exception& e) {
        plug::ShowStdError(this, QString::fromUtf8(e.what()));
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] {
        if (!Start())
            reject();
    });
}

void TForm1::done(int result)
{
    if (!m_layoutStored && Grid()) {
        m_layoutStored = true;
        SaveLayout(*Grid());
    }
    m_progress->hide();
    QDialog::done(result);
}

} // namespace kt::history
