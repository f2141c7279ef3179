#pragma once
// The wheel editor (section 9: table basetyre, rows of id_s_typetyre "2"):
// one form adds and edits alloy rims. The rim size is chosen in an editable
// list served by the type-ahead selector; the width is typed and written
// only when the user typed it; the bolt pattern is stored as its text.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmWheel : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmWheel(QWidget* parent = nullptr);

protected:
    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
};

// The program's wheel editor (made at start-up).
extern TFrmWheel* FrmWheel;

} // namespace kt
