#pragma once
// A small window over the middle of another that says what the program
// waits for (another program's lock, another copy's records) while the
// wait keeps the window from painting anything else. It takes no focus and
// goes when the returned object does.

#include <QLabel>
#include <QString>

#include <memory>

class QWidget;

namespace kt {

// Shown and painted at once over the middle of `over` (or where Qt puts it
// when there is none); `name` is its object name.
std::unique_ptr<QLabel> ShowWaitNotice(const QString& text, const QString& name, const QWidget* over);

} // namespace kt
