#pragma once
// The machinery editors (section 1, table specbase): TFrmNewSpec creates ads
// and stays open for the next one, TFrmEditSpec changes the current ad of
// the machinery list and closes after "Save". One form with a mode: the
// model is typed in, the make list begins with "<absent in the list>", the
// decimal fields take one comma, and the number fields are stored as "0"
// when left empty.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmSpec : public TAdEditor {
    Q_OBJECT
protected:
    TFrmSpec(EditorMode mode, QWidget* parent);

    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
};

class TFrmNewSpec : public TFrmSpec {
    Q_OBJECT
public:
    explicit TFrmNewSpec(QWidget* parent = nullptr);
};

class TFrmEditSpec : public TFrmSpec {
    Q_OBJECT
public:
    explicit TFrmEditSpec(QWidget* parent = nullptr);
};

// The program's two machinery editors (made at start-up).
extern TFrmNewSpec* FrmNewSpec;
extern TFrmEditSpec* FrmEditSpec;

} // namespace kt
