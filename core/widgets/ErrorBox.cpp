/*
 * Provides number readers and RuleFails, which judge one rule against a control's current content,
 * plus the classes that own and run the rules. A TErrorHandler holds entries (a control and its
 * rule lists), and TErrorBox owns the handlers and runs them. Validate clears old messages and tab
 * marks and resolves named entries. It then checks each lone handler once, and each group in a
 * silent pass over group rules followed by a pass that shows messages. ShowMessage places one
 * reused label per handler under the control and marks its tab. The shared Focused flag lets only
 * the first failure of a run take the focus, and Validate clears it at the end.
 */
#include "core/widgets/ErrorBox.h"

#include "core/db/NumberText.h"
#include "platform/Skin.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace kt {
namespace {

// The control's own visible property: true unless it was hidden itself,
// whatever its parents are (a form not shown yet, a page not current).
bool OwnVisible(const QWidget* w)
{
    // ExplicitShowHide is set only once show or hide was called on the widget itself. Without it
    // the widget counts as visible; with it, isHidden tells its own state.
    return !w->testAttribute(Qt::WA_WState_ExplicitShowHide) || !w->isHidden();
}

QFont TahomaPx(int pixels, bool underline = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setUnderline(underline);
    return f;
}

QLabel* NewSkinLabel(QWidget* parent, const QString& text, const char* element, int fontPixels)
{
    auto* label = new QLabel(parent);
    // The label stays hidden while it is set up; callers move it and then show it.
    label->hide();
    SetSkinElement(label, QString::fromLatin1(element));
    label->setFont(TahomaPx(fontPixels));
    label->setText(text);
    // These labels are placed by hand, not by a layout, so their size comes from the text.
    label->adjustSize();
    return label;
}

enum class Kind { Edit, Combo, Check, Memo, Other };

Kind KindOf(QWidget* w)
{
    if (qobject_cast<QComboBox*>(w))
        return Kind::Combo;
    if (qobject_cast<QLineEdit*>(w))
        return Kind::Edit;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
        return Kind::Check;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return Kind::Memo;
    return Kind::Other;
}

QString MemoText(QWidget* w)
{
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    // This cast holds only when KindOf gave Kind::Memo, so the widget is one of the two editors.
    return static_cast<QTextEdit*>(w)->toPlainText();
}

int IntOrZero(const QString& text)
{
    int v = 0;
    // An unreadable text reads as 0, so "abc" and "0" look alike to the caller.
    return ParseProgramInt(text, &v) ? v : 0;
}

// "." written as "," in the edit, as the program's number format wants it.
QString CommaDecimal(QLineEdit* edit)
{
    QString text = edit->text();
    // The edit is rewritten only when it holds a dot: "3.5" becomes "3,5" both in the edit and in
    // the result.
    if (text.contains(QLatin1Char('.'))) {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        edit->setText(text);
    }
    return text;
}

// The page of a tab widget that w sits directly on, or null.
QWidget* TabPageOf(QWidget* w, QTabWidget** tabs)
{
    QWidget* page = w->parentWidget();
    if (!page || !qobject_cast<QStackedWidget*>(page->parentWidget()))
        return nullptr;
    auto* tw = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    if (!tw || tw->indexOf(page) < 0)
        return nullptr;
    if (tabs)
        *tabs = tw;
    return page;
}

bool CanTakeFocus(QWidget* w)
{
    // Visibility is judged up to the window, so a control on a page that is not current fails and
    // ShowMessage must switch pages first.
    return w->isEnabled() && w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(w->window());
}

} // namespace

// --- number readers -----------------------------------------------------------

bool ParseProgramFloat(const QString& text, double* value)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = static_cast<int>(t.size());
    QString plain;
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        plain += t[i++];
    int digits = 0;
    // isDigit also accepts digits of other scripts; the check below 128 keeps ASCII digits only.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        plain += t[i++];
        ++digits;
    }
    if (i < n && t[i] == QLatin1Char(',')) {
        plain += QLatin1Char('.');
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            plain += t[i++];
            ++digits;
        }
    }
    // A lone sign, a lone ",", or an empty text has no digits and fails; ",5" passes as ".5".
    if (digits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        plain += QLatin1Char('e');
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            plain += t[i++];
        int expDigits = 0;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            plain += t[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over fails: "1.5" stops at the "." because "," is the separator.
    if (i != n)
        return false;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

bool ParseProgramInt(const QString& text, int* value)
{
    QString t = text;
    // Only leading spaces are dropped; a trailing blank then fails the digit check.
    while (!t.isEmpty() && t.front() == QLatin1Char(' '))
        t.remove(0, 1);
    if (t.isEmpty())
        return false;
    bool negative = false;
    int i = 0;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
        negative = t[0] == QLatin1Char('-');
        i = 1;
    }
    int base = 10;
    // The hex mark comes after the sign, so "-$1F" reads as -31.
    if (t.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (t.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    const QString digits = t.mid(i);
    if (digits.isEmpty())
        return false;
    // Every character must be an ASCII digit of the base, so toLongLong never sees a second prefix
    // or a blank.
    for (QChar c : digits)
        if (c.unicode() >= 128 || (base == 10 ? !c.isDigit() : !std::isxdigit(c.unicode())))
            return false;
    bool ok = false;
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong v = negative ? -magnitude : magnitude;
    // The range is checked after negation, so "-2147483648" is accepted while "2147483648" is
    // refused.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    if (value)
        *value = static_cast<int>(v);
    return true;
}

// --- rules ----------------------------------------------------------------------

std::pair<QString, QString> SplitRule(const QString& ruleText)
{
    const int eq = ruleText.indexOf(QLatin1Char('='));
    // Without "=", the kind is the raw text, neither trimmed nor lower-cased.
    if (eq < 0)
        return {ruleText, QString()};
    // For example, "Bigger_Than = 100" splits into "bigger_than" and "100".
    return {ruleText.left(eq).trimmed().toLower(), ruleText.mid(eq + 1).trimmed()};
}

QString RuleMessage(const QString& message, const QString& parameter)
{
    if (parameter.isEmpty())
        return message;
    QString text = message;
    // Only the first "%s" is replaced, and a message without one is returned unchanged.
    const int at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, parameter);
    return text;
}

bool RuleFails(QWidget* control, const QString& ruleText)
{
    if (!control)
        return false;
    const auto [kind, parameter] = SplitRule(ruleText);
    const Kind k = KindOf(control);
    auto* edit = qobject_cast<QLineEdit*>(control);
    // Edit is non-null only for a plain line edit, so the rules below that need it fail nothing on
    // other controls.
    if (k != Kind::Edit)
        edit = nullptr;

    if (kind == QLatin1String("null")) {
        switch (k) {
        case Kind::Edit: return edit->text().trimmed().isEmpty();
        case Kind::Combo: {
            auto* combo = static_cast<QComboBox*>(control);
            const QString text = combo->currentText();
            // A combo fails "null" when its text is empty or is not one of its items;
            // MatchFixedString ignores letter case here.
            return text.isEmpty() || combo->findText(text, Qt::MatchFixedString) < 0;
        }
        case Kind::Check: return !static_cast<QAbstractButton*>(control)->isChecked();
        case Kind::Memo: return MemoText(control).trimmed().isEmpty();
        case Kind::Other: return false;
        }
    }
    if (kind == QLatin1String("incorrect_value")) {
        if (k == Kind::Edit)
            return edit->text().contains(QLatin1Char('|'));
        if (k == Kind::Combo)
            return static_cast<QComboBox*>(control)->currentText().contains(QLatin1Char('|'));
        return false;
    }
    // Every rule kind past this point serves line edits only.
    if (!edit)
        return false;
    if (kind == QLatin1String("zero")) {
        const QString text = edit->text();
        double v = 0;
        if (!ParseProgramFloat(text, &v))
            v = 0;
        // An unreadable text counts as 0, so both "abc" and "0,0" fail "zero", while an empty edit
        // passes.
        return !text.isEmpty() && v == 0;
    }
    if (kind == QLatin1String("not_float") || kind == QLatin1String("not_float_sp")) {
        const QString text = CommaDecimal(edit);
        // The "_sp" variants also let a lone "-" pass while it is being typed.
        if (text.isEmpty() || (kind == QLatin1String("not_float_sp") && text == QLatin1String("-")))
            return false;
        // A number the program would keep as another (too many digits, or
        // one only an exponent can write) is no number it can take.
        return !ParseProgramFloat(text, nullptr) || !RealKeepsText(text);
    }
    if (kind == QLatin1String("not_int") || kind == QLatin1String("not_int_sp")) {
        const QString text = edit->text();
        if (text.isEmpty() || (kind == QLatin1String("not_int_sp") && text == QLatin1String("-")))
            return false;
        // A whole number a field holds is written in decimal digits, and
        // only so: no sign, no blank, no "0x" or "$" of a hexadecimal one.
        const bool digits = std::all_of(text.cbegin(), text.cend(),
                                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        // "12" passes. "+12", " 12" and "$1F" fail the digit test, and "99999999999" fails because
        // it overflows int.
        return !digits || !ParseProgramInt(text, nullptr);
    }
    if (kind == QLatin1String("bigger_than") || kind == QLatin1String("smaller_than")) {
        const int limit = IntOrZero(parameter);
        // An unreadable limit gives 0, and then the rule never fails unless the parameter is
        // literally "0".
        if (limit == 0 && parameter != QLatin1String("0"))
            return false;
        const int value = IntOrZero(edit->text());
        // An unreadable value counts as 0. For example, "bigger_than=10000" fails on "12000", and
        // "smaller_than=1" fails on "abc".
        return kind == QLatin1String("bigger_than") ? value > limit : value < limit;
    }
    return false;
}

// --- the box --------------------------------------------------------------------

void TErrorHandlerList::AddRule(const QString& message, const QString& rule, bool groupFlag)
{
    Messages << message;
    Rules << rule;
    // The flags are kept as text and read back in CheckControl by comparing with "true".
    GroupFlags << (groupFlag ? QStringLiteral("true") : QStringLiteral("false"));
}

TErrorHandler::~TErrorHandler()
{
    // data() is null once Qt has destroyed the label, and deleting null does nothing.
    delete MessageLabel.data();
    for (auto& entry : m_controls)
        delete entry.second->MarkLabel.data();
}

TErrorHandlerList* TErrorHandler::AddControl(QWidget* control, QLabel* captionLabel, QWidget* tabSheet,
                                             const QString& name)
{
    TErrorHandlerList* last = nullptr;
    auto makeEntry = [&](QWidget* target, const QString& key) {
        auto entry = std::make_unique<TErrorHandlerList>();
        entry->Control = target;
        entry->m_key = key;
        // The "*" goes only beside a caption that is its own visible self, 2 pixels right of it on
        // the same row.
        if (captionLabel && OwnVisible(captionLabel) && captionLabel->parentWidget()) {
            QLabel* mark = NewSkinLabel(captionLabel->parentWidget(), QStringLiteral("*"), "kt_stdlabel_r", 12);
            mark->move(captionLabel->x() + captionLabel->width() + 2, captionLabel->y());
            mark->show();
            entry->MarkLabel = mark;
        }
        last = entry.get();
        m_controls.emplace_back(key, std::move(entry));
    };
    // A direct control is keyed by its object name.
    if (control)
        makeEntry(control, control->objectName());
    if (!name.isEmpty() && tabSheet) {
        // A named entry starts with the page as its control. CheckControl skips it until
        // ResolveNamedEntries puts the real child in its place.
        makeEntry(tabSheet, name);
        last->m_container = tabSheet;
    }
    return last;
}

TErrorBox::~TErrorBox()
{
    for (auto& mark : m_tabMarks)
        delete mark.second.data();
}

TErrorHandler* TErrorBox::AddHandler()
{
    // The box owns its handlers; the pointer returned stays valid for the box's lifetime.
    m_handlers.push_back(std::make_unique<TErrorHandler>(this));
    return m_handlers.back().get();
}

void TErrorBox::ClearControl(const QString& name)
{
    for (auto& h : m_handlers)
        for (auto& entry : h->m_controls)
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0 && h->MessageLabel) {
                h->MessageLabel->clear();
                h->MessageLabel->hide();
            }
}

bool TErrorBox::ShowRuleMessage(QWidget* control, const QStringList& kinds)
{
    ResolveNamedEntries();
    for (auto& h : m_handlers)
        for (auto& entry : h->m_controls) {
            const TErrorHandlerList& e = *entry.second;
            if (e.Control != control)
                continue;
            for (int r = 0; r < e.RuleCount(); ++r) {
                const auto [kind, parameter] = SplitRule(e.Rules[r]);
                if (!kinds.contains(kind))
                    continue;
                const bool focused = Focused;
                // Focused is restored afterwards, so the next failure of a later run can still
                // take the focus.
                Focused = true;   // the focus stays where the user is
                ShowMessage(*h, control, RuleMessage(e.Messages.value(r), parameter));
                Focused = focused;
                return true;
            }
        }
    return false;
}

QLabel* TErrorBox::ShownMessage(const QWidget* control) const
{
    for (const auto& h : m_handlers)
        for (const auto& entry : h->m_controls)
            if (entry.second->Control == control && h->MessageLabel && !h->MessageLabel->isHidden())
                return h->MessageLabel;
    return nullptr;
}

void TErrorBox::ResolveNamedEntries()
{
    for (auto& h : m_handlers)
        for (auto& entry : h->m_controls) {
            TErrorHandlerList& e = *entry.second;
            if (!e.m_container)
                continue;
            // A resolved control that has since been destroyed (photo rows come
            // and go) is looked up again on its page.
            if (e.Control && e.Control != e.m_container &&
                e.Control->objectName().compare(e.m_key, Qt::CaseInsensitive) == 0)
                continue;
            QWidget* found = nullptr;
            // Only direct children of the page are searched. When none matches, Control becomes
            // null and the entry is skipped.
            for (QObject* child : e.m_container->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                if (w && w->objectName().compare(e.m_key, Qt::CaseInsensitive) == 0) {
                    found = w;
                    break;
                }
            }
            e.Control = found;
        }
}

bool TErrorBox::Validate()
{
    for (auto& h : m_handlers) {
        // All handlers are re-armed; a group pass disarms its members so the group runs once, when
        // its first member is reached.
        h->Armed = true;
        if (h->MessageLabel) {
            h->MessageLabel->clear();
            h->MessageLabel->hide();
        }
    }
    // Old marks and messages go first, so only this run's failures show.
    for (auto& mark : m_tabMarks)
        delete mark.second.data();
    m_tabMarks.clear();

    ResolveNamedEntries();

    bool result = true;
    for (auto& hp : m_handlers) {
        TErrorHandler& h = *hp;
        if (!h.Armed)
            continue;
        if (h.Group == 0) {
            // The check comes before "&& result", so every handler is checked and every failure
            // shows, even after an earlier one.
            result = CheckHandler(h, Mode::Normal) && result;
            continue;
        }
        std::vector<TErrorHandler*> members;
        for (auto& other : m_handlers)
            if (other->Group == h.Group) {
                members.push_back(other.get());
                other->Armed = false;
            }
        // The silent Group pass decides which mode the second pass uses. If any member passes its
        // group rules, NoGroup checks only the other rules. Otherwise Normal reports every rule.
        // For example, when two members require phone or email and the email is filled, the
        // phone's "null" rule is not reported.
        bool anyPassed = false;
        for (TErrorHandler* m : members)
            if (CheckHandler(*m, Mode::Group))
                anyPassed = true;
        for (TErrorHandler* m : members)
            result = CheckHandler(*m, anyPassed ? Mode::NoGroup : Mode::Normal) && result;
    }
    // Cleared so the next Validate can move the focus again.
    Focused = false;
    return result;
}

bool TErrorBox::CheckHandler(TErrorHandler& h, Mode mode)
{
    bool passed = true;
    // Every entry is checked, not only up to the first failure, so each shows its own message.
    for (auto& entry : h.m_controls)
        if (CheckControl(h, *entry.second, mode))
            passed = false;
    return passed;
}

bool TErrorBox::CheckControl(TErrorHandler& h, TErrorHandlerList& entry, Mode mode)
{
    QWidget* control = entry.Control;
    // A missing control, or a named entry not yet resolved, passes.
    if (!control || (entry.m_container && control == entry.m_container))
        return false;
    for (int i = 0; i < entry.RuleCount(); ++i) {
        const bool groupRule = entry.GroupFlags[i] == QLatin1String("true");
        if ((mode == Mode::Group && !groupRule) || (mode == Mode::NoGroup && groupRule))
            continue;
        // A control hidden itself has all its rules skipped.
        if (!OwnVisible(control))
            continue;
        if (RuleFails(control, entry.Rules[i])) {
            if (mode != Mode::Group)
                ShowMessage(h, control, RuleMessage(entry.Messages[i], SplitRule(entry.Rules[i]).second));
            // Only the first failing rule of a control is reported.
            return true;
        }
    }
    return false;
}

void TErrorBox::ShowMessage(TErrorHandler& h, QWidget* control, const QString& text)
{
    QWidget* parent = control->parentWidget();
    if (!parent)
        return;
    // The label must be a sibling of the control, in its parent's coordinates, so it is made again
    // when the parent differs. One label per handler means one message per handler at a time.
    if (!h.MessageLabel || h.MessageLabel->parentWidget() != parent) {
        delete h.MessageLabel.data();
        h.MessageLabel = NewSkinLabel(parent, QString(), "kt_stdlabel_r", 10);
    }
    QLabel* label = h.MessageLabel;
    label->setText(text);
    label->adjustSize();
    label->move(control->x(), control->y() + control->height() + 2);
    label->show();
    label->raise();

    MarkTab(control);

    // Only the first failure of a run takes the focus. If the control cannot take it, its page is
    // made current and the focus is tried again. Focused is set even when that also fails.
    if (!Focused) {
        if (CanTakeFocus(control)) {
            control->setFocus(Qt::OtherFocusReason);
        } else {
            QTabWidget* tabs = nullptr;
            if (QWidget* page = TabPageOf(control, &tabs)) {
                tabs->setCurrentWidget(page);
                if (CanTakeFocus(control))
                    control->setFocus(Qt::OtherFocusReason);
            }
        }
        Focused = true;
    }
}

void TErrorBox::MarkTab(QWidget* control)
{
    // Only a control that sits directly on a tab page marks that page's tab.
    QTabWidget* tabs = nullptr;
    QWidget* page = TabPageOf(control, &tabs);
    if (!page)
        return;
    // Each page gets at most one mark per run.
    for (const auto& mark : m_tabMarks)
        if (mark.first == page)
            return;
    const int index = tabs->indexOf(page);
    QTabBar* bar = tabs->tabBar();
    QRect rect = bar->tabRect(index);
    // The tab's rectangle is mapped from the tab bar into the tab widget. The mark sits 5 pixels
    // in from the tab's left, 3 pixels from the top, and 1 pixel further right on the first tab.
    rect.moveTopLeft(bar->mapTo(tabs, rect.topLeft()));
    if (index == 0)
        rect.setLeft(rect.left() + 1);
    QLabel* mark = NewSkinLabel(tabs, QStringLiteral("!"), "kt_label_error", 10);
    mark->setObjectName(QStringLiteral("kt_tabmark_") + page->objectName());
    mark->move(rect.left() + 5, 3);
    mark->show();
    mark->raise();
    m_tabMarks.emplace_back(page, mark);
}

TErrorHandler* AddChecks(TErrorBox& box, QWidget* control, QLabel* captionLabel,
                         std::initializer_list<ValidationRule> rules, int group)
{
    TErrorHandler* h = box.AddHandler();
    h->Group = group;
    // Rules are attached only when an entry was made; a null control leaves a handler with no
    // entries, which always passes.
    if (TErrorHandlerList* entry = h->AddControl(control, captionLabel))
        for (const ValidationRule& r : rules)
            entry->AddRule(r.message, r.rule, r.group);
    return h;
}

} // namespace kt
