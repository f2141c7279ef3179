// The editor frame: the validation rules every form builds on.

#include "editors/frame/AdEditor.h"

#include "core/photos/PhotoList.h"
#include "core/widgets/ErrorBox.h"

namespace kt {
namespace {

const QString kNecessarily = QStringLiteral("necessarily for filling");
const QString kIncorrect = QStringLiteral("incorrect value");

} // namespace

// Resolves the control's name to its widget with Control and, only when a star label name is
// given, resolves that label with Label (otherwise nullptr). It then hands both to AddChecks with
// the rules and the group, the group moving to the last argument, and returns the handler
// AddChecks gives back.
TErrorHandler* TAdEditor::Rules(TErrorBox& box, const char* control, const char* starLabel, int group,
                                std::initializer_list<ValidationRule> rules)
{
    return AddChecks(box, Control(QString::fromLatin1(control)), starLabel ? Label(QString::fromLatin1(starLabel)) : nullptr,
                     rules, group);
}

void TAdEditor::ContactRules(TErrorBox& box)
{
    // A single form keeps its own contact rules and skips all of the rules below.
    if (m_traits.singleForm) {
        SingleContactRules(box);
        return;
    }
    // The main contact sits alone in group 0, and its rules carry no third value; the contact
    // fields below share group 1 and pass true as the third value of their first rule.
    Rules(box, "fMAINCON", "fMAINCON_lbl", 0, {{kNecessarily, QStringLiteral("null")}, {kIncorrect, QStringLiteral("incorrect_value")}});
    if (isNew()) {
        // Each label name is the control name plus "_lbl", so "fCON2" gives "fCON2_lbl". The
        // temporary QByteArray lives until the end of the full expression, so its pointer stays
        // valid for the Rules call, which converts it to a QString.
        for (const char* name : {"fCON1", "fCON2", "fCON3"})
            Rules(box, name, (QByteArray(name) + "_lbl").constData(), 1,
                  {{kNecessarily, QStringLiteral("null"), true}, {kIncorrect, QStringLiteral("incorrect_value")}});
    } else {
        // An edit form checks only fCON1.
        Rules(box, "fCON1", "fCON1_lbl", 1,
              {{kNecessarily, QStringLiteral("null"), true}, {kIncorrect, QStringLiteral("incorrect_value")}});
    }
}

void TAdEditor::PairRules(TErrorBox& box, const char* first, const char* second, const char* starLabel, int group,
                          const QString& message)
{
    // Only the first control carries the message and the star label. The second, in the same
    // group, gets a single blank as its message and no label.
    Rules(box, first, starLabel, group, {{message, QStringLiteral("null"), true}});
    Rules(box, second, nullptr, group, {{QStringLiteral(" "), QStringLiteral("null"), true}});
}

void TAdEditor::PresenceRules(TErrorBox& box, int group)
{
    // All three presence buttons share one group; only the first carries the message and the
    // label.
    Rules(box, "rb_ontheway", "lbl_presence", group, {{QStringLiteral("specify one of variants"), QStringLiteral("null"), true}});
    Rules(box, "rb_present", nullptr, group, {{QStringLiteral(" "), QStringLiteral("null"), true}});
    Rules(box, "rb_byorder", nullptr, group, {{QStringLiteral(" "), QStringLiteral("null"), true}});
}

void TAdEditor::ConditionRules(TErrorBox& box)
{
    // Uses groups 3 and 4, after the contacts' groups 0 and 1.
    PairRules(box, "cb_use_new", "cb_use_use", "cb_use_new_lbl", 3, kNecessarily);
    PresenceRules(box, 4);
}

void TAdEditor::PhotoRules(TErrorBox& box)
{
    QStringList names;
    // Gives seven names: fPhoto_1 to fPhoto_6, then fVideo.
    for (int i = 1; i <= 6; ++i)
        names << QStringLiteral("fPhoto_%1").arg(i);
    names << QStringLiteral("fVideo");
    for (const QString& name : names) {
        // Each name gets a handler of its own, attached to the first tab with no widget or label.
        // A rule is added only when AddControl returns an entry, and its third value is false.
        TErrorHandler* h = box.AddHandler();
        if (TErrorHandlerList* entry = h->AddControl(nullptr, nullptr, m_tabs[0], name))
            entry->AddRule(kIncorrect, QStringLiteral("incorrect_value"), false);
    }
}

} // namespace kt
