#pragma once
// The main window: the six section group buttons, the sub-section combo,
// the ad commands, the page control with one list per section, the menus
// and the status line. Its creation loads the skin and starts the plug-in
// host, its first showing builds the section tables and the "Extensions"
// menu, and its closing stores what the next start needs (the active
// section, the column widths). It also receives the program's window
// messages (WM_USER codes 8 to 12) and runs the idle hook.

#include "core/plugins/PlugHost.h"
#include "core/widgets/WindowOpening.h"
#include "platform/Skin.h"
#include "sections/SectionState.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QWindow;

namespace kt {

class ListEngine;
class TSectionPage;
class UserMessageEvent;

// The shared position of the main window (written only by the section switch).
extern int CurrentSection;
extern int CurrentGroup;
extern int PreviousGroup;
// Full path of the skin file (program folder + [Path] Skin).
extern QString SkinPath;
// The program file's date, "dd.mm.yy".
extern QString ExeDateText;
// The last left-button press or release went to a list's scroll bar.
extern bool MouseOnScrollBar;
// The lists have been loaded once (the cell painter waits for it).
extern bool ListsLoaded;

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate.
    TFrmMain();
    ~TFrmMain() override;

    // Whether the creation asked for the end of the program (a skin file of
    // the wrong kind, or one that cannot be read).
    bool terminationRequested() const { return m_terminate; }

    // Handlers.
    void FormShow();
    void FormActivate();
    void FormClose();
    void WMUser(UserMessageEvent& message);
    void ApplicationEvents1Idle();
    // The program-wide message hook; never swallows a message.
    void ApplicationEvents1Message(QObject* target, QEvent* event);

    // Main-window services.
    // The confirmation window; TFrmMes::Yes or TFrmMes::No. No also when
    // its run is still under way (nothing shown): the operation is not done.
    int ShowConfirm(const QString& mode, const QString& adNumber);
    bool NeedHandbookUpdate();
    bool CheckDictionaries();
    void RepaintSectionButtons();

    // The grid of a section's list, and all of them in section order.
    QTableView* SectionGrid(int section) const;
    std::array<QTableView*, kSectionCount> SectionGrids() const;
    TSectionPage* Page(int section) const { return Pages[static_cast<size_t>(section)]; }
    // The six group buttons in group order (Auto, Spec, Moto, Water, Tuning, Tyre).
    std::array<QPushButton*, kGroupCount> GroupButtons() const;

    // Components.
    SkinData spSkinData1;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N16 = nullptr;              // File
    QMenu* N18 = nullptr;              // Service
    QMenu* ExtensionsMenu = nullptr;   // built at the first showing
    QAction* N7 = nullptr;             // Connection setup
    QAction* N5 = nullptr;             // User management
    QAction* N6 = nullptr;             // History of changes
    QAction* N20 = nullptr;            // Exit
    QAction* N1 = nullptr;             // Update directories
    QAction* N3 = nullptr;             // Send ads to Torvane
    QAction* itmMessages = nullptr;    // View messages
    QAction* N8 = nullptr;             // Show program ID

    QWidget* MainPanel = nullptr;
    QPushButton* AutoButton = nullptr;
    QPushButton* MotoButton = nullptr;
    QPushButton* SpecButton = nullptr;
    QPushButton* WaterButton = nullptr;
    QPushButton* TuningButton = nullptr;
    QPushButton* TyreButton = nullptr;
    QButtonGroup* GroupButtonGroup = nullptr;
    QLabel* MainLabel = nullptr;
    QComboBox* MainBox = nullptr;
    QPushButton* AddNoticeBtn = nullptr;
    QPushButton* EditNoticeBtn = nullptr;
    QPushButton* SeldNoticeBtn = nullptr;
    QPushButton* DeleteNoticeBtn = nullptr;
    QPushButton* TransferDataBtn = nullptr;
    QPushButton* towwwBtn = nullptr;
    QPushButton* UpdateNoticeBtn = nullptr;
    QStackedWidget* PageControl = nullptr;
    std::array<TSectionPage*, kSectionCount> Pages{};
    QWidget* spSkinPanel1 = nullptr;
    QLabel* spSkinStatusPanel1 = nullptr;
    QLabel* spSkinStatusPanel2 = nullptr;

    // The plug-in host. A plug-in run holds it too, so that the host that the
    // main window lets go of at its close lives until the run has ended.
    std::shared_ptr<PlugHost> Plugs;
    // The lists' working state (rows, sort, filters, marks).
    SectionStates States;
    // The list engine over States and the grids (made at the first showing).
    std::unique_ptr<ListEngine> Lists;

    // Set by the directories update when it closes the program, and by the
    // start when it ends the program: no upload offer.
    bool SkipSendPrompt = false;
    // Set by the start-up after a successful login.
    bool LoggedInFlag = false;
    // Set once the missing-dictionary prompt was given.
    bool DictionaryCheckDone = false;
    // Set by the first activation once its one-time work has run.
    bool StartupDone = false;
    // Set by the first activation when a refused login or right ends the
    // program (not a cancel at the login): the program's end is a failure.
    bool StartRefused = false;
    // How many times the offer to send the unsent ads has been shown.
    int SendOffersShown = 0;
    // A close that a modal run of the program keeps out is offered to this
    // first: true when the run's window took it as its own close (and ends
    // the program itself).
    std::function<bool()> CloseUnderModalRun;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FormCreate();
    void buildMenus();
    void buildMainPanel();
    void buildPages();
    void buildStatusLine();
    void applyColumnWidths(const ColumnWidths& widths);
    ColumnWidths currentColumnWidths() const;
    void hookGrids(bool on);
    void focusWindowChanged(QWindow* window);
    int gridSectionOf(QObject* watched) const;

    bool m_terminate = false;
    // Its first opening builds the menus and lists, once for its life.
    WindowOpening m_opening;
    bool m_closed = false;
    bool m_gridsHooked = false;
    // The last window of the program that had the focus was non-modal and not this one.
    bool m_focusFromOwnWindow = false;
    // An activation runs; a close asked meanwhile waits for its end.
    bool m_activating = false;
    bool m_closeAfterActivation = false;
};

// The program's main window (made by the start-up).
extern TFrmMain* FrmMain;

} // namespace kt
