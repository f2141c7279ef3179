#pragma once
// The editors' input validation: a box of check units (handlers), each with
// one control and its rules as text ("null", "not_float", "bigger_than=10000",
// ...). Validate() checks them all; a failing rule shows its message in a
// label under the control, puts a "!" on the tab of the page that holds the
// control, and the first failing control gets the focus (its page made
// current). A required field carries a "*" beside its caption for the box's
// lifetime. Handlers with the same Group number form a group of which at
// least one member must satisfy the group rules.
//
// Whether a rule applies depends on the control's own visibility, not its
// parents', so a form can be validated before it is shown and while the
// control sits on a page that is not current.
//
// Controls: an edit is a QLineEdit, a combo box a QComboBox, a check box
// any checkable QAbstractButton, a memo a QPlainTextEdit or QTextEdit.
// Numbers are read with the program's decimal separator ","; a "not_float"
// number must also be one a real column keeps as typed (RealKeepsText).

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kt {

class TErrorBox;

// The rules of one control.
class TErrorHandlerList {
public:
    QPointer<QLabel> MarkLabel;      // the "*" beside the caption, or null
    QPointer<QWidget> Control;       // the checked control, or null
    // Messages, rules and "true"/"false" group flags, one line per rule.
    QStringList Messages;
    QStringList Rules;
    QStringList GroupFlags;

    void AddRule(const QString& message, const QString& rule, bool groupFlag);
    int RuleCount() const { return static_cast<int>(Rules.size()); }

private:
    friend class TErrorHandler;
    friend class TErrorBox;
    // For a control named later on a tab page: the page to look in.
    QPointer<QWidget> m_container;
    QString m_key;
};

// One check unit.
class TErrorHandler {
public:
    explicit TErrorHandler(TErrorBox* box) : Box(box) {}
    ~TErrorHandler();
    TErrorHandler(const TErrorHandler&) = delete;
    TErrorHandler& operator=(const TErrorHandler&) = delete;

    // Registers control (under its object name) with an optional caption
    // label, which gets the "*" mark when it is visible; with a tab page and
    // a name, registers instead the child of that page with that name,
    // looked up when validating (for controls made later). Returns the entry
    // made last, or null.
    TErrorHandlerList* AddControl(QWidget* control, QLabel* captionLabel = nullptr, QWidget* tabSheet = nullptr,
                                  const QString& name = QString());

    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    QString ControlKey(int index) const { return m_controls[index].first; }
    TErrorHandlerList* ControlRules(int index) const { return m_controls[index].second.get(); }

    int Group = 0;                   // 0 alone, 1.. the group it belongs to
    bool Armed = true;
    QPointer<QLabel> MessageLabel;   // made at the first message, then reused
    TErrorBox* Box;

private:
    friend class TErrorBox;
    std::vector<std::pair<QString, std::unique_ptr<TErrorHandlerList>>> m_controls;
};

class TErrorBox {
public:
    TErrorBox() = default;
    ~TErrorBox();   // frees handlers, their labels and the tab marks
    TErrorBox(const TErrorBox&) = delete;
    TErrorBox& operator=(const TErrorBox&) = delete;

    QString Name = QStringLiteral("Default");
    bool Focused = false;
    QString Language = QStringLiteral("RU");

    TErrorHandler* AddHandler();
    int HandlerCount() const { return static_cast<int>(m_handlers.size()); }
    TErrorHandler* Handler(int index) const { return m_handlers[index].get(); }

    // True when every check passed.
    bool Validate();
    // Empties and hides the message of every handler with an entry under name.
    void ClearControl(const QString& name);
    // Shows under control, as a failed validation does (but leaving the
    // focus where it is), the message of its first rule of one of these
    // kinds; false when it has none.
    bool ShowRuleMessage(QWidget* control, const QStringList& kinds);
    // The label that shows control's message (shown, on whatever page);
    // null when it shows none.
    QLabel* ShownMessage(const QWidget* control) const;

    // The "!" marks of the last validation: the marked pages and their marks.
    int TabMarkCount() const { return static_cast<int>(m_tabMarks.size()); }
    QWidget* TabMarkPage(int index) const { return m_tabMarks[index].first; }
    QLabel* TabMark(int index) const { return m_tabMarks[index].second; }

private:
    enum class Mode { Normal, Group, NoGroup };
    bool CheckHandler(TErrorHandler& h, Mode mode);
    bool CheckControl(TErrorHandler& h, TErrorHandlerList& entry, Mode mode);
    void ShowMessage(TErrorHandler& h, QWidget* control, const QString& text);
    void MarkTab(QWidget* control);
    void ResolveNamedEntries();

    std::vector<std::unique_ptr<TErrorHandler>> m_handlers;
    std::vector<std::pair<QPointer<QWidget>, QPointer<QLabel>>> m_tabMarks;
};

// Rules as data, for building a box from a table.
struct ValidationRule {
    QString message;
    QString rule;
    bool group = false;
};

// AddHandler + AddControl + AddRule for each rule, with the handler's group.
TErrorHandler* AddChecks(TErrorBox& box, QWidget* control, QLabel* captionLabel,
                         std::initializer_list<ValidationRule> rules, int group = 0);

// Whether one rule fails for a control now (the "not_float" rules first
// write "." as "," into the edit). Kinds not known, or applied to a control
// they do not serve, never fail. Visibility plays no part here.
bool RuleFails(QWidget* control, const QString& ruleText);

// A rule text as kind and parameter: with "=", the trimmed lower-case text
// before the first "=" and the trimmed text after it; without, the whole
// text and an empty parameter.
std::pair<QString, QString> SplitRule(const QString& ruleText);

// The message shown for a failed rule: with a parameter, its first "%s"
// replaced by it (the text is never used as a format string otherwise).
QString RuleMessage(const QString& message, const QString& parameter);

// The program's number readers (decimal separator ","; blanks around
// allowed; integers also as $hex or 0xhex).
bool ParseProgramFloat(const QString& text, double* value);
bool ParseProgramInt(const QString& text, int* value);

} // namespace kt
