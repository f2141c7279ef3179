#pragma once
// The rights window: every user with a read box and a write box for the
// selected rule. "Применить" writes them all (or nothing, when a statement
// fails; the window then stays open); "Закрыть" writes nothing.

#include "plugins/gatekeep/GateContext.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kt::gatekeep {

class TFrmRights : public QDialog {
public:
    TFrmRights(GateContext& context, qint64 ruleId, QWidget* owner);

    // Writes the boxes; true when every row was written (the window closes).
    bool Apply();
    // The boxes as they stand, one row per user of the grid.
    std::vector<RightRow> Boxes() const;

    QLabel* LRule = nullptr;
    QTableWidget* GridRule = nullptr;
    std::vector<QCheckBox*> ReadBoxes;    // by grid row, from 0
    std::vector<QCheckBox*> WriteBoxes;
    QPushButton* spSkinButton1 = nullptr;
    QPushButton* BClose3 = nullptr;

private:
    GateContext& m_context;
    qint64 m_ruleId;
    std::vector<RightRow> m_rows;
};

} // namespace kt::gatekeep
