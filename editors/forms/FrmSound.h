#pragma once
// The car-audio editor (section 11, table basesound): one form adds and
// edits. The sound type decides the classes, the sizes and the options that
// can be chosen; the options are ticked in the options window and stored as
// rows of basesound_options under the ad's hash, written in the same
// transaction as the ad, so the ad and its options are saved or refused
// together. Enter and Esc act only in a few fields.

#include "editors/forms/SoundOptions.h"
#include "editors/frame/AdEditor.h"

class QPushButton;

namespace kt {

class TSoundOptionsFrm;

class TFrmSound : public TAdEditor {
    Q_OBJECT
public:
    explicit TFrmSound(QWidget* parent = nullptr);

    // The options chosen for the ad (of any type until the save).
    const SoundOptionList& ChosenOptions() const { return m_chosen; }
    TSoundOptionsFrm* OptionsWindow() const { return m_picker; }
    // "Add" beside "Options:": the options window, modally.
    void btOptionChangeClick();

protected:
    std::span<const ColumnSpec> Columns() const override;
    std::span<const RememberedIndex> Remembered() const override;
    void BuildRules(TErrorBox& box) override;
    void ClearExtra() override;
    QString SaveCustom(const ColumnSpec& column, bool* include) override;
    void LoadCustom(const ColumnSpec& column, const QString& value) override;
    void LoadExtra(const RowValues& row) override;
    void ReadOwnFollowers() override;
    void WriteChoiceSettings(Settings& settings) override;
    void AfterStore(Database& db, qint64 adId, const QString& hash) override;
    void AfterStored() override;

private:
    void TypeChanged();
    void FillKinds(const char* list, const char* sql);
    void RefreshOptions();
    void ShowOptionsText();

    TSoundOptionsFrm* m_picker = nullptr;
    QPushButton* m_optionsButton = nullptr;
    SoundOptionList m_chosen;
    bool m_optionsRefused = false;   // the last save stored the ad but not its options
};

// The program's car-audio editor (made at start-up).
extern TFrmSound* FrmSound;

} // namespace kt
