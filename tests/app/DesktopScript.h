#pragma once
// The desktop tests' user: steps taken one after the other, each once what
// it waits for holds.

#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kt::test {

// What a user at the keyboard does, step by step: each step waits until
// what it needs holds, then acts. The steps are polled from whatever event
// loop runs (a modal window's too); a step that never comes to hold ends
// the program with a failure naming it.
class Script {
public:
    Script& Then(std::string what, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.push_back({std::move(what), std::move(ready), std::move(act)});
        return *this;
    }
    void Start()
    {
        m_clock.start();
        QTimer::singleShot(0, &m_timers, [this] { Poll(); });
    }
    bool Finished() const { return m_next == m_steps.size(); }

private:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void Poll()
    {
        if (Finished())
            return;
        const Step& step = m_steps[m_next];
        if (!step.ready()) {
            if (m_clock.elapsed() > kPatienceMs) {
                ADD_FAILURE() << "never came: " << step.what;
                while (QWidget* w = QApplication::activeModalWidget())
                    w->close();
                QApplication::exit(kSafetyExitCode);
                return;
            }
            QTimer::singleShot(20, &m_timers, [this] { Poll(); });
            return;
        }
        const std::function<void()> act = step.act;
        ++m_next;
        m_clock.restart();
        // The next poll first: an act may open a modal window, whose loop polls on.
        QTimer::singleShot(20, &m_timers, [this] { Poll(); });
        if (act)
            act();
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QElapsedTimer m_clock;
    QObject m_timers;
};

} // namespace kt::test
