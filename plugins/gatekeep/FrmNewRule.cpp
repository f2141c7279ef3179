/*
 * Builds the rule dialog, whose two fields hold a rule's description and identifier, and saves
 * them through the store. The constructor sizes each edit to its caption, shows the save button
 * for the mode and, in Edit mode, fills both fields from the store. AddRule closes the dialog
 * after every outcome but Failed. EditRule keeps it open only after a missing or taken name. Both
 * call the refresh callback after a save attempt, while Закрыть only rejects.
 */
#include "plugins/gatekeep/FrmNewRule.h"

#include "core/widgets/FieldEntry.h"
#include "platform/Skin.h"
#include "plugins/common/PlugMessages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace kt::gatekeep {

namespace {

constexpr int kDescrRoom = 1024;
constexpr int kIdentRoom = 255;

// The edit starts at x 160, or further right when the caption needs its width + 12, and it always
// ends at x 409. A 130-pixel caption gives left 160, label x 26 and edit width 249. A 170-pixel
// caption gives left 182, label x 8 and edit width 227.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& caption, int top)
{
    // The caption right-aligned left of its edit; a long caption pushes the edit right.
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name) + QStringLiteral("_lbl"));
    SetSkinElement(label, QStringLiteral("kt_stdlabel"));
    label->adjustSize();
    const int left = std::max(160, label->width() + 12);
    label->move(left - 4 - label->width(), top + (22 - label->height()) / 2);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    SetSkinElement(edit, QStringLiteral("kt_edit"));
    edit->setGeometry(left, top, 409 - left, 22);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    SetSkinElement(button, QStringLiteral("kt_simple_button"));
    button->setGeometry(left, 120, 96, 25);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFrmNewRule::TFrmNewRule(GateContext& context, Mode mode, qint64 ruleId, std::function<void()> refresh,
                         QWidget* owner)
    : QDialog(owner)
    , m_context(context)
    , m_ruleId(ruleId)
    , m_refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("FrmNewRule"));
    setFixedSize(432, 151);
    EdRule = MakeEdit(this, "EdRule", QStringLiteral("Описание правила"), 24);
    EdIdent = MakeEdit(this, "EdIdent", QStringLiteral("Идентификатор правила"), 64);
    // Each is one line of text whatever way it comes in, of at most what its
    // column holds (users_point: descr 1024 characters, ident 255).
    FieldEntry::Install(EdRule, {KeyFilter::None, kDescrRoom});
    FieldEntry::Install(EdIdent, {KeyFilter::None, kIdentRoom});
    // Both save buttons sit at x 228, and only the one for the mode is shown.
    BRuleUser = MakeButton(this, "BRuleUser", QStringLiteral("Добавить"), 228);
    BEditRule = MakeButton(this, "BEditRule", QStringLiteral("Обновить"), 228);
    spSkinXFormButton2 = MakeButton(this, "spSkinXFormButton2", QStringLiteral("Закрыть"), 330);
    BRuleUser->setVisible(mode == Mode::Add);
    BEditRule->setVisible(mode == Mode::Edit);
    connect(BRuleUser, &QPushButton::clicked, this, [this] { AddRule(); });
    connect(BEditRule, &QPushButton::clicked, this, [this] { EditRule(); });
    // Closing writes nothing and does not refill the rules list.
    connect(spSkinXFormButton2, &QPushButton::clicked, this, &QDialog::reject);

    if (mode == Mode::Add) {
        setWindowTitle(QStringLiteral("Создание нового правила"));
    } else {
        setWindowTitle(QStringLiteral("Редактирование правила"));
        // A rule the store does not return leaves both fields empty.
        if (const std::optional<RuleFields> rule = m_context.store.Rule(ruleId)) {
            EdRule->setText(rule->descr);
            EdIdent->setText(rule->ident);
        }
    }
    EdRule->setFocus();
}

void TFrmNewRule::AddRule()
{
    if (!m_context.Ready())
        return;
    QString descr = EdRule->text();
    const GateOutcome outcome = m_context.store.AddRule(descr, EdIdent->text());
    // The description is written back, so the field shows what the store left in descr.
    EdRule->setText(descr);
    if (outcome.result == GateResult::Failed) {
        // The operator must not believe the rule was made.
        plug::ShowStdError(this, FailureText(outcome));
        m_refresh();
        return;
    }
    // A missing or taken name only shows a notice; the dialog still closes and the list is
    // refilled.
    if (outcome.result == GateResult::NoName)
        plug::ShowNotice(this, QString(), QStringLiteral("Не введён логин"));
    else if (outcome.result == GateResult::NameTaken)
        plug::ShowNotice(this, QString(), QStringLiteral("Такое правило уже существует"));
    accept();
    m_refresh();
}

void TFrmNewRule::EditRule()
{
    if (!m_context.Ready())
        return;
    QString descr = EdRule->text();
    const GateOutcome outcome = m_context.store.EditRule(m_ruleId, descr, EdIdent->text());
    EdRule->setText(descr);
    // Here a missing or taken name keeps the dialog open. Any other result closes it, Failed after
    // showing its message. The list is refilled in every case.
    if (outcome.result == GateResult::NoName) {
        plug::ShowNotice(this, QString(), QStringLiteral("Не введён логин"));
    } else if (outcome.result == GateResult::NameTaken) {
        plug::ShowNotice(this, QString(), QStringLiteral("Такое правило уже существует"));
    } else {
        if (outcome.result == GateResult::Failed)
            plug::ShowStdError(this, FailureText(outcome));
        accept();
    }
    m_refresh();
}

} // namespace kt::gatekeep
