/*
 * Shows the summary of unsent ads, read from the global Summary vector on each opening.
 * SummaryLines turns the vector into text: the totals over all entries first, then one block per
 * entry. FormShow puts that text into the read-only memo. Upload and Not send end the dialog with
 * the Upload or NotSend result. Enter and Esc press them, both on the dialog and inside the memo
 * through an event filter.
 */
#include "mainwin/dialogs/FrmSummary.h"

#include "core/db/NumberText.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "platform/Skin.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kt {

std::vector<RSummary> Summary;
TFrmSummary* FrmSummary = nullptr;

QStringList SummaryLines(const std::vector<RSummary>& summary)
{
    QStringList lines;
    // An empty summary gives no lines at all, not even the heading, so the memo stays empty.
    if (summary.empty())
        return lines;
    qint64 count = 0;
    double size = 0;
    for (const RSummary& r : summary) {
        // Count is text: " 3" and "4" add up to 7, and a count that is not a whole number adds 0.
        count += r.Count.trimmed().toLongLong();
        double s = 0;
        // A size that TextToReal cannot read is left out of the total size.
        if (TextToReal(r.Size, &s))
            size += s;
    }
    // The heading, the total count and the total size, then an empty line before the blocks of the
    // entries.
    lines << QStringLiteral("У Вас есть неотправленные объявления.")
          << QStringLiteral("  Общее количество объявлений : ") + QString::number(count)
          << QStringLiteral("  Общий объем: ") + SizeToText(size) << QString();
    for (const RSummary& r : summary) {
        QString section = QStringLiteral("    Раздел: ") + r.GroupCaption;
        if (!r.SubCaption.isEmpty())
            section += QStringLiteral(" / ") + r.SubCaption;
        double s = 0;
        // Here the result is not checked: an unreadable size shows as 0, while the Count text is
        // shown just as stored.
        TextToReal(r.Size, &s);
        lines << section << QStringLiteral("    Количество объявлений: ") + r.Count
              << QStringLiteral("    Объем: ") + SizeToText(s) << QString();
    }
    return lines;
}

TFrmSummary::TFrmSummary(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSummary"));
    setWindowTitle(Tr("Not sent ads"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    SumMemo = new QPlainTextEdit(this);
    SumMemo->setObjectName(QStringLiteral("SumMemo"));
    SumMemo->setReadOnly(true);
    SetSkinElement(SumMemo, QStringLiteral("kt_memo"));
    SetSkinElement(SumMemo->verticalScrollBar(), QStringLiteral("kt_vscrollbar"));
    SumMemo->setFont(PixelFont(12));
    // The filter catches Enter and Esc before the memo handles them, so they act as the buttons
    // even while the memo has the focus.
    SumMemo->installEventFilter(this);

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    BPumpWork = new QPushButton(Tr("Upload"), this);
    BPumpWork->setObjectName(QStringLiteral("BPumpWork"));
    spSkinButton1 = new QPushButton(Tr("Not send"), this);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    for (QPushButton* b : {BPumpWork, spSkinButton1}) {
        b->setCursor(Qt::PointingHandCursor);
        // No button presses itself on Enter; handleKey decides what Enter and Esc do.
        b->setAutoDefault(false);
        SetSkinElement(b, QStringLiteral("kt_simple_button"));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BPumpWork);
    buttons->addWidget(spSkinButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SumMemo, 1);
    layout->addWidget(bevel);
    layout->addLayout(buttons);
    resize(349, 362);

    connect(BPumpWork, &QPushButton::clicked, this, [this] { done(Upload); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { done(NotSend); });
}

void TFrmSummary::FormShow()
{
    SumMemo->setPlainText(SummaryLines(Summary).join(QLatin1Char('\n')));
}

void TFrmSummary::showEvent(QShowEvent* e)
{
    if (m_opening.opens(e))
        FormShow();
    QDialog::showEvent(e);
}

void TFrmSummary::hideEvent(QHideEvent* e)
{
    m_opening.hidden(e);
    QDialog::hideEvent(e);
}

// Enter clicks Upload and Esc clicks Not send, so the same connected lambdas give the result; true
// tells the callers that the key was used.
bool TFrmSummary::handleKey(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        BPumpWork->click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        spSkinButton1->click();
        return true;
    }
    return false;
}

bool TFrmSummary::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the memo that handleKey uses are consumed; every other event goes on to
    // QDialog's filter.
    if (watched == SumMemo && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFrmSummary::keyPressEvent(QKeyEvent* e)
{
    if (!handleKey(e->key()))
        QDialog::keyPressEvent(e);
}

} // namespace kt
