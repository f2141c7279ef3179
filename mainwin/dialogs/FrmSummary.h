#pragma once
// "Not sent ads": a read-only summary of the ads that wait to be uploaded,
// per sub-section and in total, with "Upload" (1) and "Not send" (2).

#include "core/widgets/WindowOpening.h"

#include <QDialog>
#include <QString>

#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace kt {

// One sub-section with unsent ads.
struct RSummary {
    QString GroupCaption;
    QString SubCaption;   // may be empty
    QString Count;        // number of ads, decimal integer text
    QString Size;         // estimated size in bytes, decimal number text
};

// The summary the window shows.
extern std::vector<RSummary> Summary;

// The lines the window shows for a summary (none for an empty one).
QStringList SummaryLines(const std::vector<RSummary>& summary);

class TFrmSummary : public QDialog {
    Q_OBJECT
public:
    enum Result { Upload = 1, NotSend = 2 };

    explicit TFrmSummary(QWidget* parent = nullptr);

    QPlainTextEdit* SumMemo = nullptr;
    QPushButton* BPumpWork = nullptr;      // "Upload"
    QPushButton* spSkinButton1 = nullptr;  // "Not send"

    // Fills the memo from Summary (each time the window is shown).
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool handleKey(int key);

    WindowOpening m_opening;
};

// The summary window of the program (made by the start-up).
extern TFrmSummary* FrmSummary;

} // namespace kt
