#pragma once
// The three small modal dialogs of the upload: the full-synchronisation
// options "Ads for full synchronisation" (TFrmPumpCust), its date picker
// "New Date" (TCalendarFrm) and the question "Cancel uploading?" asked when
// the upload window is closed during an upload (TFrmAbort).
//
// The options dialog loads the stored choice at every showing and writes it
// only on "Save"; while it is edited it tells its owner the description
// (OnChoiceChanged), so the upload window's label follows it.

#include "core/widgets/WindowOpening.h"
#include "exchange/uploadwin/FullSyncOptions.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kt {

// "New Date": Add (1), Cancel (2), Today, Clear (1 with Cleared set).
class TCalendarFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCalendarFrm(QWidget* parent = nullptr);

    // Shows the picker on today's date; date := the picked date. No answer
    // (and nothing touched) while the picker's run is under way.
    std::optional<int> Execute(QDate& date);
    bool Cleared = false;

    QCalendarWidget* Calendar = nullptr;
    QPushButton* View_1 = nullptr;          // Add
    QPushButton* spSkinButton1 = nullptr;   // Cancel
    QPushButton* spSkinButton2 = nullptr;   // Today
    QPushButton* spSkinButton3 = nullptr;   // Clear

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// "Cancel uploading?": Cancel (1, Enter: stop the upload), Continue (2, Escape).
class TFrmAbort : public QDialog {
    Q_OBJECT
public:
    enum Result { Stop = 1, Continue = 2 };
    explicit TFrmAbort(QWidget* parent = nullptr);

    QLabel* TextLabel = nullptr;
    QPushButton* AbortBtn = nullptr;
    QPushButton* ContBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class TFrmPumpCust : public QDialog {
    Q_OBJECT
public:
    enum Result { Saved = 1, Cancelled = 2 };
    explicit TFrmPumpCust(QWidget* parent = nullptr);

    // The stored choice into the controls.
    void LoadOptions();
    // The controls' choice.
    FullSyncChoice Choice() const;
    QString GetDescription() const;

    // "Send ads created:" with a preset: the period's start.
    QDateTime GetFromDate(const QDateTime& now) const;

    // The From (or To) label's date through the picker.
    void PickFromDate();
    void PickToDate();

    // Told the description whenever the choice in the controls changes.
    std::function<void(const QString& description)> OnChoiceChanged;

    QCheckBox* SendAllCB = nullptr;
    QCheckBox* CustomCB = nullptr;
    QCheckBox* CustDet = nullptr;
    QComboBox* DetCB = nullptr;
    QCheckBox* CustUnDet = nullptr;
    QLabel* FromDateLbl = nullptr;
    QLabel* Tolabel = nullptr;
    QLabel* ToDateLbl = nullptr;
    QLabel* lblMode = nullptr;
    QLabel* Mode_state = nullptr;
    QPushButton* BPumpWork = nullptr;   // Save
    QPushButton* Button1 = nullptr;     // Cancel
    TCalendarFrm* CalendarFrm = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateDescription();
    void EnableChoices(bool sendAll);
    void EnableDateMode(bool explicitDates);
    void ShowDates();
    bool PickDate(double& value);

    double m_from = 0;
    double m_to = 0;
    bool m_loading = false;

    WindowOpening m_opening;
};

// The program's dialogs (made at start-up, when missing by their first user).
extern TFrmPumpCust* FrmPumpCust;
extern TFrmAbort* FrmAbort;

} // namespace kt
