#pragma once
// The program's title: the name the splash window gives the program, which
// captions the message boxes without a kind of their own and which the
// upload follows with its percentage. It is kept here and not as the
// application's display name, which the platform would append to every
// window's title. User-interface thread only.

#include <QString>

namespace kt {

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

} // namespace kt
