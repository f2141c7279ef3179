#pragma once
// The rule dialog: a new rule ("Добавить"; the dialog closes after the
// press unless the insert failed) or the selected one edited ("Обновить";
// it stays open after a refusal).

#include "plugins/gatekeep/GateContext.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace kt::gatekeep {

class TFrmNewRule : public QDialog {
public:
    enum class Mode { Add, Edit };
    // refresh: refills the users window's rules list.
    TFrmNewRule(GateContext& context, Mode mode, qint64 ruleId, std::function<void()> refresh, QWidget* owner);

    void AddRule();    // "Добавить"
    void EditRule();   // "Обновить"

    QLineEdit* EdRule = nullptr;
    QLineEdit* EdIdent = nullptr;
    QPushButton* BRuleUser = nullptr;
    QPushButton* BEditRule = nullptr;
    QPushButton* spSkinXFormButton2 = nullptr;

private:
    GateContext& m_context;
    qint64 m_ruleId;
    std::function<void()> m_refresh;
};

} // namespace kt::gatekeep
