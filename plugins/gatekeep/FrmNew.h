#pragma once
// The user dialog: a new user ("Добавить") or the selected one edited
// ("Обновить"). Passwords are masked and never filled in; in an edit, both
// left empty keep the stored password. A refused or failed save keeps the
// dialog open.

#include "plugins/gatekeep/GateContext.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kt::gatekeep {

class TFrmNew : public QDialog {
public:
    enum class Mode { Add, Edit };
    // refresh: refills the users window's list.
    TFrmNew(GateContext& context, Mode mode, qint64 userId, std::function<void()> refresh, QWidget* owner);

    void AddUser();    // "Добавить"
    void EditUser();   // "Обновить"

    QLineEdit* EdLogin = nullptr;
    QLineEdit* EdPass = nullptr;
    QLineEdit* EdPass2 = nullptr;
    QLineEdit* EdName = nullptr;
    QLineEdit* EdLName = nullptr;
    QPushButton* BAddUser = nullptr;
    QPushButton* BEditUser = nullptr;
    QPushButton* spSkinButton1 = nullptr;

private:
    UserInput Input() const;
    // Tells the operator what stopped the save; true when it was done.
    bool Report(const GateOutcome& outcome, const QString& caption);

    GateContext& m_context;
    Mode m_mode;
    qint64 m_userId;
    std::function<void()> m_refresh;
};

} // namespace kt::gatekeep
