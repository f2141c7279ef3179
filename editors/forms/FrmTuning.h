#pragma once
// The tuning editor (section 7, table basetuning): one form adds and edits.
// The type of a part is chosen in two steps, a category and then a type of
// that category (only the type is stored); the car it fits is a make and a
// model, each of which may be "Any" (stored as 0).

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmTuning : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmTuning(QWidget* parent = nullptr);

    // Selects the category and the type of a stored type id. False when the
    // type no longer exists: both lists are left without a choice, showing
    // "not specified" and "don't know".
    bool SelectTuningType(int typeId);

protected:
    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void LoadExtra(const RowValues& row) override;
    void WriteChoiceSettings(Settings& settings) override;
};

// The program's tuning editor (made at start-up).
extern TFrmTuning* FrmTuning;

} // namespace kt
