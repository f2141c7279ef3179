/*
 * Runs every way text can enter a line edit through one entry rule: typed keys, the platform's
 * paste keys, the context menu's Paste, drops, middle-button selection pastes and input-method
 * commits. Install puts a FieldEntry on the field as an event filter and makes it the field's
 * child, so it lives as long as the field. Each path first places the cursor where needed, then
 * calls InsertByRule. InsertByRule hands TakeInsertedText the field's text as it will be once the
 * selection is replaced, and inserts only what comes back. The free functions are shared with
 * other editors, which call them directly.
 */
#include "core/widgets/FieldEntry.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace kt {

FieldEntry* FieldEntry::Install(QLineEdit* field, const EntryRule& rule)
{
    auto* entry = new FieldEntry(field, rule);
    field->installEventFilter(entry);
    return entry;
}

FieldEntry::FieldEntry(QLineEdit* field, const EntryRule& rule)
    : QObject(field)
    , m_rule(rule)
{
}

bool FieldEntry::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    // The filter answers only for the field that owns it; events of any other object it watches
    // pass on untouched.
    if (!field || field != parent())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return KeyPress(field, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu:
        ContextMenu(field, static_cast<QContextMenuEvent*>(event));
        // Returning true keeps the field from opening its own standard menu as well.
        return true;
    case QEvent::Drop:
        // Non-text data, or a read-only field, falls through to the field's default drop handling.
        if (auto* drop = static_cast<QDropEvent*>(event); drop->mimeData()->hasText() && !field->isReadOnly()) {
            // Dropping the selection and moving the cursor first makes the insertion land where
            // the user dropped, not over a selection.
            PlaceCursorAt(field, drop->position().toPoint());
            InsertByRule(field, drop->mimeData()->text(), m_rule);
            // Copied, never moved: a drag from the field itself keeps its text.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        break;
    case QEvent::InputMethod:
        // Events with no committed text (composition updates) pass through, so the field still
        // shows the text being composed.
        if (auto* input = static_cast<QInputMethodEvent*>(event); !input->commitString().isEmpty()) {
            // The composition is ended in the field without it taking the commit; only what the
            // rule keeps is then inserted.
            const QString committed = EndInputMethodCommit(field, input);
            InsertByRule(field, committed, m_rule);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // The middle button's paste of the X selection, as Ctrl+V's.
        if (auto* mouse = static_cast<QMouseEvent*>(event);
            mouse->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            const QPoint at = mouse->position().toPoint();
            // A click outside the field or on a read-only field is swallowed all the same, so the
            // field's own selection paste never runs.
            if (!field->rect().contains(at) || field->isReadOnly())
                return true;
            PlaceCursorAt(field, at);
            InsertByRule(field, QGuiApplication::clipboard()->text(QClipboard::Selection), m_rule);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

bool FieldEntry::KeyPress(QLineEdit* field, QKeyEvent* event)
{
    if (field->isReadOnly())
        return false;
    if (event->matches(QKeySequence::Paste)) {
        // Without a mode argument the clipboard text is read, not the selection.
        InsertByRule(field, QGuiApplication::clipboard()->text(), m_rule);
        return true;
    }
    const QString text = event->text();
    // Keys that are no characters (Enter, Esc, Tab, the arrows, shortcuts)
    // are the field's and its window's; the field itself takes no control
    // character from a key.
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    QString typed;
    if (text.size() == 1) {
        const int selected = static_cast<int>(field->selectedText().size());
        // A single character is judged against the field's whole text and the length of the
        // selection it will replace.
        typed = FilterTypedChar(m_rule.filter, text.at(0), field->text(), selected, m_rule.room);
    } else {
        QString kept = field->text();
        if (field->hasSelectedText())
            kept.remove(field->selectionStart(), field->selectedText().size());
        // Text of several characters is judged like a paste, against the text left once the
        // selection is gone.
        typed = FilterInsertedText(m_rule.filter, text, kept, m_rule.room, false);
    }
    // When the rule keeps the key's text unchanged, the field handles the key normally; otherwise
    // the filtered text (possibly nothing) is inserted and the key is consumed.
    if (typed == text)
        return false;   // the field takes the key itself
    if (!typed.isEmpty())
        field->insert(typed);
    return true;
}

void FieldEntry::ContextMenu(QLineEdit* field, QContextMenuEvent* event)
{
    QMenu* menu = field->createStandardContextMenu();
    // The field's own menu, but its Paste goes through the rule.
    for (QAction* action : menu->actions())
        if (IsPasteAction(action)) {
            // Removing every slot on triggered stops the field's built-in paste; only the rule's
            // slot below remains.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            // The guard makes the slot do nothing if the field is destroyed while the menu is
            // open.
            connect(action, &QAction::triggered, this, [this, guard = QPointer<QLineEdit>(field)] {
                if (guard)
                    InsertByRule(guard, QGuiApplication::clipboard()->text(), m_rule);
            });
        }
    // popup returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool InsertByRule(QLineEdit* field, const QString& text, const EntryRule& rule, bool* refused)
{
    // Cleared first, so every early return leaves it false.
    if (refused)
        *refused = false;
    if (!field || field->isReadOnly())
        return false;
    QString kept = field->text();
    if (field->hasSelectedText())
        kept.remove(field->selectionStart(), field->selectedText().size());
    const QString taken = TakeInsertedText(rule, text, kept, refused);
    // With nothing taken, insert is not called and any selection stays as it was.
    if (taken.isEmpty())
        return false;
    field->insert(taken);
    return true;
}

bool InsertByRule(QPlainTextEdit* memo, const QString& text, const EntryRule& rule)
{
    if (!memo || memo->isReadOnly())
        return false;
    const QTextCursor cursor = memo->textCursor();
    QString kept = memo->toPlainText();
    // With no selection, start equals end and nothing is removed.
    kept.remove(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    const QString taken = TakeInsertedText(rule, text, kept);
    if (taken.isEmpty())
        return false;
    memo->insertPlainText(taken);
    return true;
}

void PlaceCursorAt(QWidget* target, const QPoint& at)
{
    if (auto* e = qobject_cast<QLineEdit*>(target)) {
        // Deselecting first makes the insertion go in at the point instead of replacing the old
        // selection.
        e->deselect();
        e->setCursorPosition(e->cursorPositionAt(at));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(target ? target->parentWidget() : nullptr)) {
        m->setTextCursor(m->cursorForPosition(at));
    }
}

bool IsPasteAction(const QAction* action)
{
    if (action->objectName() == QLatin1String("edit-paste"))
        return true;
    // The shortcut after the tab is cut off, and the text is compared with Qt's own translations
    // of "&Paste", so translated menus match too.
    const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    return text == QCoreApplication::translate("QLineEdit", "&Paste")
           || text == QCoreApplication::translate("QWidgetTextControl", "&Paste");
}

bool IsEditingAction(const QAction* action)
{
    const QString name = action->objectName();
    return name == QLatin1String("edit-undo") || name == QLatin1String("edit-redo")
           || name == QLatin1String("edit-cut") || name == QLatin1String("edit-delete");
}

QString EndInputMethodCommit(QWidget* field, const QInputMethodEvent* event)
{
    const QString committed = event->commitString();
    // A default-constructed event has empty preedit and commit strings, which clears the
    // composition.
    QInputMethodEvent ended;   // the composition ends without a text
    QCoreApplication::sendEvent(field, &ended);
    return committed;
}

} // namespace kt
