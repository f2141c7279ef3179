#pragma once
// The users window "Управление пользователями": the users tab (list, new,
// edit, delete) and the rules tab (list, new, edit, delete, the rights
// window). Without a valid logged-in user it shows empty lists and its
// commands do nothing.

#include "plugins/gatekeep/GateContext.h"

#include <QDialog>
#include <QString>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kt::gatekeep {

class TFrmUsers : public QDialog {
public:
    // currentUserId: the logged-in user's id as the program hands it over.
    TFrmUsers(sqlite3* connection, const QString& currentUserId, QWidget* owner);

    // Window start: who works, and the users list. False when the window
    // could not start (the error has been shown; the window is to close).
    bool Start();

    // Refill the lists; on a failure they report it and close the window.
    void FillUsersGrid();
    void FillRulesGrid();

    // The commands of the two tabs (each does nothing without a valid
    // logged-in user or a selected row).
    void NewUser();
    void EditUser();
    void DeleteUser();
    void NewRule();
    void EditRule();
    void DeleteRule();
    void AssignRights();

    // The id of the grid's current row, if there is one.
    std::optional<qint64> SelectedUser() const;
    std::optional<qint64> SelectedRule() const;

    GateContext& Context() { return m_context; }

    QTabWidget* PageControl = nullptr;
    QWidget* spSkinTabSheet1 = nullptr;
    QWidget* spSkinTabSheet2 = nullptr;
    QLabel* LCurrent_user = nullptr;
    QTableWidget* Grid = nullptr;
    QTableWidget* GridRights = nullptr;
    QMenu* UsersMenu = nullptr;
    QMenu* RulesMenu = nullptr;
    QPushButton* BCreate = nullptr;
    QPushButton* BDelete = nullptr;
    QPushButton* BProperties = nullptr;
    QPushButton* BRCreate = nullptr;
    QPushButton* BRDelete = nullptr;
    QPushButton* BRProperties = nullptr;
    QPushButton* BUpply = nullptr;
    QPushButton* BClose1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowTab(int index);
    void PlaceButtons();
    // A statement of a list failed: the error, then the window closes.
    void Fail(const QString& text);

    GateContext m_context;
    QString m_currentUserText;
    bool m_failed = false;
};

} // namespace kt::gatekeep
