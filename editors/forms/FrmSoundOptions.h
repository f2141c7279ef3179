#pragma once
// "Autosound - Options": the modal window in which the user ticks the
// options of a car-audio ad among those of its sound type. It lists the
// type's options (ticking those already chosen), shows the ticked names in
// list order, and on "Add" hands the ticked options back to the editor's
// chosen list; "Cancel" leaves that list as it was.

#include "core/widgets/WindowOpening.h"
#include "editors/forms/SoundOptions.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kt {

class TSoundOptionsFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSoundOptionsFrm(QWidget* parent = nullptr);

    // The sound type whose options are listed (the editor keeps it current).
    int SoundType = 0;
    // The editor's chosen options: ticked at each showing, replaced by "Add".
    SoundOptionList* Chosen = nullptr;

    // Refills the list with the type's options, ticking those of `chosen`;
    // the number of the type's options (0 when they cannot be read).
    int FillOptions(const SoundOptionList* chosen);
    // "Add": the ticked options become the editor's chosen list.
    void TakeChosen();

    QLabel* ChapterName1 = nullptr;
    QPlainTextEdit* fSoundOptions = nullptr;
    QListWidget* lbSoundOptions = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ItemChanged();

    SoundOptionList m_listed;
    WindowOpening m_opening;
};

} // namespace kt
