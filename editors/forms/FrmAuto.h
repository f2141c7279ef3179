#pragma once
// The cars editors (section 0, table autobase): TFrmNewAuto creates ads and
// stays open for the next one, TFrmEditAuto changes the current ad of the
// cars list and closes after "Save". Both are one form with a mode: the same
// fields, columns and rules, with the differences of the Edit form (one
// contacts memo, shorter number fields, no options menu, three save checks).

#include "editors/frame/AdEditor.h"

class QMenu;

namespace kt {

class TFrmAuto : public TAdEditor {
    Q_OBJECT
public:
    // "Save options" and "Clear options" of the options tab (New form only).
    void N1Click();
    void N2Click();
    // Checks the option boxes of [DEFAULT_DATA] OPTIONS_SET.
    void ApplyDefaultOptions();

    void DictionariesLoaded() override;

    QMenu* PopupMenu1 = nullptr;

protected:
    TFrmAuto(EditorMode mode, QWidget* parent);

    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;
    void ShowExtra() override;
    bool CheckBeforeSave() override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void WriteExtraSettings(Settings& settings) override;

private:
    void EditionSwitch();
};

class TFrmNewAuto : public TFrmAuto {
    Q_OBJECT
public:
    explicit TFrmNewAuto(QWidget* parent = nullptr);
};

class TFrmEditAuto : public TFrmAuto {
    Q_OBJECT
public:
    explicit TFrmEditAuto(QWidget* parent = nullptr);
};

// The program's two cars editors (made at start-up).
extern TFrmNewAuto* FrmNewAuto;
extern TFrmEditAuto* FrmEditAuto;

} // namespace kt
