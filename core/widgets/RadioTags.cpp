/*
 * Keeps an integer in each object's dynamic property named by kTagProperty and uses it to check,
 * or read back, one of several checkable buttons; anything else in the list is skipped.
 */
#include "core/widgets/RadioTags.h"

#include "core/widgets/ErrorBox.h"

#include <QAbstractButton>

namespace kt {
namespace {

QAbstractButton* OptionBox(QObject* o)
{
    auto* b = qobject_cast<QAbstractButton*>(o);
    return b && b->isCheckable() ? b : nullptr;
}

} // namespace

int TagOf(const QObject* object)
{
    return object ? object->property(kTagProperty).toInt() : 0;
}

void SetTag(QObject* object, int tag)
{
    object->setProperty(kTagProperty, tag);
}

void CheckRadioByTag(std::initializer_list<QObject*> boxes, const QString& value)
{
    int tag = 0;
    // A value that does not parse counts as 0, so only a box tagged 0, or never tagged (TagOf
    // gives 0 then), gets checked.
    if (!ParseProgramInt(value, &tag))
        tag = 0;
    for (QObject* o : boxes)
        if (QAbstractButton* b = OptionBox(o); b && TagOf(b) == tag) {
            b->setChecked(true);
            return;
        }
}

int CheckedRadioTag(std::initializer_list<QObject*> boxes)
{
    for (QObject* o : boxes)
        if (QAbstractButton* b = OptionBox(o); b && b->isChecked()) {
            const int tag = TagOf(b);
            return tag < 1 || tag > 3 ? 1 : tag;
        }
    return 1;
}

} // namespace kt
