#pragma once
// The main menu's commands: "Connection setup", "User management",
// "History of changes", "Update directories", "Send ads to Torvane", "View
// messages" and "Show program ID". Each command that needs a right checks
// it when it is given and shows the refusal otherwise.

#include <QObject>

namespace kt {

class TFrmMain;
class TFrmParam;

// The connection dialog of the program (made by the start-up).
extern TFrmParam* FrmParam;

// The directories update window, through the main window's hook; without
// one, a notice says that this program cannot update the directories.
void ShowDirectoriesUpdateWindow(TFrmMain& w);
// The stored server messages (without fetching new ones), through the main
// window's hook; without one, a notice says the messages cannot be shown.
void ShowStoredNews(TFrmMain& w);

class TMainMenus : public QObject {
    Q_OBJECT
public:
    // Connects the menu items of the window.
    explicit TMainMenus(TFrmMain& window);

    void N16Click();          // Connection setup
    void N5Click();           // User management
    void N6Click();           // History of changes
    void N1Click();           // Update directories
    void itmMessagesClick();  // View messages
    void N8Click();           // Show program ID

private:
    TFrmMain& w;
};

} // namespace kt
