#pragma once
// What the tests of a plug-in run in the real program do alike: whether the
// library is still loaded, and an operator who answers its modal windows.

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace kt::test {

// True while the shared library at path is loaded in this process.
inline bool IsLoaded(const QString& path)
{
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// An operator at the keyboard: each step waits until the window of that
// name is the modal window on top (and ready, when a check is given), then
// acts on it. A script that cannot go on closes every window, so that a
// fault ends the run instead of hanging.
class Operator {
public:
    using Action = std::function<void(QWidget&)>;
    using ReadyCheck = std::function<bool(QWidget&)>;

    Operator() = default;
    explicit Operator(ReadyCheck ready) : m_ready(std::move(ready)) {}

    void Then(const QString& window, Action action) { m_steps.emplace_back(window, std::move(action)); }
    void Start() { QTimer::singleShot(0, &m_timers, [this] { Poll(); }); }
    bool Finished() const { return m_next == m_steps.size(); }
    QStringList seen;

private:
    void Poll()
    {
        if (Finished())
            return;
        QWidget* top = QApplication::activeModalWidget();
        if (top && top->objectName() == m_steps[m_next].first && (!m_ready || m_ready(*top))) {
            seen << top->objectName();
            Action action = m_steps[m_next].second;
            ++m_next;
            QTimer::singleShot(10, &m_timers, [this] { Poll(); });
            action(*top);
            return;
        }
        if (++m_polls > 3000) {
            while (QWidget* w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        QTimer::singleShot(10, &m_timers, [this] { Poll(); });
    }

    ReadyCheck m_ready;
    QObject m_timers;   // the pending polls end with the operator
    std::vector<std::pair<QString, Action>> m_steps;
    std::size_t m_next = 0;
    int m_polls = 0;
};

} // namespace kt::test
