/*
 * Runs the users and rules window over one SQLite connection. A users tab and a rules tab share
 * one bottom panel, and each action opens TFrmNew, TFrmNewRule or TFrmRights modally with a
 * callback that refills the matching list. The constructor only builds widgets. Start resolves the
 * logged-in user and the first user into the shared GateContext and fills the users list, and the
 * rules list is filled each time its tab is shown. A database error while filling either list sets
 * m_failed and rejects the window, and every action returns at once when the context is not Ready.
 */
#include "plugins/gatekeep/FrmUsers.h"

#include "core/widgets/ModalRunner.h"
#include "platform/Skin.h"
#include "plugins/common/PlugMessages.h"
#include "plugins/gatekeep/FrmNew.h"
#include "plugins/gatekeep/FrmNewRule.h"
#include "plugins/gatekeep/FrmRights.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <initializer_list>

namespace kt::gatekeep {

namespace {

// Each list has one unlabelled column, whole-row single selection and no editing. Its context menu
// is raised by the window through customContextMenuRequested.
QTableWidget* MakeList(QWidget* parent, const char* name, int columnWidth)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QLatin1String(name));
    SetSkinElement(grid, QStringLiteral("grid"));
    grid->setColumnCount(1);
    grid->setColumnWidth(0, columnWidth);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    SetSkinElement(button, QStringLiteral("kt_simple_button"));
    button->setAutoDefault(false);
    return button;
}

// Buttons side by side from the left, each as wide as the skin makes it.
void PlaceRow(std::initializer_list<QPushButton*> buttons)
{
    // Each row starts at x 10: buttons 76, 90 and 76 wide sit at x 10, 92 and 188. The users row
    // and the rules row overlap, because ShowTab shows only one of them.
    int left = 10;
    for (QPushButton* b : buttons) {
        b->ensurePolished();
        const int width = std::max(76, b->sizeHint().width());
        b->setGeometry(left, 7, width, 25);
        left += width + 6;
    }
}

// The id lives in Qt::UserRole of column 0 of the current row. No current row, or no item there,
// gives nullopt.
std::optional<qint64> CurrentId(const QTableWidget* grid)
{
    const QTableWidgetItem* item = grid->currentRow() >= 0 ? grid->item(grid->currentRow(), 0) : nullptr;
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

// Rows of a list, each carrying the id of its row in the table. The row
// that was current stays current (found by its id: a renamed rule moves in
// the ordered list); when it is gone, the row at its place.
void FillList(QTableWidget* grid, const std::vector<ListedRow>& rows)
{
    // Say row 5 held id 42 and was deleted, leaving five rows. No id matches, so keep stays 5 and
    // is clamped to 4, the new last row. With no current row, keep is -1 and clamps to 0.
    const std::optional<qint64> keepId = CurrentId(grid);
    int keep = grid->currentRow();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* item = new QTableWidgetItem(rows[i].text);
        item->setData(Qt::UserRole, rows[i].id);
        grid->setItem(i, 0, item);
        if (keepId && rows[i].id == *keepId)
            keep = i;
    }
    // An empty list leaves no current cell, so CurrentId returns nullopt and the commands that act
    // on the selection do nothing.
    if (!rows.empty())
        grid->setCurrentCell(std::clamp(keep, 0, static_cast<int>(rows.size()) - 1), 0);
}

} // namespace

// The context is built from the connection and lives as long as the window; each dialog opened
// here gets a reference to it.
TFrmUsers::TFrmUsers(sqlite3* connection, const QString& currentUserId, QWidget* owner)
    : QDialog(owner)
    , m_context(connection)
    , m_currentUserText(currentUserId)
{
    setObjectName(QStringLiteral("FrmUsers"));
    setWindowTitle(QStringLiteral("Управление пользователями"));
    setFixedSize(604, 281);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    SetSkinElement(top, QStringLiteral("kt_tabpanel"));
    top->setGeometry(0, 0, 604, 38);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    SetSkinElement(PageControl, QStringLiteral("kt_tab1"));
    QFont bold = PixelFont(11);
    bold.setBold(true);
    PageControl->tabBar()->setFont(bold);
    PageControl->setGeometry(4, 10, 596, 228);

    // Tab pages are made without a parent, and addTab gives them to PageControl.
    spSkinTabSheet1 = new QWidget;
    spSkinTabSheet1->setObjectName(QStringLiteral("spSkinTabSheet1"));
    auto* caption = new QLabel(QStringLiteral("Текущее удостоверение:"), spSkinTabSheet1);
    SetSkinElement(caption, QStringLiteral("kt_stdlabel"));
    caption->adjustSize();
    caption->move(6, 4);
    LCurrent_user = new QLabel(spSkinTabSheet1);
    LCurrent_user->setObjectName(QStringLiteral("LCurrent_user"));
    SetSkinElement(LCurrent_user, QStringLiteral("kt_stdlabel"));
    LCurrent_user->setTextFormat(Qt::PlainText);
    // Plain text, so a login is never read as markup.
    LCurrent_user->setGeometry(caption->x() + caption->width() + 6, 4, 570 - caption->width(), caption->height());
    Grid = MakeList(spSkinTabSheet1, "Grid", 570);
    Grid->setGeometry(4, 24, 584, 172);
    PageControl->addTab(spSkinTabSheet1, QStringLiteral("Управление пользователями"));

    spSkinTabSheet2 = new QWidget;
    spSkinTabSheet2->setObjectName(QStringLiteral("spSkinTabSheet2"));
    GridRights = MakeList(spSkinTabSheet2, "GridRights", 570);
    GridRights->setGeometry(4, 4, 584, 192);
    PageControl->addTab(spSkinTabSheet2, QStringLiteral("Управление правами"));

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    SetSkinElement(bottom, QStringLiteral("panel"));
    bottom->setGeometry(0, 241, 604, 40);
    BCreate = MakeButton(bottom, "BCreate", QStringLiteral("Создать"));
    BDelete = MakeButton(bottom, "BDelete", QStringLiteral("Удалить"));
    BProperties = MakeButton(bottom, "BProperties", QStringLiteral("Свойства"));
    BRCreate = MakeButton(bottom, "BRCreate", QStringLiteral("Создать"));
    BRDelete = MakeButton(bottom, "BRDelete", QStringLiteral("Удалить"));
    BRProperties = MakeButton(bottom, "BRProperties", QStringLiteral("Свойства"));
    BUpply = MakeButton(bottom, "BUpply", QStringLiteral("Назначить права"));
    BClose1 = MakeButton(bottom, "BClose1", QStringLiteral("Закрыть"));
    BClose1->setToolTip(QStringLiteral("Вернуться к выбору плагина"));
    // The skin is applied after the window is made: the rows are placed
    // again when it is shown.
    PlaceButtons();
    // The rule commands start disabled, and FillRulesGrid enables them once a rule is listed.
    for (QPushButton* b : {BRDelete, BRProperties, BUpply})
        b->setEnabled(false);

    UsersMenu = new QMenu(this);
    UsersMenu->setObjectName(QStringLiteral("UsersMenu"));
    UsersMenu->addAction(QStringLiteral("Добавить"), this, [this] { NewUser(); })->setObjectName(QStringLiteral("N1"));
    UsersMenu->addAction(QStringLiteral("Редактировать"), this, [this] { EditUser(); })->setObjectName(QStringLiteral("N2"));
    UsersMenu->addAction(QStringLiteral("Удалить"), this, [this] { DeleteUser(); })->setObjectName(QStringLiteral("N3"));
    RulesMenu = new QMenu(this);
    RulesMenu->setObjectName(QStringLiteral("RulesMenu"));
    RulesMenu->addAction(QStringLiteral("Добавить"), this, [this] { NewRule(); })->setObjectName(QStringLiteral("N4"));
    RulesMenu->addAction(QStringLiteral("Редактировать"), this, [this] { EditRule(); })->setObjectName(QStringLiteral("N5"));
    RulesMenu->addAction(QStringLiteral("Удалить"), this, [this] { DeleteRule(); })->setObjectName(QStringLiteral("N6"));

    // For a table the request position is in viewport coordinates, so it is mapped from the
    // viewport to put the menu at the pointer.
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { UsersMenu->popup(Grid->viewport()->mapToGlobal(at)); });
    connect(GridRights, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { RulesMenu->popup(GridRights->viewport()->mapToGlobal(at)); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { EditUser(); });
    connect(GridRights, &QTableWidget::cellDoubleClicked, this, [this] { EditRule(); });
    connect(BCreate, &QPushButton::clicked, this, [this] { NewUser(); });
    connect(BDelete, &QPushButton::clicked, this, [this] { DeleteUser(); });
    connect(BProperties, &QPushButton::clicked, this, [this] { EditUser(); });
    connect(BRCreate, &QPushButton::clicked, this, [this] { NewRule(); });
    connect(BRDelete, &QPushButton::clicked, this, [this] { DeleteRule(); });
    connect(BRProperties, &QPushButton::clicked, this, [this] { EditRule(); });
    connect(BUpply, &QPushButton::clicked, this, [this] { AssignRights(); });
    connect(BClose1, &QPushButton::clicked, this, &QDialog::reject);
    // The signal is connected after both tabs were added, so the explicit ShowTab(0) sets the
    // first tab's buttons.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { ShowTab(index); });
    ShowTab(0);
}

// Returns false when the window should not be shown: a DbError while resolving the ids, or a
// failure while filling the users list. A user text that ValidUserId rejects gives true, and both
// lists stay empty.
bool TFrmUsers::Start()
{
    try {
        m_context.currentId = m_context.store.ValidUserId(m_currentUserText);
        if (!m_context.currentId)
            return true;   // nobody logged in: empty lists, idle commands
        // firstId is read only for a valid current user; the users list and the delete guard both
        // use it.
        m_context.firstId = m_context.store.FirstUserId();
    } catch (const DbError&) {
        plug::ShowStdError(this, QStringLiteral("Ошибка при подключении1"));
        return false;
    }
    FillUsersGrid();
    return !m_failed;
}

// Marks the window failed, so Start can return false, then tells the operator and closes the
// window.
void TFrmUsers::Fail(const QString& text)
{
    m_failed = true;
    plug::ShowStdError(this, text);
    reject();
}

// BClose1 is right-aligned 10 pixels from the edge, so a 76-wide button spans x 518–594.
void TFrmUsers::PlaceButtons()
{
    PlaceRow({BCreate, BDelete, BProperties});
    PlaceRow({BRCreate, BRDelete, BRProperties, BUpply});
    BClose1->ensurePolished();
    const int width = std::max(76, BClose1->sizeHint().width());
    BClose1->setGeometry(604 - 10 - width, 7, width, 25);
}

void TFrmUsers::showEvent(QShowEvent* e)
{
    PlaceButtons();
    QDialog::showEvent(e);
}

// The rules list is reloaded every time its tab is shown, while the users list is not reloaded on
// a tab change.
void TFrmUsers::ShowTab(int index)
{
    const bool users = index == 0;
    for (QPushButton* b : {BCreate, BDelete, BProperties})
        b->setVisible(users);
    for (QPushButton* b : {BRCreate, BRDelete, BRProperties, BUpply})
        b->setVisible(!users);
    if (!users)
        FillRulesGrid();
}

void TFrmUsers::FillUsersGrid()
{
    if (!m_context.Ready())
        return;
    try {
        // Users takes both ids. The label is set only after the list filled, and each step fails
        // with its own message.
        FillList(Grid, m_context.store.Users(*m_context.currentId, *m_context.firstId));
    } catch (const DbError&) {
        Fail(QStringLiteral("Ошибка при подключении"));
        return;
    }
    try {
        LCurrent_user->setText(m_context.store.LoginOf(*m_context.currentId));
    } catch (const DbError&) {
        Fail(QStringLiteral("Ошибка!!!!!!!!"));
    }
}

void TFrmUsers::FillRulesGrid()
{
    if (!m_context.Ready())
        return;
    try {
        const std::vector<ListedRow> rules = m_context.store.Rules();
        FillList(GridRights, rules);
        // Once the list has held a rule the commands stay enabled.
        if (!rules.empty())
            for (QPushButton* b : {BRDelete, BRProperties, BUpply})
                b->setEnabled(true);
    } catch (const DbError&) {
        // A DbError here also marks the window failed, shows its text through AskConfirmation and
        // rejects the window.
        m_failed = true;
        plug::AskConfirmation(this, QString(), QStringLiteral("Не найдено правило"));
        reject();
    }
}

std::optional<qint64> TFrmUsers::SelectedUser() const
{
    return CurrentId(Grid);
}

std::optional<qint64> TFrmUsers::SelectedRule() const
{
    return CurrentId(GridRights);
}

void TFrmUsers::NewUser()
{
    if (!m_context.Ready())
        return;
    // Id 0 is passed for a new user; TFrmNew's Add path does not read it.
    TFrmNew dialog(m_context, TFrmNew::Mode::Add, 0, [this] { FillUsersGrid(); }, this);
    ShowModal(dialog);
}

void TFrmUsers::EditUser()
{
    const std::optional<qint64> id = SelectedUser();
    if (!m_context.Ready() || !id)
        return;
    try {
        // Constructing the dialog reads the user from the store, so the try covers it, and a
        // DbError is reported with the text of that query.
        TFrmNew dialog(m_context, TFrmNew::Mode::Edit, *id, [this] { FillUsersGrid(); }, this);
        ShowModal(dialog);
    } catch (const DbError&) {
        plug::ShowStdError(this, SqlErrorText(QStringLiteral("select login, name, lname from users where id = ?")));
    }
}

void TFrmUsers::DeleteUser()
{
    const std::optional<qint64> id = SelectedUser();
    if (!m_context.Ready() || !id)
        return;
    const QString caption = QStringLiteral("Удаление пользователя");
    // The first user and the logged-in user cannot be deleted; the list is refilled before the
    // notice.
    if (*id == *m_context.firstId || *id == *m_context.currentId) {
        FillUsersGrid();
        plug::ShowNotice(this, caption, QStringLiteral("Данный пользователь не может быть удалён"));
        return;
    }
    // The login comes from the current row, which CurrentId just found to hold an item.
    const QString login = Grid->item(Grid->currentRow(), 0)->text();
    // AskConfirmation must return 1 to continue; any other answer cancels.
    if (plug::AskConfirmation(this, caption, QStringLiteral("Пользователь ") + login
                                                 + QStringLiteral(" будет удален.\r\nПродолжить?"))
        != 1)
        return;
    // The store also gets both protected ids. Only Failed is reported, and the list is refilled
    // whatever the outcome.
    const GateOutcome outcome = m_context.store.DeleteUser(*id, *m_context.firstId, *m_context.currentId);
    if (outcome.result == GateResult::Failed)
        plug::ShowStdError(this, FailureText(outcome));
    FillUsersGrid();
}

void TFrmUsers::NewRule()
{
    if (!m_context.Ready())
        return;
    TFrmNewRule dialog(m_context, TFrmNewRule::Mode::Add, 0, [this] { FillRulesGrid(); }, this);
    ShowModal(dialog);
}

void TFrmUsers::EditRule()
{
    const std::optional<qint64> id = SelectedRule();
    if (!m_context.Ready() || !id)
        return;
    try {
        TFrmNewRule dialog(m_context, TFrmNewRule::Mode::Edit, *id, [this] { FillRulesGrid(); }, this);
        ShowModal(dialog);
    } catch (const DbError&) {
        plug::ShowStdError(this, SqlErrorText(QStringLiteral("select descr, ident from users_point where id = ?")));
    }
}

void TFrmUsers::DeleteRule()
{
    const std::optional<qint64> id = SelectedRule();
    if (!m_context.Ready() || !id)
        return;
    const QString caption = QStringLiteral("Удаление правила");
    const QString descr = GridRights->item(GridRights->currentRow(), 0)->text();
    bool inUse = false;
    try {
        // A rule with rights assigned is refused before the operator is asked, and a DbError from
        // this check stops the delete.
        inUse = m_context.store.RuleInUse(*id);
    } catch (const DbError& e) {
        plug::ShowStdError(this, e.message());
        return;
    }
    if (inUse) {
        plug::ShowNotice(this, caption, QStringLiteral("На это правило назначены права. \r\nУдаление отменено"));
        return;
    }
    if (plug::AskConfirmation(this, caption, QStringLiteral("Правило \"") + descr
                                                 + QStringLiteral("\" будет удалено.\r\nПродолжить?"))
        != 1)
        return;
    // The store can still answer RuleInUse, which gets the same notice. The rules list is refilled
    // after any outcome.
    const GateOutcome outcome = m_context.store.DeleteRule(*id);
    if (outcome.result == GateResult::Failed)
        plug::ShowStdError(this, FailureText(outcome));
    else if (outcome.result == GateResult::RuleInUse)
        plug::ShowNotice(this, caption, QStringLiteral("На это правило назначены права. \r\nУдаление отменено"));
    FillRulesGrid();
}

void TFrmUsers::AssignRights()
{
    const std::optional<qint64> id = SelectedRule();
    if (!m_context.Ready() || !id)
        return;
    TFrmRights window(m_context, *id, this);
    // The rules list is refilled only when the rights window closed after a successful Apply;
    // Закрыть leaves it as it is.
    if (ShowModal(window) == QDialog::Accepted)
        FillRulesGrid();
}

} // namespace kt::gatekeep
