/*
 * Turns the main window's group buttons and sub-section combo into one current section. A button
 * click and a combo choice both end in SwitchSection. It reads the checked button, refills the
 * combo from the group's VolumGroups entry and resolves the section, falling back by site mode. In
 * the constructors section it puts "Move data" in place of the four ad commands. It then lays out
 * the caption and shows the page and its grid. The combo's choice is kept in the Selected flags of
 * VolumGroups, which other code reading those entries shares.
 */
#include "mainwin/SectionGroups.h"

#include "core/activation/SectionModel.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListLink.h"
#include "mainwin/lists/SectionPage.h"
#include "sections/SectionRegistry.h"
#include "store/DataMaintenance.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>

namespace kt {
namespace {

// The section caption language: the widths of the sub-section captions are
// measured for 8-bit text plus 20 pixels, or for wide text plus 40 in Japanese.
constexpr int kCaptionMargin = 20;
constexpr int kWideCaptionMargin = 40;
// What the combo is made wider by, beyond its widest caption.
constexpr int kMainBoxExtraWidth = 0;

// Null for a group outside VolumGroups, so callers treat an unknown group as one without
// sub-sections.
const std::vector<RVolum>* GroupOf(int group)
{
    if (group < 0 || group >= static_cast<int>(VolumGroups.size()))
        return nullptr;
    return &VolumGroups[static_cast<size_t>(group)];
}

} // namespace

// Parented to the window, so it is destroyed with it; the combo's filter is installed here and
// m_mainBox is kept for the pointer comparison in eventFilter.
TSectionGroups::TSectionGroups(TFrmMain& window)
    : QObject(&window)
    , w(window)
{
    setObjectName(QStringLiteral("SectionGroups"));
    connect(w.GroupButtonGroup, &QButtonGroup::idClicked, this, &TSectionGroups::GroupButtonClick);
    connect(w.MainBox, &QComboBox::activated, this, &TSectionGroups::MainBoxCloseUp);
    w.MainBox->installEventFilter(this);
    m_mainBox = w.MainBox;
}

// A fixed map from page to group button: Auto, Constr, Half and Hlam share button 0, and Tyre,
// Wheel and TyreWheel share button 5; for example Moto gives 2.
int TSectionGroups::GroupOfPage(int section)
{
    switch (section) {
    case Auto:
    case Constr:
    case Half:
    case Hlam:
        return 0;
    case Spec:
        return 1;
    case Moto:
        return 2;
    case Water:
        return 3;
    case Tuning:
        return 4;
    case Tyre:
    case Wheel:
    case TyreWheel:
        return 5;
    default:
        return -1;
    }
}

// Returns the first section, scanning from 0, whose site mode equals the group's code in
// kGroupCodes; an out-of-range group, or no match, gives Auto.
int TSectionGroups::FallbackSection(int group)
{
    if (group < 0 || group >= kGroupButtonCount)
        return Auto;
    const QString code = ToQString(kGroupCodes[static_cast<size_t>(group)]);
    for (int s = 0; s < kSectionCount; ++s)
        if (SiteModeOf(s) == code)
            return s;
    return Auto;
}

void TSectionGroups::GroupButtonClick(int group)
{
    // The clicked id is not needed, because SwitchSection reads which button is checked.
    Q_UNUSED(group)
    SwitchSection();
    if (QTableView* grid = w.SectionGrid(CurrentSection))
        grid->viewport()->update();
}

void TSectionGroups::MainBoxCloseUp(int index)
{
    const int items = w.MainBox->count();
    // An empty combo, or an index outside it (as -1 can be), changes nothing, not even the
    // section.
    if (items == 0 || index < 0 || index >= items)
        return;
    if (CurrentGroup >= 0 && CurrentGroup < static_cast<int>(VolumGroups.size())) {
        std::vector<RVolum>& subs = VolumGroups[static_cast<size_t>(CurrentGroup)];
        // The choice is remembered per group: coming back shows it again.
        for (int i = 0; i < items && i < static_cast<int>(subs.size()); ++i)
            subs[static_cast<size_t>(i)].Selected = 0;
        if (index < static_cast<int>(subs.size()))
            subs[static_cast<size_t>(index)].Selected = 1;
    }
    SwitchSection();
}

void TSectionGroups::SwitchSection()
{
    const auto buttons = w.GroupButtons();
    // Group 0 when no button is checked; otherwise the first checked button wins.
    CurrentGroup = 0;
    for (int i = 0; i < kGroupCount; ++i) {
        if (buttons[static_cast<size_t>(i)]->isChecked()) {
            CurrentGroup = i;
            break;
        }
    }

    const std::vector<RVolum>* subs = GroupOf(CurrentGroup);
    // A group with a single sub-section shows no combo at all, and sub stays 0.
    const bool hasSubs = subs && subs->size() > 1;
    int sub = 0;
    if (hasSubs) {
        // The combo's signals are blocked while it is cleared, refilled and given its index, so
        // none of these changes is signalled.
        const QSignalBlocker quiet(w.MainBox);
        w.MainBox->clear();
        // Not showing the old group's items while they change.
        if (PreviousGroup != CurrentGroup)
            w.MainBox->hide();
        for (const RVolum& v : *subs)
            w.MainBox->addItem(v.SubCaption);
        sub = CurrentVolumIndex(CurrentGroup);
        w.MainBox->setCurrentIndex(sub);
    }

    int section = VolumToSection(CurrentGroup, sub);
    // A group and sub-section pair that maps to no valid section falls back to FallbackSection, so
    // CurrentSection still gets a section index.
    if (!IsSection(section))
        section = FallbackSection(CurrentGroup);
    CurrentSection = section;

    if (!hasSubs)
        w.MainBox->hide();
    LayoutSectionCaption();

    // The constructors are moved into the cars, never edited here.
    const bool constructors = SiteModeOf(CurrentSection) == QLatin1String("auto2constr");
    QPushButton* commands[] = {w.AddNoticeBtn, w.EditNoticeBtn, w.SeldNoticeBtn, w.DeleteNoticeBtn};
    if (constructors) {
        for (QPushButton* b : commands) {
            b->hide();
            b->setEnabled(false);
        }
        w.TransferDataBtn->show();
        // "Move data" is enabled only while the constructors table has live ads left.
        w.TransferDataBtn->setEnabled(CountLiveAds(ToQString(BaseTables[Constr])) > 0);
    } else {
        w.TransferDataBtn->hide();
        w.TransferDataBtn->setEnabled(false);
        for (QPushButton* b : commands)
            if (b->isHidden())
                b->show();
    }

    lists::FitExSearchHeight(w);
    lists::UpdateSectionView(w, CurrentSection);
    // The combo is shown again only after the list view is updated, pairing with the hide above
    // when the group changed.
    if (hasSubs)
        w.MainBox->show();

    // Set after the switch, so the next call can tell whether the group changed.
    PreviousGroup = CurrentGroup;
    w.PageControl->setCurrentIndex(CurrentSection);
    QTableView* grid = w.SectionGrid(CurrentSection);
    // Focus moves only when the grid and the window can take it, so a switch while they are
    // disabled or hidden takes no focus.
    if (grid && grid->isEnabled() && grid->isVisibleTo(&w) && grid->focusPolicy() != Qt::NoFocus && w.isEnabled())
        grid->setFocus();
}

void TSectionGroups::LayoutSectionCaption()
{
    const std::vector<RVolum>* subs = GroupOf(CurrentGroup);
    // The caption is the first sub-section's group caption, else the group button's text; a group
    // outside both ranges gets an empty caption.
    QString caption;
    if (subs && !subs->empty())
        caption = subs->front().GroupCaption;
    else if (CurrentGroup >= 0 && CurrentGroup < kGroupCount)
        caption = w.GroupButtons()[static_cast<size_t>(CurrentGroup)]->text();
    const bool hasSubs = subs && subs->size() > 1;
    const QString text = hasSubs ? caption + QLatin1Char('/') : caption;

    QLabel* label = w.MainLabel;
    label->setText(text);
    // Two pixels beyond the text's width; for example, a caption 100 pixels wide gives a 102-pixel
    // label.
    label->resize(label->fontMetrics().horizontalAdvance(text) + 2, label->height());

    // As wide as the widest sub-section caption, and room for the arrow.
    const bool wide = QLatin1String(kStringTableLanguage) == QLatin1String("JP");
    const QFontMetrics metrics = w.MainBox->fontMetrics();
    int itemWidth = 0;
    if (subs) {
        for (const RVolum& v : *subs) {
            const int textWidth = metrics.horizontalAdvance(v.SubCaption);
            QStyleOptionComboBox option;
            option.initFrom(w.MainBox);
            const QSize styled = w.MainBox->style()->sizeFromContents(
                QStyle::CT_ComboBox, &option, QSize(textWidth, metrics.height()), w.MainBox);
            // For each item, the larger of the text plus its margin and the style's combo size for
            // that text; for example, an 80-pixel caption outside Japanese needs at least 100.
            itemWidth = std::max({itemWidth, textWidth + (wide ? kWideCaptionMargin : kCaptionMargin),
                                  styled.width()});
        }
    }
    const bool wasVisible = w.MainBox->isVisible();
    // The combo sits 5 pixels right of the label's new right edge, so it follows the caption's
    // width.
    w.MainBox->move(label->x() + label->width() + 5, w.MainBox->y());
    w.MainBox->resize(itemWidth + kMainBoxExtraWidth, w.MainBox->height());
    if (wasVisible)
        w.MainBox->show();
    label->update();
}

bool TSectionGroups::eventFilter(QObject* watched, QEvent* event)
{
    // Only the pointer is compared and only key presses are looked at: every key but Tab and
    // Backtab is swallowed, and all other events pass on.
    if (watched == m_mainBox && event->type() == QEvent::KeyPress) {
        // Tab still moves the focus on.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kt
