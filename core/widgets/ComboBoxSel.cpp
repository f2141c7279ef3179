/*
 * Adds type-ahead to editable combo boxes on a form's tab pages, using an event filter on the
 * whole application that only watches key events. Each press or release aimed at the form's
 * focused widget goes to KeyDown or KeyUp. KeyDown runs before the edit applies the key and
 * records the edit's selection and text lengths. KeyUp runs after the edit has the key: it finds
 * the first item that starts with the typed text (letter case ignored) and selects the rest of
 * that item. ServedCombo is asked again on every key, so a change of focus needs no bookkeeping.
 */
#include "core/widgets/ComboBoxSel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace kt {

TComboBoxSel::TComboBoxSel(QWidget* form)
    : m_form(form)
{
    // Filtering on qApp sees key events sent to any object of the application; with no
    // application, nothing is watched.
    if (qApp)
        qApp->installEventFilter(this);
}

TComboBoxSel::~TComboBoxSel()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QComboBox* TComboBoxSel::ServedCombo() const
{
    if (!m_form)
        return nullptr;
    QWidget* focus = m_form->focusWidget();
    if (!focus)
        return nullptr;
    // The focus is either the combo itself or its line edit, whose parent widget is the combo.
    auto* combo = qobject_cast<QComboBox*>(focus);
    if (!combo)
        combo = qobject_cast<QComboBox*>(focus->parentWidget());
    if (!combo || !combo->isEditable() || !combo->lineEdit())
        return nullptr;
    // The combo must sit directly on a page held by a QStackedWidget inside a QTabWidget. That tab
    // widget must be a direct child of the form, so combos nested deeper are refused.
    QWidget* page = combo->parentWidget();
    QWidget* stack = page ? page->parentWidget() : nullptr;
    auto* tabs = stack && qobject_cast<QStackedWidget*>(stack) ? qobject_cast<QTabWidget*>(stack->parentWidget())
                                                               : nullptr;
    if (!tabs || tabs->parentWidget() != m_form || tabs->indexOf(page) < 0)
        return nullptr;
    return combo;
}

namespace {

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// A key that goes down as a command of the edit, not as a typed key.
bool IsShortcut(const QKeyEvent* event)
{
    return (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
           || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
           || event->matches(QKeySequence::Copy);
}

} // namespace

bool TComboBoxSel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A filter on qApp also sees the event each time it is passed on to a parent, so comparing
    // with the focus widget handles each key only once.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && m_form &&
        watched == m_form->focusWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsModifierKey(key->key()))
            return false;
        if (type == QEvent::KeyPress) {
            // Only the press of a shortcut key records it; any other press clears the record.
            m_shortcutKey = IsShortcut(key) ? key->key() : 0;
            KeyDown();
        } else if (key->key() == m_shortcutKey) {
            if (!key->isAutoRepeat())
                m_shortcutKey = 0;
        } else {
            KeyUp(key->key());
        }
    }
    return false;
}

void TComboBoxSel::KeyDown()
{
    // Zeroed first, so a press on a combo that is not served leaves no stale lengths for a later
    // release.
    SelLengthAtKeyDown = 0;
    TextLengthAtKeyDown = 0;
    QComboBox* combo = ServedCombo();
    if (!combo)
        return;
    // The completion is ours: Qt's own inline completion and the insertion of
    // typed text as a new item on Enter would fight it.
    if (combo->completer())
        combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    QLineEdit* edit = combo->lineEdit();
    // For example, typed "Lo" completed to "London" gives a selection length of 4 and a text
    // length of 6.
    SelLengthAtKeyDown = static_cast<int>(edit->selectedText().size());
    TextLengthAtKeyDown = static_cast<int>(edit->text().size());
}

void TComboBoxSel::KeyUp(int key)
{
    QComboBox* combo = ServedCombo();
    if (!combo)
        return;
    QLineEdit* edit = combo->lineEdit();
    // Enter commits the current item's text, or the first item's when none is current; an empty
    // list is left alone.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (combo->count() == 0)
            return;
        const int index = combo->currentIndex() >= 0 ? combo->currentIndex() : 0;
        combo->setCurrentIndex(index);
        combo->setEditText(combo->itemText(index));
        edit->selectAll();
        return;
    }
    const int typedLength = static_cast<int>(edit->text().size());
    const bool backspace = key == Qt::Key_Backspace;
    // A backspace over a selection only removes the completion: "Lo" plus selected "ndon" becomes
    // "Lo", and the chop then makes it "L".
    if (backspace && SelLengthAtKeyDown > 0) {
        // The selected completion is gone; the typed prefix loses a character too.
        QString text = edit->text();
        text.chop(1);
        edit->setText(text);
    }
    const QString typed = edit->text().toUpper();
    int match = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).left(typed.size()).toUpper() == typed) {
            match = i;
            break;
        }
    // With no match, the first item's text is shown fully selected, so the next key replaces all
    // of it.
    if (match < 0) {
        if (combo->count() > 0) {
            combo->setCurrentIndex(0);
            combo->setEditText(combo->itemText(0));
        }
        edit->selectAll();
        return;
    }
    const QString item = combo->itemText(match);
    combo->setCurrentIndex(match);
    combo->setEditText(item);
    const int itemLength = static_cast<int>(item.size());
    // After a backspace, the start is text length minus selection length minus one: 6 − 4 − 1 = 1,
    // so "L" stays and "ondon" is selected. typedLength was measured before the chop, so it is not
    // used here.
    int start = backspace ? TextLengthAtKeyDown - SelLengthAtKeyDown - 1 : typedLength;
    start = std::clamp(start, 0, itemLength);
    edit->setSelection(start, itemLength - start);
}

} // namespace kt
