/*
 * Runs the modal "Extended search" window: one labelled row for each filterable column of a
 * section, each an edit or a drop-down. The dialog's height is fitted to the section's caption
 * count. ShowExSearch fits the height, builds the rows from the section's extSearchValues, and
 * runs the window. Find writes every row back into extSearchValues and applies them through
 * ApplyFilterRow. The rows exist only while the window is open: done removes them, and they are
 * found again by the object names they were given, "lbl", "edt" or "cmb" followed by the column
 * name.
 */
#include "mainwin/lists/FrmExSearch.h"

#include "core/text/Translate.h"
#include "core/widgets/ChoiceCombo.h"
#include "core/widgets/FieldEntry.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/WindowOpening.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "platform/Skin.h"
#include "sections/ListColumns.h"
#include "store/FilterRow.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace kt {

namespace {

QString ColumnName(int section, int column)
{
    const std::string_view c = ColumnConvert(section, column).Column;
    return QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size()));
}

QFont RowFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    return f;
}

QPushButton* Button(const QString& caption, const QString& name, int x, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    SetSkinElement(b, QStringLiteral("kt_simple_button"));
    b->setCursor(Qt::PointingHandCursor);
    // Every button sits at y 141 in the 168-pixel layout; FitHeight moves them by the height
    // gained.
    b->setGeometry(x, 141, 75, 20);
    return b;
}

} // namespace

TFrmExSearch::TFrmExSearch(SectionStates& states, Database& db, LoadSectionFn loadSection, QWidget* parent)
    : QDialog(parent), m_states(states), m_db(db), m_load(std::move(loadSection))
{
    setObjectName(QStringLiteral("FrmExSearch"));
    setWindowTitle(Tr("Extended search"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(279, 168);
    spSkinPanel1 = new QWidget(this);
    spSkinPanel1->setObjectName(QStringLiteral("spSkinPanel1"));
    spSkinPanel1->setGeometry(0, 0, 279, 168);
    auto* bevel = new QFrame(spSkinPanel1);
    bevel->setObjectName(QStringLiteral("spSkinBevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setGeometry(8, 133, 265, 9);
    spSkinButton1 = Button(Tr("Clear"), QStringLiteral("spSkinButton1"), 8, spSkinPanel1);
    Src_btn = Button(Tr("Find"), QStringLiteral("Src_btn"), 102, spSkinPanel1);
    spSkinButton2 = Button(Tr("Close"), QStringLiteral("spSkinButton2"), 192, spSkinPanel1);
    setTabOrder(spSkinButton1, Src_btn);
    setTabOrder(Src_btn, spSkinButton2);
    connect(spSkinButton1, &QPushButton::clicked, this, &TFrmExSearch::spSkinButton1Click);
    connect(Src_btn, &QPushButton::clicked, this, &TFrmExSearch::Src_btnClick);
    connect(spSkinButton2, &QPushButton::clicked, this, &TFrmExSearch::spSkinButton2Click);
}

void TFrmExSearch::FitHeight(int section)
{
    FitHeight(section, frameGeometry().height() - geometry().height());
}

void TFrmExSearch::FitHeight(int section, int frame)
{
    if (!IsSection(section))
        return;
    const int captions = ColumnCaptions(section).size();
    if (captions < 1)
        return;
    // Every caption counts, filterable or not. Example: 6 captions and a 30-pixel frame give
    // 25*6+110-30 = 230.
    const int client = 25 * captions + 110 - std::max(0, frame);
    setFixedSize(width(), client);
    spSkinPanel1->setGeometry(0, 0, width(), client);
    // For a height of 230, bottom is 62, so the buttons move to y 203 and the line to 195.
    const int bottom = client - 168;   // the buttons and the line keep their distance to the bottom
    for (QWidget* w : {static_cast<QWidget*>(spSkinPanel1->findChild<QFrame*>(QStringLiteral("spSkinBevel1"))),
                       static_cast<QWidget*>(spSkinButton1), static_cast<QWidget*>(Src_btn),
                       static_cast<QWidget*>(spSkinButton2)}) {
        const int top = w == spSkinButton1 || w == Src_btn || w == spSkinButton2 ? 141 : 133;
        w->move(w->x(), top + bottom);
    }
}

void TFrmExSearch::buildRows(int section)
{
    removeRows();
    m_section = section;
    SectionState& state = m_states[section];
    const QStringList captions = ColumnCaptions(section);
    // Entries are added up to the caption count, so Src_btnClick can write to any column index.
    if (state.extSearchValues.size() < captions.size())
        state.extSearchValues.resize(captions.size());
    const int panelWidth = spSkinPanel1->width();
    int k = 0;
    for (int j = 0; j < captions.size(); ++j) {
        const RConvert& c = ColumnConvert(section, j);
        if (c.FilterEditor == FilterKind::None)
            continue;
        ++k;
        const QString name = ColumnName(section, j);
        auto* label = new QLabel(captions[j].trimmed(), spSkinPanel1);
        label->setObjectName(QStringLiteral("lbl") + name);
        SetSkinElement(label, QStringLiteral("kt_stdlabel"));
        label->setFont(RowFont());
        label->adjustSize();
        // The k-th filterable column's row sits 25 pixels below the one before; the first label is
        // at y 35.
        label->setGeometry(20, 25 * k + 10, label->width(), 20);
        label->show();
        const QString criterion = state.extSearchValues[j];
        QWidget* field = nullptr;
        int defaultWidth = 0;
        if (c.FilterEditor == FilterKind::Edit) {
            auto* edit = new QLineEdit(spSkinPanel1);
            edit->setObjectName(QStringLiteral("edt") + name);
            SetSkinElement(edit, QStringLiteral("kt_edit"));
            edit->setFont(RowFont());
            FieldEntry::Install(edit, kSearchEntry);
            edit->setText(criterion);
            field = edit;
            defaultWidth = 121;
        } else {
            // Its list is as wide as the items in view need, whatever the
            // dictionary's size; its font comes before its items, which a
            // new font would lay out again.
            auto* combo = new TChoiceCombo(spSkinPanel1);
            combo->setObjectName(QStringLiteral("cmb") + name);
            SetSkinElement(combo, QStringLiteral("kt_combobox2"));
            combo->setCursor(Qt::PointingHandCursor);
            combo->setFont(RowFont());
            SetFilterChoices(combo, m_db, section, j);
            // An empty criterion shows "any"; one that matches no item shows nothing.
            combo->setCurrentIndex(criterion.isEmpty() ? 0
                                                       : LastItemNamed(combo, ChoiceOfCriterion(section, j, criterion)));
            field = combo;
            defaultWidth = 120;
        }
        // The field ends at the panel's width minus the label's x of 20. For a 279-pixel panel, an
        // edit starts at 123 and is 136 wide, and a combo starts at 124 and is 135 wide.
        const int left = panelWidth - defaultWidth - 35;
        field->setGeometry(left, label->y() - 3, panelWidth - left - label->x(), 20);
        field->show();
    }
}

void TFrmExSearch::removeRows()
{
    if (m_section < 0)
        return;
    const QStringList captions = ColumnCaptions(m_section);
    for (int j = 0; j < captions.size(); ++j) {
        const QString name = ColumnName(m_section, j);
        for (const QString& prefix : {QStringLiteral("lbl"), QStringLiteral("edt"), QStringLiteral("cmb")}) {
            // Rows are found by name because no list of them is kept; a column that got no row has
            // nothing to find.
            QWidget* w = spSkinPanel1->findChild<QWidget*>(prefix + name, Qt::FindDirectChildrenOnly);
            if (!w)
                continue;
            // The focus moves to Close before a focused row is deleted, so the focus does not
            // vanish with it.
            if (w->hasFocus())
                spSkinButton2->setFocus();
            delete w;
        }
    }
    m_section = -1;
}

QLineEdit* TFrmExSearch::rowEdit(const QString& column) const
{
    return spSkinPanel1->findChild<QLineEdit*>(QStringLiteral("edt") + column, Qt::FindDirectChildrenOnly);
}

QComboBox* TFrmExSearch::rowCombo(const QString& column) const
{
    return spSkinPanel1->findChild<QComboBox*>(QStringLiteral("cmb") + column, Qt::FindDirectChildrenOnly);
}

std::optional<int> TFrmExSearch::ShowExSearch(int section)
{
    // A click queued behind the window's end does nothing: its rows stay
    // those of the run that is ending.
    if (ModalRunUnderWay(*this))
        return std::nullopt;
    if (!IsSection(section))
        return QDialog::Rejected;
    FitHeight(section);
    buildRows(section);
    return ShowModal(*this);
}

void TFrmExSearch::Src_btnClick()
{
    if (m_section < 0)
        return;
    const int section = m_section;
    SectionState& state = m_states[section];
    const QStringList captions = ColumnCaptions(section);
    for (int j = 0; j < captions.size(); ++j) {
        const QString name = ColumnName(section, j);
        if (QLineEdit* edit = rowEdit(name))
            state.extSearchValues[j] = edit->text();
        else if (QComboBox* combo = rowCombo(name))
            state.extSearchValues[j] = CriterionOfChoice(section, j, combo->currentText());
    }
    ApplyFilterRow(state, m_load);
    // done also removes the rows, after their values have been read.
    done(QDialog::Accepted);
}

void TFrmExSearch::spSkinButton1Click()
{
    // Only the fields are reset here; nothing is stored or applied until Find.
    for (QLineEdit* e : spSkinPanel1->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
        e->clear();
    for (QComboBox* c : spSkinPanel1->findChildren<QComboBox*>(QString(), Qt::FindDirectChildrenOnly))
        c->setCurrentIndex(0);
}

void TFrmExSearch::spSkinButton2Click()
{
    done(QDialog::Rejected);
}

void TFrmExSearch::keyPressEvent(QKeyEvent* e)
{
    // Enter finds and Escape closes, wherever the focus is in the window.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter runs Find, even while the focus is on Clear or Close.
        Src_btnClick();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        spSkinButton2Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrmExSearch::showEvent(QShowEvent* e)
{
    // Its height is fitted again as it opens, with the frame it will have
    // (FrameAtOpening): the window manager's word for it where it gives one.
    // Fitted without a frame (at its first opening, before the window
    // manager has framed it), the window was a frame taller than at every
    // later one; fitted with the frame of the window it opens over, a
    // maximised main window without borders, it was taller by that window's
    // missing borders.
    if (!e->spontaneous()) {
        const QMargins frame = FrameAtOpening(*this);
        FitHeight(m_section, frame.top() + frame.bottom());
    }
    QDialog::showEvent(e);
}

void TFrmExSearch::done(int result)
{
    // The rows are deleted before the dialog ends, so the next ShowExSearch builds them again from
    // the criteria stored then.
    removeRows();
    QDialog::done(result);
}

} // namespace kt
