#pragma once
// The motorcycle-parts editor (section 13, table basemotoparts, no
// history): one form adds and edits. The part is chosen as a category and a
// type of that category (only the type is stored; an edit finds the category
// from it); the exact name is free text. Enter and Esc act only in the photo
// field and the price field. Every column is written on each save, an empty
// one included.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmPartsMoto : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmPartsMoto(QWidget* parent = nullptr);

protected:
    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void LoadExtra(const RowValues& row) override;
};

// The program's motorcycle-parts editor (made at start-up).
extern TFrmPartsMoto* FrmPartsMoto;

} // namespace kt
