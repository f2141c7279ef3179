#include "core/widgets/ApplicationTitle.h"

#include <QCoreApplication>

namespace kt {
namespace {

QString& Title()
{
    static QString title;
    return title;
}

} // namespace

QString ApplicationTitle()
{
    // Until the program names itself, the name it runs under.
    return Title().isEmpty() ? QCoreApplication::applicationName() : Title();
}

void SetApplicationTitle(const QString& title)
{
    Title() = title;
}

} // namespace kt
