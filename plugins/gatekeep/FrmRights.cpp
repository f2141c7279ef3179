/*
 * Shows every user with a read and a write check box for one rule, and sends the checked state
 * back to the store. The constructor loads the rule's description and the rows, then builds one
 * grid row per RightRow, with ReadBoxes and WriteBoxes in the same order as m_rows. Boxes copies
 * m_rows and overlays the boxes' states, and Apply hands that copy to the store. The window closes
 * only when the store answers Done.
 */
#include "plugins/gatekeep/FrmRights.h"

#include "platform/Skin.h"
#include "plugins/common/PlugMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>

namespace kt::gatekeep {

namespace {

// A box in the right part of its cell, as the grid lays it over the cell.
QCheckBox* PlaceBox(QTableWidget* grid, int row, int column, bool checked)
{
    // Once set as the cell widget, the holder is owned by the grid, and its 60-pixel left margin
    // does the shifting.
    auto* holder = new QWidget(grid);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(60, 0, 0, 0);
    auto* box = new QCheckBox(holder);
    SetSkinElement(box, QStringLiteral("kt_checkbox2"));
    box->setChecked(checked);
    layout->addWidget(box);
    grid->setCellWidget(row, column, holder);
    return box;
}

} // namespace

TFrmRights::TFrmRights(GateContext& context, qint64 ruleId, QWidget* owner)
    : QDialog(owner)
    , m_context(context)
    , m_ruleId(ruleId)
{
    setObjectName(QStringLiteral("FrmRights"));
    setWindowTitle(QStringLiteral("Управление правами"));
    setFixedSize(620, 288);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    SetSkinElement(top, QStringLiteral("panel"));
    top->setGeometry(0, 0, 620, 32);
    auto* caption = new QLabel(QStringLiteral("Текущее правило:"), top);
    SetSkinElement(caption, QStringLiteral("kt_stdlabel"));
    caption->adjustSize();
    caption->move(8, (32 - caption->height()) / 2);
    LRule = new QLabel(top);
    LRule->setObjectName(QStringLiteral("LRule"));
    SetSkinElement(LRule, QStringLiteral("kt_stdlabel"));
    // LRule starts 6 pixels after the caption. A width of 600 minus the caption's width ends it at
    // x 614, inside the 620-pixel panel.
    LRule->setGeometry(caption->x() + caption->width() + 6, caption->y(), 600 - caption->width(), caption->height());
    LRule->setTextFormat(Qt::PlainText);

    GridRule = new QTableWidget(this);
    GridRule->setObjectName(QStringLiteral("GridRule"));
    SetSkinElement(GridRule, QStringLiteral("grid"));
    GridRule->setGeometry(8, 36, 604, 208);
    GridRule->setColumnCount(3);
    GridRule->setHorizontalHeaderLabels(
        {QStringLiteral("Пользователи"), QStringLiteral("Право на чтение"), QStringLiteral("Право на запись")});
    for (int c = 0; c < 3; ++c)
        GridRule->setColumnWidth(c, 200);
    GridRule->verticalHeader()->hide();
    GridRule->verticalHeader()->setDefaultSectionSize(18);
    // The boxes take the clicks; the grid's current cell never moves.
    GridRule->setSelectionMode(QAbstractItemView::NoSelection);
    GridRule->setFocusPolicy(Qt::NoFocus);
    GridRule->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    SetSkinElement(bottom, QStringLiteral("panel"));
    bottom->setGeometry(0, 250, 620, 38);
    spSkinButton1 = new QPushButton(QStringLiteral("Применить"), bottom);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));

    BClose3 = new QPushButton(QStringLiteral("Закрыть"), bottom);
    BClose3->setObjectName(QStringLiteral("BClose3"));
    // "Закрыть" at the right edge, "Применить" left of it.
    int right = 620 - 8;
    // Each button is polished first, so its size hint follows the skin, and is at least 76 wide
    // with 6 pixels between buttons. With hints 60 and 90, Закрыть spans x 536–612 and Применить
    // spans x 440–530.
    for (QPushButton* b : {BClose3, spSkinButton1}) {
        SetSkinElement(b, QStringLiteral("kt_simple_button"));
        b->setAutoDefault(false);
        b->ensurePolished();
        const int width = std::max(76, b->sizeHint().width());
        b->setGeometry(right - width, 6, width, 25);
        right -= width + 6;
    }
    // The button shows a wait cursor while the store writes. Accepting only on success means a
    // failure keeps the window open with the boxes as set.
    connect(spSkinButton1, &QPushButton::clicked, this, [this] {
        spSkinButton1->setCursor(Qt::WaitCursor);
        const bool done = Apply();
        spSkinButton1->unsetCursor();
        if (done)
            accept();
    });
    connect(BClose3, &QPushButton::clicked, this, &QDialog::reject);

    // A DbError from either lookup is shown and leaves m_rows empty, so the window opens with no
    // rows.
    try {
        if (const std::optional<RuleFields> rule = m_context.store.Rule(ruleId))
            LRule->setText(rule->descr);
        m_rows = m_context.store.Rights(ruleId);
    } catch (const DbError& e) {
        plug::ShowStdError(this, e.message());
    }
    GridRule->setRowCount(static_cast<int>(m_rows.size()));
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        auto* login = new QTableWidgetItem(m_rows[i].login);
        // Login cells are enabled but can be neither selected nor edited.
        login->setFlags(Qt::ItemIsEnabled);
        GridRule->setItem(i, 0, login);
        // The boxes are pushed in row order, so index i of ReadBoxes and WriteBoxes matches row i
        // of m_rows, which Boxes relies on.
        ReadBoxes.push_back(PlaceBox(GridRule, i, 1, m_rows[i].read));
        WriteBoxes.push_back(PlaceBox(GridRule, i, 2, m_rows[i].write));
    }
}

std::vector<RightRow> TFrmRights::Boxes() const
{
    // Every field except read and write comes unchanged from the rows loaded in the constructor.
    std::vector<RightRow> rows = m_rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].read = ReadBoxes[i]->isChecked();
        rows[i].write = WriteBoxes[i]->isChecked();
    }
    return rows;
}

bool TFrmRights::Apply()
{
    // When the context is not Ready, nothing is written and the window stays open.
    if (!m_context.Ready())
        return false;
    const GateOutcome outcome = m_context.store.ApplyRights(m_ruleId, Boxes());
    if (outcome.result != GateResult::Done) {
        plug::ShowStdError(this, FailureText(outcome));
        return false;
    }
    return true;
}

} // namespace kt::gatekeep
