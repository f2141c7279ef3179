#pragma once
// The tyre-on-wheel editor (section 10: table basetyre, rows of
// id_s_typetyre "3"): one form adds and edits tyres sold mounted on rims.
// It joins the tyre's fields (category and the size lists that follow it,
// season, year) to the rim's (rim size, width, offset, holes, bolt pattern);
// the editable lists are served by the type-ahead selector.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmTyreWheel : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmTyreWheel(QWidget* parent = nullptr);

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

// The program's tyre-on-wheel editor (made at start-up).
extern TFrmTyreWheel* FrmTyreWheel;

} // namespace kt
