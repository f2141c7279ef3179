/*
 * Builds the user dialog and turns the store's answer to a save into either closing it or a notice
 * that keeps it open. The constructor lays out five fields and three buttons, shows only the save
 * button for the mode and, in Edit mode, fills login, name and lname from the store. AddUser and
 * EditUser read the fields through Input, pass them to the store and hand the outcome to Report;
 * only GateResult::Done closes the dialog.
 */
#include "plugins/gatekeep/FrmNew.h"

#include "core/widgets/FieldEntry.h"
#include "platform/Skin.h"
#include "plugins/common/PlugMessages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kt::gatekeep {

namespace {

// Each edit is 100 by 22 pixels at (left, top), and its label sits 4 pixels before it, centred on
// the edit's height. With left 158 and a label 60 wide and 16 high, the label lands at x 94, y top
// + 3.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& caption, int left, int top, bool password)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    SetSkinElement(edit, QStringLiteral("kt_edit"));
    edit->setGeometry(left, top, 100, 22);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    // The caption ends just left of its edit, as wide as its text.
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name) + QStringLiteral("_lbl"));
    SetSkinElement(label, QStringLiteral("kt_stdlabel"));
    label->adjustSize();
    label->move(left - 4 - label->width(), top + (22 - label->height()) / 2);
    return edit;
}

// The users table's columns: login, name and lname hold 255 characters.
constexpr int kLoginRoom = 255;
constexpr int kNameRoom = 255;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    SetSkinElement(button, QStringLiteral("kt_simple_button"));
    button->setGeometry(left, top, 96, 25);
    // With auto-default off, no button becomes the dialog's default, so Enter pressed in a field
    // does not save or close.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFrmNew::TFrmNew(GateContext& context, Mode mode, qint64 userId, std::function<void()> refresh, QWidget* owner)
    : QDialog(owner)
    , m_context(context)
    , m_mode(mode)
    , m_userId(userId)
    , m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("FrmNew"));
    setFixedSize(432, 153);
    EdLogin = MakeEdit(this, "EdLogin", QStringLiteral("Логин"), 158, 8, false);
    EdPass = MakeEdit(this, "EdPass", QStringLiteral("Пароль"), 158, 40, true);
    EdPass2 = MakeEdit(this, "EdPass2", QStringLiteral("Подтверждение пароля"), 158, 72, true);
    EdName = MakeEdit(this, "EdName", QStringLiteral("Имя"), 326, 8, false);
    EdLName = MakeEdit(this, "EdLName", QStringLiteral("Фамилия"), 326, 40, false);
    // Each is one line of text whatever way it comes in (typed, pasted,
    // dropped, the X selection, an input method): a tab or a line break in
    // it is one blank, another control character is left out, and no more
    // than its column holds is taken. A name also leaves out the "|", which
    // parts the values of a row where the name is sent.
    FieldEntry::Install(EdLogin, {KeyFilter::None, kLoginRoom});
    for (QLineEdit* name : {EdName, EdLName})
        FieldEntry::Install(name, {KeyFilter::FreeText, kNameRoom});
    BAddUser = MakeButton(this, "BAddUser", QStringLiteral("Добавить"), 222, 120);
    BEditUser = MakeButton(this, "BEditUser", QStringLiteral("Обновить"), 222, 120);
    spSkinButton1 = MakeButton(this, "spSkinButton1", QStringLiteral("Закрыть"), 326, 120);
    spSkinButton1->setToolTip(QStringLiteral("Вернуться к выбору плагина"));
    // Tab walks the two columns row by row: login, name, password, last name, confirmation.
    setTabOrder(EdLogin, EdName);
    setTabOrder(EdName, EdPass);
    setTabOrder(EdPass, EdLName);
    setTabOrder(EdLName, EdPass2);

    // Добавить and Обновить share one place at (222, 120), and the mode decides which one is
    // shown.
    BAddUser->setVisible(mode == Mode::Add);
    BEditUser->setVisible(mode == Mode::Edit);
    connect(BAddUser, &QPushButton::clicked, this, [this] { AddUser(); });
    connect(BEditUser, &QPushButton::clicked, this, [this] { EditUser(); });
    // The owner's list is refilled even when nothing was saved.
    connect(spSkinButton1, &QPushButton::clicked, this, [this] {
        reject();
        m_refresh();
    });

    if (mode == Mode::Add) {
        setWindowTitle(QStringLiteral("Создание нового пользователя"));
    } else {
        setWindowTitle(QStringLiteral("Редактирование пользователя"));
        // A user the store does not return leaves all fields empty. A DbError from the lookup
        // leaves the constructor, and TFrmUsers::EditUser catches it.
        if (const std::optional<UserFields> user = m_context.store.User(userId)) {
            EdLogin->setText(user->login);
            EdName->setText(user->name);
            EdLName->setText(user->lname);
        }
    }
    EdLogin->setFocus();
}

UserInput TFrmNew::Input() const
{
    return {EdLogin->text(), EdPass->text(), EdPass2->text(), EdName->text(), EdLName->text()};
}

// Done returns true with no message. Each of the three refusals refills the owner's list and shows
// a notice under the caption; for a missing login or a mismatched confirmation, it also moves
// focus to the field to correct. Any other result shows FailureText(outcome) and does not refill
// the list.
bool TFrmNew::Report(const GateOutcome& outcome, const QString& caption)
{
    switch (outcome.result) {
    case GateResult::Done:
        return true;
    case GateResult::NoName:
        m_refresh();
        plug::ShowNotice(this, caption, QStringLiteral("Не введён логин"));
        EdLogin->setFocus();
        break;
    case GateResult::NameTaken:
        m_refresh();
        plug::ShowNotice(this, caption, QStringLiteral("Такой логин уже существует"));
        break;
    case GateResult::PasswordMismatch:
        m_refresh();
        plug::ShowNotice(this, caption, QStringLiteral("Проверка пароля не подтвердилась"));
        EdPass2->setFocus();
        break;
    default:
        plug::ShowStdError(this, FailureText(outcome));
        break;
    }
    return false;
}

void TFrmNew::AddUser()
{
    if (!m_context.Ready())
        return;
    UserInput input = Input();
    const GateOutcome outcome = m_context.store.AddUser(input);
    // The login is written back from input after the call, so a change the store made to it shows
    // in the field even when the save was refused.
    EdLogin->setText(input.login);
    if (!Report(outcome, QStringLiteral("Добавление пользователя")))
        return;
    accept();
    m_refresh();
}

void TFrmNew::EditUser()
{
    if (!m_context.Ready())
        return;
    UserInput input = Input();
    const GateOutcome outcome = m_context.store.EditUser(m_userId, input);
    EdLogin->setText(input.login);
    if (!Report(outcome, QStringLiteral("Редактирование пользователя")))
        return;
    m_refresh();
    accept();
}

} // namespace kt::gatekeep
