#pragma once
// Every user-facing text of the program goes through one translation
// context, so that a translation file can cover the whole program.

#include <QCoreApplication>
#include <QString>

namespace kt {

inline QString Tr(const char* text)
{
    return QCoreApplication::translate("KtOffline", text);
}

} // namespace kt
