#pragma once
// A small integer choice kept as the tag of the checked option box among
// several (the editors' option boxes carry their tag as the dynamic
// property "tag"). Elements that are not checkable buttons are passed over.

#include <QObject>
#include <QString>

#include <initializer_list>

namespace kt {

inline constexpr const char* kTagProperty = "tag";

int TagOf(const QObject* object);
void SetTag(QObject* object, int tag);

// Checks the first option box whose tag is value as an integer (0 when it is
// not one); nothing changes when none has that tag.
void CheckRadioByTag(std::initializer_list<QObject*> boxes, const QString& value);

// The tag of the first checked option box; 1 when none is checked or that
// tag is outside 1..3.
int CheckedRadioTag(std::initializer_list<QObject*> boxes);

} // namespace kt
