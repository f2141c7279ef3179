#pragma once
// A small window over the middle of another that says what the program
// waits for (another program's lock, another copy's records) while the
// wait keeps the window from painting anything else. It takes no focus;
// it is on the screen, painted, while the wait keeps the program's thread
// from painting it, and it goes as soon as that thread handles events
// again (the wait is over then), or when the returned object goes.

#include <QLabel>
#include <QString>

#include <memory>

class QWidget;

namespace kt {

// Shown over the middle of `over` (or where Qt puts it when there is none),
// painted by the window system itself; `name` is its object name.
std::unique_ptr<QLabel> ShowWaitNotice(const QString& text, const QString& name, const QWidget* over);

} // namespace kt
