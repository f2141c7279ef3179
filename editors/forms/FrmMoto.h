#pragma once
// The motorcycle editors (section 2, table motobase): TFrmNewMoto creates
// ads and stays open for the next one, TFrmEditMoto changes the current ad
// of the motorcycle list and closes after "Save". One form with a mode: the
// model is typed in; the Edit form's make list begins with "<absent in the
// list>" (stored as "-1"), the New form's holds the makes only.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmMoto : public TAdEditor {
    Q_OBJECT
protected:
    TFrmMoto(EditorMode mode, QWidget* parent);

    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
};

class TFrmNewMoto : public TFrmMoto {
    Q_OBJECT
public:
    explicit TFrmNewMoto(QWidget* parent = nullptr);
};

class TFrmEditMoto : public TFrmMoto {
    Q_OBJECT
public:
    explicit TFrmEditMoto(QWidget* parent = nullptr);
};

// The program's two motorcycle editors (made at start-up).
extern TFrmNewMoto* FrmNewMoto;
extern TFrmEditMoto* FrmEditMoto;

} // namespace kt
