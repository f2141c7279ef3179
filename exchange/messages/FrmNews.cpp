/*
 * Builds and runs the modal messages window: a fixed-size dialog with a scroll box above and a
 * Close strip below. Its list of stored messages is rebuilt from table news each time the window
 * really opens. ShowNews may first refresh the site links and fetch new messages, then runs the
 * window. showEvent calls FillMessages, which puts a new TMesseger in the scroll box and adds one
 * collapsed panel per row, and done drops that list again. A panel's read report reaches MarkRead,
 * which sets the row's flag and redraws the caption.
 */
#include "exchange/messages/FrmNews.h"

#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/ModalRunner.h"
#include "exchange/links/SiteLinks.h"
#include "exchange/messages/Messeger.h"
#include "exchange/messages/NewsFetch.h"
#include "platform/Skin.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace kt {

TFrmNews* FrmNews = nullptr;

namespace {

constexpr int kMostMessages = 301;

// A stored day number as "dd.mm.yy"; the column is read as the number it
// is, and a text is read with either decimal separator.
QString DayText(const QVariant& stored)
{
    double day = 0;
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong
        || stored.typeId() == QMetaType::Int) {
        day = stored.toDouble();
    } else {
        bool ok = false;
        // Character references are decoded and a comma is taken as the decimal point, so "2,5"
        // reads as 2.5; unreadable or infinite text counts as day 0.
        day = DecodeCharRefs(stored.toString()).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(day))
            day = 0;
    }
    day = std::clamp(day, -693593.0, 2958465.0);   // years 1 to 9999
    // Whole days are counted from 30.12.1899 and any fraction is dropped by floor: 0 gives
    // "30.12.99", and -0.5 floors to -1, giving "29.12.99".
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(day))).toString(QStringLiteral("dd.MM.yy"));
}

} // namespace

TFrmNews::TFrmNews(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNews"));
    setWindowTitle(QStringLiteral("Messages from a server"));
    // Only a title bar, with no system buttons; the Close button and Escape both end the run
    // through reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(513, 327);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* panel = new QWidget(this);
    SetSkinElement(panel, QStringLiteral("panel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    ScrollBox = new QScrollArea(panel);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    SetSkinElement(ScrollBox, QStringLiteral("kt_scrollbox"));
    SetSkinElement(ScrollBox->verticalScrollBar(), QStringLiteral("kt_vscrollbar"));
    SetSkinElement(ScrollBox->horizontalScrollBar(), QStringLiteral("kt_hscrollbar"));
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox->setWidgetResizable(false);
    panelLayout->addWidget(ScrollBox);
    outer->addWidget(panel, 1);

    auto* strip = new QWidget(this);
    SetSkinElement(strip, QStringLiteral("panel"));
    strip->setFixedHeight(31);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 8, 0);
    stripLayout->addStretch(1);
    bsSkinButton1 = new QPushButton(QStringLiteral("Close"), strip);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    bsSkinButton1->setFixedSize(66, 20);
    bsSkinButton1->setCursor(Qt::PointingHandCursor);
    QFont f = PixelFont(12);
    f.setUnderline(true);
    bsSkinButton1->setFont(f);
    // Not auto-default, so Enter in the dialog does not press Close.
    bsSkinButton1->setAutoDefault(false);
    SetSkinElement(bsSkinButton1, QStringLiteral("kt_simple_button"));
    stripLayout->addWidget(bsSkinButton1);
    outer->addWidget(strip);
    connect(bsSkinButton1, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmNews::~TFrmNews() = default;

Database& TFrmNews::db() const
{
    return TDtModMain::Instance().DB1;
}

int TFrmNews::ShowNews(bool fetch)
{
    // Asked again while the window's run ends: nothing is fetched or shown.
    if (ModalRunUnderWay(*this))
        return 0;
    int fetched = 0;
    if (fetch) {
        // The links are refreshed first, so the fetch posts to the news address the dispatcher has
        // just given.
        UpdateLinks();
        fetched = FetchNews(db());
    }
    // The window is shown after the fetch, so the list built at opening already holds the new
    // messages; the count is returned only once the modal run has ended.
    ShowModal(*this);
    return fetched;
}

void TFrmNews::showEvent(QShowEvent* event)
{
    // A restore keeps the messages as they were read and scrolled.
    if (m_opening.opens(event)) {
        // Painting is held off while the panels are added, so the whole list is drawn once.
        ScrollBox->setUpdatesEnabled(false);
        FillMessages();
        ScrollBox->setUpdatesEnabled(true);
    }
    QDialog::showEvent(event);
}

void TFrmNews::hideEvent(QHideEvent* event)
{
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

void TFrmNews::done(int result)
{
    QDialog::done(result);
    // The list and all its panels are freed when the run ends; the next opening builds them again
    // from the table.
    m_messeger.reset();
}

void TFrmNews::FillMessages()
{
    // The old list is dropped before the new one is made, so it takes and deletes its own root
    // panel while that panel is still the scroll box's widget.
    m_messeger.reset();
    ensurePolished();
    // The scroll box's width is known only once laid out.
    layout()->activate();
    m_messeger = std::make_unique<TMesseger>(ScrollBox, this);
    m_messeger->OnRead = [this](TNewPanel& panel) { MarkRead(panel); };
    // With the database closed, the window opens on an empty list.
    if (!db().isOpen())
        return;
    try {
        const qint64 count = db().scalar(QStringLiteral("Select count(id) as cnt from news")).toLongLong();
        Query rows(db());
        // The offset keeps only the newest kMostMessages rows: with 500 rows the offset is 199 and
        // rows 199 to 499 (301 rows) are read; with 100 rows the offset is 0 and every row is
        // read. The limit is the whole count, which is never fewer than the rows left.
        rows.open(QStringLiteral("SELECT * from news ORDER BY id limit ?, ?"),
                  {std::max<qint64>(0, count - kMostMessages), count});
        for (int r = 0; r < rows.recordCount(); ++r) {
            rows.setRow(r);
            auto field = [&rows](const char* name) { return DecodeCharRefs(rows.fieldAsText(QLatin1String(name))); };
            const QStringList item{
                QStringLiteral("title=") + field("n_title"),
                QStringLiteral("type=") + field("n_type"),
                QStringLiteral("date=") + DayText(rows.value(QStringLiteral("n_datein"))),
                QStringLiteral("source=") + field("n_source"),
                QStringLiteral("source_link=") + field("n_source_type"),
                QStringLiteral("id=") + rows.fieldAsText(QStringLiteral("n_id")),
                QStringLiteral("content_type=") + field("note_type"),
                QStringLiteral("read_state=") + field("n_flag"),
            };
            // Each panel starts collapsed and rows come in ascending id order, so the newest
            // message ends up at the bottom.
            m_messeger->AddMessage(item, rows.fieldAsText(QStringLiteral("note")), false);
        }
    } catch (const DbError&) {
        // An unreadable table shows an empty list.
    }
}

void TFrmNews::MarkRead(TNewPanel& panel)
{
    try {
        // MessageId holds the row's n_id, and it is 0 when the stored id did not read as a whole
        // number.
        db().exec(QStringLiteral("UPDATE news SET n_flag = 'read' WHERE n_id = ?"), {panel.MessageId});
    } catch (const DbError&) {
        // Not reported; the caption turns to normal weight all the same.
    }
    panel.SetRead(true);
}

int ShowNews(bool fetch, QWidget* owner)
{
    // The owner is used only when the window is first made; later calls reuse that window whatever
    // owner they pass.
    if (!FrmNews)
        FrmNews = new TFrmNews(owner);
    return FrmNews->ShowNews(fetch);
}

} // namespace kt
