#pragma once
// The tyre editor (section 8: table basetyre, rows of id_s_typetyre "1"):
// one form adds and edits. The tyre category decides which sizes can be
// chosen: the width, height and radius lists are refilled from the
// category's size tables at every change of the category, and are empty and
// disabled while no category is chosen. The three lists are editable lists
// served by the type-ahead selector while the form is shown; the size is
// stored as one text (TyreSizes.h).

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmTyre : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmTyre(QWidget* parent = nullptr);

protected:
    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void LoadExtra(const RowValues& row) override;
};

// The program's tyre editor (made at start-up).
extern TFrmTyre* FrmTyre;

} // namespace kt
