#pragma once
// The change-history window: every ad of the current section with its
// saved versions in a tree grid, and "Восстановить", which has the program
// write the chosen version back into its ad. The window runs its own grid
// on the program's connection, built from the program's history grid
// configuration; it asks the program for the restore through a message.

#include "platform/Skin.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;
struct sqlite3;

namespace kt {
class Database;
class TGridComplex;
class TGridExt;
}

namespace kt::history {

class TPForm;

// What one run of the window works with.
struct HistoryRun {
    sqlite3* Connection = nullptr;          // the program's open connection
    const TGridExt* Config = nullptr;       // the program's history grid configuration (read while the window starts)
    int VolumeId = -1;                      // s_debris id of the current sub-section, or -1
    qint64 CurrentAdId = -1;                // the ad the program's list stands on, or -1
    // Sends a message code (lParam) with wParam to the program's main window
    // and returns once the program has handled it.
    std::function<void(std::uintptr_t wParam, std::intptr_t lParam)> SendToMain;
};

class TForm1 : public QDialog {
public:
    TForm1(HistoryRun run, const SkinData& skin, QWidget* owner);
    ~TForm1() override;

    // The window's start: caption, the grid made from the configuration,
    // filled, the stored layout applied, and the program's current ad shown
    // open and current; for a section that keeps no history (its
    // configuration names no history table), words that say so in the
    // grid's place. On a failure the standard error dialog "Ошибка при
    // создании формы" is shown and false is returned (the window is to close).
    bool Start();

    // The grid's current row changed, or its rows did (a sort, a refresh, an
    // expand, a collapse): "Восстановить" is enabled exactly on a version
    // row whose action is neither empty nor "update".
    void GridCursorPosChange(int newRow);
    // Asks the program to restore the version of the current row and shows
    // the version the restore logged, with the ad's restored values.
    void RestoreBtnClick();

    // Whether Start has filled the window.
    bool Ready() const { return m_ready; }
    TGridExt* Grid() const;
    TGridComplex* GridPanel() const { return m_grid; }
    TPForm* Progress() const { return m_progress.get(); }

    QWidget* spSkinPanel2 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* spSkinPanel1 = nullptr;
    QPushButton* RestoreBtn = nullptr;
    QPushButton* spSkinButton1 = nullptr;
    QPushButton* spSkinButton2 = nullptr;
    // In place of the grid, for a section that keeps no history; else null.
    QLabel* NoHistoryLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QString SectionName() const;
    QString Caption() const;
    void SelectAd(qint64 adId);

    HistoryRun m_run;
    SkinData m_skin;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<TPForm> m_progress;
    TGridComplex* m_grid = nullptr;
    bool m_started = false;
    bool m_ready = false;
    bool m_layoutStored = false;
};

} // namespace kt::history
