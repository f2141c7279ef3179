#pragma once
// The desktop tests' user: steps taken one after the other, each once what
// it waits for holds.

#include "core/widgets/ModalRunner.h"
#include "mainwin/FormMain.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPushButton>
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

// A window of the program as the X server names it, and whether it is on
// the screen: shown by the program and viewable on the server.
inline unsigned long long Id(const QWidget* w)
{
    return w ? static_cast<unsigned long long>(w->winId()) : 0;
}

inline bool Up(const QWidget* w)
{
    return w && w->isVisible() && Viewable(Id(w));
}

inline QWidget* TopModal()
{
    return QApplication::activeModalWidget();
}

// No modal window up, and none whose run is still ending (a window that has
// gone returns from its run a moment later): what a command of the main
// window needs to open its own.
inline bool NoModalRun()
{
    return !TopModal() && ModalRunsUnderWay() == 0;
}

// Each showing of the offer to send the unsent ads ("Send ads on Torvane?")
// from the moment the watch is made, answered "Not now" at once.
class OfferWatch : public QObject {
public:
    OfferWatch() { qApp->installEventFilter(this); }
    ~OfferWatch() override { qApp->removeEventFilter(this); }
    int offers() const { return m_offers; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !e->spontaneous() && watched->objectName() == QLatin1String("frmUpdate")) {
            ++m_offers;
            auto* offer = static_cast<QDialog*>(watched);
            QTimer::singleShot(0, offer, [offer] { offer->done(2); });
        }
        return false;
    }

private:
    int m_offers = 0;
};

// Closes the program as the script's last step, without the send prompt.
inline void CloseTheProgram()
{
    FrmMain->SkipSendPrompt = true;
    FrmMain->close();
}

// The program on a copy of the demo database, every modal window running its
// own loop as in the program: what its start asks answered (the send prompt,
// "not now"; a notice, "OK"); once nothing modal stands and the main window
// is up (`up`: as the test's window manager shows it), `started`, then the
// script. With `offered`, the send prompt is handed to it once it is `up`,
// then answered. Returns the program's exit code.
inline int RunAnsweringTheStart(Script& script, const std::function<bool(QWidget*)>& up,
                                const std::function<void()>& started = {},
                                const std::function<void(QWidget*)>& offered = {})
{
    ProgramRun run;
    run.modal = nullptr;
    run.safetyExitMs = 200000;
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        QWidget* top = TopModal();
        if (top && top->objectName() == QLatin1String("frmUpdate")) {
            if (offered) {
                if (!up(top))
                    return;
                offered(top);
            }
            static_cast<QDialog*>(top)->done(2);
        } else if (top && top->objectName() == QLatin1String("TMessageForm")) {
            if (auto* ok = top->findChild<QPushButton*>(QStringLiteral("OK")))
                ok->click();
        } else if (!top && FrmMain && FrmMain->StartupDone && FrmMain->isEnabled() && up(FrmMain)) {
            start.stop();
            if (started)
                started();
            script.Start();
        }
    });
    start.start(50);
    return RunProgram(run).exitCode;
}

} // namespace kt::test
