/*
 * Builds the widgets of one section's page and places its search bar. The constructor creates the
 * search bar, the grid with its scroll bars and, for all sections but the two parts lists, a
 * hidden notice label. Each control is named from the section's prefix so the list code can find
 * it by name. The layout stacks the bar above the grid, while the bar's own children are
 * positioned by hand on every resize. TLinkLabel is the clickable text used for Find, Clear and
 * Extended search.
 */
#include "mainwin/lists/SectionPage.h"

#include "core/text/Translate.h"
#include "core/widgets/FieldEntry.h"
#include "mainwin/lists/ListScrollBars.h"

#include "core/Section.h"
#include "platform/Skin.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

namespace kt {
namespace {

// Both tables are indexed by section number, so their order must follow the Section values.
// kPageNames differs from kPrefixes only in letter case, from Constr on.
constexpr std::array<const char*, kSectionCount> kPrefixes{
    "Auto", "Spec", "Moto", "Water", "Half", "Hlam", "Constr",
    "Tuning", "Tyre", "Wheel", "TyreWheel", "Sound", "PowerParts", "MotoParts"};
constexpr std::array<const char*, kSectionCount> kPageNames{
    "Auto", "Spec", "Moto", "Water", "Half", "Hlam", "constr",
    "tuning", "tyre", "wheel", "tyrewheel", "sound", "powerparts", "motoparts"};

// Height of the search bar above the grid.
constexpr int kSearchBarHeight = 54;

} // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

// The base handler runs first. The click fires only when the left button is released inside the
// label while it is enabled, so releasing after dragging off it gives no click.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled())
        emit clicked();
}

QString TSectionPage::Prefix(int section)
{
    // Outside the section range the name is empty, and the table is never indexed.
    return IsSection(section) ? QLatin1String(kPrefixes[section]) : QString();
}

QString TSectionPage::PageName(int section)
{
    return IsSection(section) ? QLatin1String(kPageNames[section]) : QString();
}

TSectionPage::TSectionPage(int section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
{
    const QString p = Prefix(section);
    setObjectName(PageName(section));

    // The fixed height lets the layout give all the remaining height to the grid.
    Panel = new QWidget(this);
    Panel->setObjectName(p + QStringLiteral("SearchPanel"));
    Panel->setFixedHeight(kSearchBarHeight);
    SetSkinElement(Panel, QStringLiteral("kt_searchbar"));
    Panel->setAutoFillBackground(true);

    EditFind = new QLineEdit(Panel);
    EditFind->setObjectName(QStringLiteral("EditFind") + p);
    SetSkinElement(EditFind, QStringLiteral("kt_edit"));
    FieldEntry::Install(EditFind, kSearchEntry);

    // Each link gets the same skin and an underlined pixel font; only the size varies, with
    // Extended search a pixel smaller.
    const auto link = [&](const char* caption, const QString& name, int pixels) {
        auto* l = new TLinkLabel(Tr(caption), Panel);
        l->setObjectName(name);
        SetSkinElement(l, QStringLiteral("kt_stdlabel_b"));
        QFont f = PixelFont(pixels);
        f.setUnderline(true);
        l->setFont(f);
        return l;
    };
    Find = link("Find", p + QStringLiteral("Find"), 12);
    ClearLbl = link("Clear", p + QStringLiteral("ClearLbl"), 12);
    FindEx = link("Extended search", p + QStringLiteral("FindEx"), 11);

    Label2 = new QLabel(Tr("                View mode:"), Panel);
    Label2->setObjectName(p + QStringLiteral("Label2"));
    SetSkinElement(Label2, QStringLiteral("kt_stdlabel_g"));
    Label2->setFont(PixelFont(12));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Filter = new QComboBox(Panel);
    Filter->setObjectName(p + QStringLiteral("Filter"));
    // The item index is the view mode as SetStateFilter takes it: 0 All, 1 Not sent.
    Filter->addItems({Tr("All"), Tr("Not sent")});
    Filter->setCurrentIndex(0);
    Filter->setEditable(false);
    SetSkinElement(Filter, QStringLiteral("kt_combobox"));

    CountLabel = new QLabel(Panel);
    CountLabel->setObjectName(p + QStringLiteral("Label"));
    SetSkinElement(CountLabel, QStringLiteral("kt_stdlabel_g"));
    CountLabel->setFont(PixelFont(12));
    CountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Grid = new ListGrid(this);
    Grid->setObjectName(p + QStringLiteral("Grid"));
    SetSkinElement(Grid, QStringLiteral("grid"));
    // Whole-row single selection with no editing: the grid only shows and picks ads.
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setHighlightSections(false);
    // The hidden last column is one pixel wide.
    Grid->horizontalHeader()->setMinimumSectionSize(1);
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->setShowGrid(true);
    Grid->setWordWrap(false);
    Grid->setAlternatingRowColors(false);

    // The first seven sections name their vertical bar "VsBar", the others "VSBar".
    VsBar = Grid->verticalScrollBar();
    VsBar->setObjectName(p + (section <= Constr ? QStringLiteral("VsBar") : QStringLiteral("VSBar")));
    SetSkinElement(VsBar, QStringLiteral("kt_vscrollbar"));
    HSBar = Grid->horizontalScrollBar();
    HSBar->setObjectName(p + QStringLiteral("HSBar"));
    SetSkinElement(HSBar, QStringLiteral("kt_hscrollbar"));

    // The notice starts hidden and is not put in the layout. The two parts sections get none, so
    // StdLabel stays null for them.
    if (section != PowerParts && section != MotoParts) {
        StdLabel = new QLabel(this);
        // The tyre page's notice has always been spelt with a small letter.
        StdLabel->setObjectName(section == Tyre ? QStringLiteral("tyreStdLabel") : p + QStringLiteral("StdLabel"));
        SetSkinElement(StdLabel, QStringLiteral("kt_stdlabel"));
        StdLabel->setWordWrap(true);
        StdLabel->setAlignment(Qt::AlignCenter);
        StdLabel->hide();
    }

    // The grid gets stretch 1, so it takes all height beyond the bar's fixed 54 pixels.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel);
    layout->addWidget(Grid, 1);
}

void TSectionPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The bar's positions depend on the page width, so they are recomputed after each resize.
    placeSearchBar();
}

void TSectionPage::placeSearchBar()
{
    // Left part at fixed places, view mode and count anchored to the right.
    const int w = width();
    EditFind->setGeometry(9, 8, 160, 24);
    Find->setGeometry(180, 12, Find->sizeHint().width(), 16);
    // Clear is placed 16 pixels past Find's right edge, so a longer translated Find caption pushes
    // it right.
    ClearLbl->setGeometry(Find->geometry().right() + 16, 12, ClearLbl->sizeHint().width(), 16);
    FindEx->setGeometry(9, 36, FindEx->sizeHint().width(), 15);
    // Example: on an 800-pixel-wide page the view-mode box starts at x 672 and is 120 wide, and
    // its label ends 8 pixels before it. The count label starts at x 592 on the second row and is
    // 200 wide.
    Filter->setGeometry(w - 8 - 120, 8, 120, 24);
    const int labelWidth = Label2->sizeHint().width();
    Label2->setGeometry(Filter->x() - 8 - labelWidth, 12, labelWidth, 16);
    CountLabel->setGeometry(w - 8 - 200, 35, 200, 16);
}

} // namespace kt
