// The editor frame: the keys, seen before the focused control (Enter, Esc,
// type-ahead in the choice lists, the fields' character filters), and text
// put in a field by pasting or dropping, which meets the same filters.

#include "editors/frame/AdEditor.h"

#include "core/widgets/FieldEntry.h"
#include "core/widgets/HintWindow.h"
#include "core/widgets/KeyboardLayout.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditorCombo.h"

#include <QAbstractButton>
#include <QAction>
#include <QGuiApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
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
namespace {

bool IsMemo(const QWidget* w)
{
    return qobject_cast<const QPlainTextEdit*>(w) != nullptr;
}

} // namespace

bool TAdEditor::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            child && !child->property("kt_keys").toBool()) {
            child->setProperty("kt_keys", true);
            child->installEventFilter(this);
        }
        break;
    case QEvent::KeyPress:
        if (w && w->window() == this)
            return KeyPress(w, static_cast<QKeyEvent*>(event));
        break;
    case QEvent::FocusIn:
        if (w && m_runtime.value(w).latinOnEnter)
            LeaveRussianLayout();
        if (m_traits.priceField && w && w->objectName().compare(QLatin1String(m_traits.priceField), Qt::CaseInsensitive) == 0
            && m_opening.open()) {
            FreeHintWindow(EditorHint);
            ShowPriceHint(true);
        } else if (EditorHint && w && w->window() == this && !IsPriceOrCurrency(w)) {
            FreeHintWindow(EditorHint);   // another control of the form is being entered
        }
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (w && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && IsPriceOrCurrency(w))
            FreeHintWindow(EditorHint);
        // A field left shows its text from the start, as one set by the form does.
        if (auto* e = qobject_cast<QLineEdit*>(w);
            e && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && w->window() == this)
            e->setCursorPosition(0);
        break;
    }
    case QEvent::ContextMenu:
        if (w && (TakesLimitedText(w) || ChoiceList(w))) {
            LimitedContextMenu(w, static_cast<QContextMenuEvent*>(event));
            return true;
        }
        break;
    case QEvent::Drop:
        if (auto* drop = static_cast<QDropEvent*>(event);
            w && (TakesLimitedText(w) || ChoiceList(w)) && drop->mimeData()->hasText()) {
            const QPoint at = drop->position().toPoint();
            if (ChoiceList(w)) {
                // The list's text is its item's: nowhere to put the text in.
            } else {
                PlaceCursorAt(w, at);
            }
            PutText(w, drop->mimeData()->text());
            // Copied, never moved: a drag from the field itself keeps its text.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        break;
    case QEvent::InputMethod:
        // An input method's committed text, as typed text, meets the field's
        // rule; a choice list takes none (its text changes only by choosing).
        if (auto* input = static_cast<QInputMethodEvent*>(event);
            w && !input->commitString().isEmpty() && (TakesLimitedText(w) || ChoiceList(w))) {
            const QString committed = EndInputMethodCommit(w, input);
            if (!ChoiceList(w))
                PutText(w, committed);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // The middle button's paste of the X selection, as Ctrl+V's.
        if (auto* mouse = static_cast<QMouseEvent*>(event); w && mouse->button() == Qt::MiddleButton
            && (TakesLimitedText(w) || ChoiceList(w)) && QGuiApplication::clipboard()->supportsSelection()) {
            const QPoint at = mouse->position().toPoint();
            if (!w->rect().contains(at))
                return true;
            if (ChoiceList(w)) {
                // As a drop: the text chooses or does nothing.
            } else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly()) {
                return true;
            } else if (auto* m = qobject_cast<QPlainTextEdit*>(w->parentWidget()); m && m->isReadOnly()) {
                return true;
            } else {
                PlaceCursorAt(w, at);
            }
            PutText(w, QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->property("kt_toggles").isValid()) {
            // The caption of a check box toggles it.
            if (QAbstractButton* box = Box(label->property("kt_toggles").toString()); box && box->isVisible()) {
                box->toggle();
                return true;
            }
        }
        if (watched == m_tabs[0] || watched == m_pages->tabBar())
            FreeHintWindow(EditorHint);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

bool TAdEditor::IsPriceOrCurrency(const QWidget* w) const
{
    return (m_traits.priceField && w->objectName().compare(QLatin1String(m_traits.priceField), Qt::CaseInsensitive) == 0)
           || (m_traits.currencyField
               && w->objectName().compare(QLatin1String(m_traits.currencyField), Qt::CaseInsensitive) == 0);
}

bool TAdEditor::KeyPress(QWidget* target, QKeyEvent* event)
{
    const int key = event->key();
    const FieldRuntime rt = m_runtime.value(target);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+Enter is a line break in a memo.
    if (enter && rt.memo && (event->modifiers() & Qt::ControlModifier)
        && (FormKeysAct(target) || m_traits.memoEnterIdle)) {
        QWidget* memoWidget = IsMemo(target) ? target : target->parentWidget();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(memoWidget);
            memo && memo->toPlainText().size() + 1 <= rt.maxLength)
            memo->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    // A form that acts on Enter and Esc only in its named fields: elsewhere
    // Enter is the control's own (a line break in a memo, unless the form's
    // memos break lines only on Ctrl+Enter) and Esc nothing (the dialog
    // would otherwise close on it).
    if ((enter || key == Qt::Key_Escape) && !FormKeysAct(target))
        return key == Qt::Key_Escape || (enter && rt.memo && m_traits.memoEnterIdle);
    if (enter) {
        SaveClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (EditorHint)
            FreeHintWindow(EditorHint);
        else
            CancelClick();
        return true;
    }
    if (QComboBox* list = ChoiceList(target)) {
        if (event->matches(QKeySequence::Paste)) {
            ChooseByPaste(list, QGuiApplication::clipboard()->text());
            return true;
        }
        if (event->matches(QKeySequence::Undo)) {
            UndoChoiceByPaste(list);
            return true;
        }
        // Its text changes only by choosing: a cut copies, nothing is redone.
        if (event->matches(QKeySequence::Cut)) {
            if (list->lineEdit()->hasSelectedText())
                QGuiApplication::clipboard()->setText(list->lineEdit()->selectedText());
            return true;
        }
        if (event->matches(QKeySequence::Redo))
            return true;
    }
    if (event->matches(QKeySequence::Paste) && TakesLimitedText(target)) {
        InsertLimited(target, QGuiApplication::clipboard()->text());
        return true;
    }
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar ch = text.at(0);
    if (m_traits.dropBarAtFormLevel && ch == QLatin1Char('|'))
        return true;
    if (rt.choice) {
        if (rt.typeAhead == TypeAhead::Native)
            return false;   // the list searches its items itself
        auto* combo = qobject_cast<QComboBox*>(target);
        if (combo && rt.typeAhead != TypeAhead::None) {
            if (rt.typeAhead == TypeAhead::Latin)
                LeaveRussianLayout();
            else
                SelectRussianLayout();
            const int found = FireCharIndex(combo, ch);
            if (found >= 0)
                combo->setCurrentIndex(found);
        }
        return !m_traits.choiceListsTakeKeys;   // as a rule a choice list is never typed into
    }
    if (rt.filter == KeyFilter::None && rt.maxLength == 0)
        return false;
    QWidget* field = rt.memo && !IsMemo(target) ? target->parentWidget() : target;
    int selected = 0;
    QString current;
    if (auto* e = qobject_cast<QLineEdit*>(field)) {
        current = e->text();
        selected = static_cast<int>(e->selectedText().size());
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(field)) {
        current = m->toPlainText();
        selected = static_cast<int>(m->textCursor().selectedText().size());
    }
    const QString typed = FilterTypedChar(rt.filter, ch, current, selected, rt.maxLength);
    if (typed.isEmpty())
        return true;
    if (typed == text.left(1) && text.size() == 1)
        return false;   // the field takes the key itself
    if (auto* e = qobject_cast<QLineEdit*>(field))
        e->insert(typed);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
        m->insertPlainText(typed);
    return true;
}

// --- Pasted and dropped text ------------------------------------------------------------

QComboBox* TAdEditor::ChoiceList(QWidget* w) const
{
    if (!w)
        return nullptr;
    auto* list = qobject_cast<QComboBox*>(w);
    if (!list)
        list = qobject_cast<QComboBox*>(w->parentWidget());
    if (!list || !list->isEditable() || !list->lineEdit() || (w != list && w != list->lineEdit()))
        return nullptr;
    return m_runtime.value(list).choice ? list : nullptr;
}

void TAdEditor::ChooseByPaste(QComboBox* list, const QString& text)
{
    // The item whose text it is, blanks and line ends around it left out;
    // any other text leaves the list as it was.
    const QString wanted = text.trimmed();
    const int index = wanted.isEmpty() ? -1 : list->findText(wanted);
    if (index < 0 || !list->isEnabled())
        return;
    m_choicePaste = {list, list->currentIndex(), list->currentText(), index};
    list->setCurrentIndex(index);
    list->setEditText(list->itemText(index));
    list->lineEdit()->selectAll();
}

void TAdEditor::UndoChoiceByPaste(QComboBox* list)
{
    const ChoicePaste last = m_choicePaste;
    if (last.list != list || list->currentIndex() != last.chosenIndex)
        return;
    m_choicePaste = {};
    list->setCurrentIndex(last.formerIndex);
    list->setEditText(last.formerText);
    list->lineEdit()->selectAll();
}

void TAdEditor::PutText(QWidget* target, const QString& text)
{
    if (QComboBox* list = ChoiceList(target))
        ChooseByPaste(list, text);
    else
        InsertLimited(target, text);
}

bool TAdEditor::TakesLimitedText(const QWidget* target) const
{
    const FieldRuntime rt = m_runtime.value(const_cast<QWidget*>(target));
    return !rt.choice && (rt.filter != KeyFilter::None || rt.maxLength > 0);
}

void TAdEditor::InsertLimited(QWidget* target, const QString& text)
{
    const FieldRuntime rt = m_runtime.value(target);
    QWidget* field = rt.memo && !IsMemo(target) ? target->parentWidget() : target;
    if (auto* e = qobject_cast<QLineEdit*>(field)) {
        bool refused = false;
        // Where the form says so, a pasted "|" is the validation's to refuse.
        const KeyFilter filter =
            m_traits.pastedBarKept && rt.filter == KeyFilter::FreeText ? KeyFilter::None : rt.filter;
        if (!InsertByRule(e, text, {filter, rt.maxLength}, &refused) && refused)
            RefusePasted(e);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(field)) {
        InsertByRule(m, text, {rt.filter, rt.maxLength, true});
    }
}

void TAdEditor::RefusePasted(QWidget* field)
{
    // The field keeps its text and says why, in its own words, until it
    // takes a later paste or typing.
    if (!m_box || !m_box->ShowRuleMessage(field, {QStringLiteral("not_float"), QStringLiteral("not_float_sp"),
                                                  QStringLiteral("not_int"), QStringLiteral("not_int_sp")}))
        return;
    QObject::disconnect(m_pasteRefusal);
    QLabel* words = m_box->ShownMessage(field);
    if (auto* e = qobject_cast<QLineEdit*>(field); e && words)
        m_pasteRefusal = connect(e, &QLineEdit::textEdited, this,
                                 [this, e, label = QPointer<QLabel>(words), text = words->text()] {
                                     EndPasteRefusal(e, label, text);
                                 });
    // The price's hint stands below the words, as after a refused save.
    if (EditorHint && EditorHint->owner() == field)
        ShowPriceHint(false);
}

void TAdEditor::EndPasteRefusal(QLineEdit* field, const QPointer<QLabel>& words, const QString& text)
{
    QObject::disconnect(m_pasteRefusal);
    // Only the refusal's own words, still shown: a save's check since then
    // has said what it found itself.
    if (!m_box || !words || m_box->ShownMessage(field) != words || words->text() != text)
        return;
    m_box->ClearControl(field->objectName());
    // The hint back in its place under the price.
    if (EditorHint && EditorHint->owner() == field) {
        FreeHintWindow(EditorHint);
        ShowPriceHint(true);
    }
}

void TAdEditor::LimitedContextMenu(QWidget* target, QContextMenuEvent* event)
{
    const FieldRuntime rt = m_runtime.value(target);
    QWidget* field = rt.memo && !IsMemo(target) ? target->parentWidget() : target;
    QMenu* menu = nullptr;
    if (auto* e = qobject_cast<QLineEdit*>(field))
        menu = e->createStandardContextMenu();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
        menu = m->createStandardContextMenu(event->pos());
    if (!menu)
        return;
    // The field's own menu, but its Paste goes through the field's filter;
    // a choice list's text is never edited there.
    const bool choice = ChoiceList(target) != nullptr;
    for (QAction* action : menu->actions())
        if (IsPasteAction(action)) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, guard = QPointer<QWidget>(target)] {
                if (guard)
                    PutText(guard, QGuiApplication::clipboard()->text());
            });
        } else if (choice && IsEditingAction(action)) {
            action->setEnabled(false);
        }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace kt
