#pragma once
// The boat editors (section 3, table waterbase): TFrmNewWater creates ads
// and stays open for the next one, TFrmEditWater changes the current ad of
// the boat list and closes after "Save". One form with a mode: the model is
// typed in, the length has its unit beside it, and a stored condition "1"
// is used. The Edit form shows the make of an ad by its name; a make that
// is not a boat make is added to this form's make list while the ad is
// edited (keeping the ad's make id), and taken out when the form closes.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmWater : public TAdEditor {
    Q_OBJECT
public:
    // Selects the make: by name (index < 0; letter case ignored) or the
    // item at index. False, selection unchanged, when there is none.
    bool SelectFirm(const QString& name, int index);
    // Appends a make of this name, with the id given, to this form's list
    // alone, when no item has the name.
    void AddFirm(const QString& name, int id);
    // Takes this form's own make of this name out of its list again.
    bool RemoveFirm(const QString& name);

protected:
    TFrmWater(EditorMode mode, QWidget* parent);

    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void Closing() override;

private:
    QString m_addedFirm;   // the make the Edit loader added for the ad shown
};

class TFrmNewWater : public TFrmWater {
    Q_OBJECT
public:
    explicit TFrmNewWater(QWidget* parent = nullptr);
};

class TFrmEditWater : public TFrmWater {
    Q_OBJECT
public:
    explicit TFrmEditWater(QWidget* parent = nullptr);
};

// The program's two boat editors (made at start-up).
extern TFrmNewWater* FrmNewWater;
extern TFrmEditWater* FrmEditWater;

} // namespace kt
