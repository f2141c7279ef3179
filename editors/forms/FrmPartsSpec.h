#pragma once
// The machinery-parts editor (section 12, table basepowerparts, no history):
// one form adds and edits. The part's name is chosen among the names already
// used in the table, or typed as a new name when the list shows its first
// item "<absent in the list>"; the new-name row appears under the list and
// the rows below it move down to make room. Every column is written on each
// save, an empty one included.

#include "editors/frame/AdEditor.h"

namespace kt {

class TFrmPartsSpec : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmPartsSpec(QWidget* parent = nullptr);

    // Refills the name list: "<absent in the list>", then the names used
    // (every row of the table), and selects the first item, or with
    // selectFirst false the name saved last ([DEFAULT_DATA] PwP_PartName).
    void LoadPartNames(bool selectFirst);
    // True while the new-name row is shown.
    bool NewNameMode() const { return m_newName; }

protected:
    std::span<const ColumnSpec> Columns() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;
    void ShowExtra() override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void LoadExtra(const RowValues& row) override;
    void WriteChoiceSettings(Settings& settings) override;
    void AfterStored() override;

private:
    void PartNameChanged();
    void SetNewNameMode(bool on);

    bool m_newName = true;   // the layout as built
};

// The program's machinery-parts editor (made at start-up).
extern TFrmPartsSpec* FrmPartsSpec;

} // namespace kt
