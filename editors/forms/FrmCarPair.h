#pragma once
// The New and Edit forms of the three car sections that share one shape:
// half of a car (section 4, halfbase), car by parts (section 5, hlambase)
// and constructors (section 6, constrbase). Each form picks a make and one
// of its models, and stores the year, transmission, chassis type, engine
// and town; the half-car and car-by-parts ads also their condition and
// presence. A New form stays open for the next ad, an Edit form closes
// after "Save".

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmCarPair : public TAdEditor {
    Q_OBJECT
public:
    // After the dictionary load: the make TOYOTA when the list has it, else
    // the first make, with its models.
    void DictionariesLoaded() override;

protected:
    TFrmCarPair(int section, EditorMode mode, QWidget* parent);

    std::span<const ColumnSpec> Columns() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;

private:
    bool hasCondition() const { return section() != 6; }
};

class TFrmNewHalf : public TFrmCarPair {
    Q_OBJECT
public:
    explicit TFrmNewHalf(QWidget* parent = nullptr);
};

class TFrmEditHalf : public TFrmCarPair {
    Q_OBJECT
public:
    explicit TFrmEditHalf(QWidget* parent = nullptr);
};

class TFrmNewHlam : public TFrmCarPair {
    Q_OBJECT
public:
    explicit TFrmNewHlam(QWidget* parent = nullptr);
};

class TFrmEditHlam : public TFrmCarPair {
    Q_OBJECT
public:
    explicit TFrmEditHlam(QWidget* parent = nullptr);
};

class TFrmNewConstr : public TFrmCarPair {
    Q_OBJECT
public:
    explicit TFrmNewConstr(QWidget* parent = nullptr);
};

class TFrmEditConstr : public TFrmCarPair {
    Q_OBJECT
public:
    explicit TFrmEditConstr(QWidget* parent = nullptr);
};

// The program's six forms (made at start-up).
extern TFrmNewHalf* FrmNewHalf;
extern TFrmEditHalf* FrmEditHalf;
extern TFrmNewHlam* FrmNewHlam;
extern TFrmEditHlam* FrmEditHlam;
extern TFrmNewConstr* FrmNewConstr;
extern TFrmEditConstr* FrmEditConstr;

} // namespace kt
