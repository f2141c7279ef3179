#pragma once
// The entry rule (core/text/EntryRule.h) at a line edit: every way text
// comes into the field meets it. A typed character, Ctrl+V and Shift+Insert
// (and any other key of the platform's paste), the Paste of the field's own
// menu, a drop, the middle button's paste of the X selection and an input
// method's committed text: each puts in only what the rule takes, at the
// place the user chose. Text the program itself sets (a stored value shown)
// is not touched, nor is the field's own length limit, so that a value as
// it was stored stays whole.
//
// The ad editors' frame applies the same rule to its fields with additions
// of its own (choice lists, refusals told under the field), through the
// functions below the class.
//
// No Q_OBJECT: the plug-ins link this too, and nothing of an unloaded
// library may stay registered with Qt.

#include "core/text/EntryRule.h"

#include <QObject>

class QAction;
class QContextMenuEvent;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QWidget;

namespace kt {

class FieldEntry : public QObject {
public:
    // Puts the rule on the field; the returned object is the field's child.
    static FieldEntry* Install(QLineEdit* field, const EntryRule& rule);

    const EntryRule& rule() const { return m_rule; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FieldEntry(QLineEdit* field, const EntryRule& rule);
    bool KeyPress(QLineEdit* field, QKeyEvent* event);
    void ContextMenu(QLineEdit* field, QContextMenuEvent* event);

    EntryRule m_rule;
};

// Puts what the rule takes of text at the field's cursor, in place of its
// selection. A read-only field takes nothing. True when the field changed;
// *refused when the rule refused the text whole (a number field).
bool InsertByRule(QLineEdit* field, const QString& text, const EntryRule& rule, bool* refused = nullptr);
bool InsertByRule(QPlainTextEdit* memo, const QString& text, const EntryRule& rule);

// Puts the text cursor where a drop or the middle button points, in a line
// edit or in a memo (target: the memo or its viewport); a line edit's
// selection is dropped first.
void PlaceCursorAt(QWidget* target, const QPoint& at);

// The Paste item of a field's own context menu.
bool IsPasteAction(const QAction* action);
// The items of a field's menu that change its text other than by a paste.
bool IsEditingAction(const QAction* action);

// An input method's committed text ends its composition in the field
// without being put in, and is given back for the rule to take.
QString EndInputMethodCommit(QWidget* field, const QInputMethodEvent* event);

} // namespace kt
