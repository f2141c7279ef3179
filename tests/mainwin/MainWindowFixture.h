/*
 * Each main-window test gets a fake plug-in host that records every request in a shared
 * PlugHostLog instead of acting on it. SetUp installs a factory that makes RecordingPlugHosts over
 * the fixture's log, and saves the global main-window hooks. TearDown destroys the window first,
 * then restores the hooks, clears the factory and resets the application style sheet. Call
 * makeWindow only after SetUp, so the window is built while the recording factory is installed.
 */
#pragma once
// A main window in a temporary program folder, with a plug-in host that
// records what the window asks of it.

#include "core/plugins/PlugHost.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kt::test {

// The fixture owns this log and it outlives every host. It holds what the host recorded and the
// values the host answers with.
struct PlugHostLog {
    QStringList calls;
    // RestructStatus hands this text back only while moduleLoaded is true.
    QString status = QStringLiteral("Checking table autobase");
    bool moduleLoaded = true;
    int idles = 0;
    bool running = false;   // a plug-in's run is on the stack
    // Runs inside Shutdown, so a test can act at that moment; an empty function does nothing.
    std::function<void()> onShutdown;
};

// Keeps a reference to the log, so the log must outlive the host.
class RecordingPlugHost : public PlugHost {
public:
    explicit RecordingPlugHost(PlugHostLog& log) : m_log(log) {}
    void AddMask(const QString& mask) override { m_log.calls << QStringLiteral("AddMask ") + mask; }
    void Load(const QStringList& folders) override { m_log.calls << QStringLiteral("Load ") + folders.join(';'); }
    bool RunByName(const QString& name, PlugKind kind) override
    {
        // For example, RunByName("users", kind 2) records "RunByName users 2"; the result is
        // always false.
        m_log.calls << QStringLiteral("RunByName %1 %2").arg(name).arg(int(kind));
        return false;
    }
    // Writes *status only when the module counts as loaded; otherwise it leaves it untouched and
    // returns false.
    bool RestructStatus(const QString& module, QString* status) override
    {
        m_log.calls << QStringLiteral("RestructStatus ") + module;
        if (m_log.moduleLoaded)
            *status = m_log.status;
        return m_log.moduleLoaded;
    }
    QMenu* BuildMenu(const QString& caption, QWidget* parent) override
    {
        m_log.calls << QStringLiteral("BuildMenu ") + caption;
        return new QMenu(caption, parent);
    }
    void AppMessage(QObject*, const UserMessageEvent&) override { m_log.calls << QStringLiteral("AppMessage"); }
    // Idle calls are only counted, so frequent idles do not fill the calls list.
    void Idle() override { ++m_log.idles; }
    void Shutdown() override
    {
        m_log.calls << QStringLiteral("Shutdown");
        if (m_log.onShutdown)
            m_log.onShutdown();
    }
    bool Running() const override { return m_log.running; }

private:
    PlugHostLog& m_log;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures this, so TearDown must clear the factory before the fixture is gone.
        SetPlugHostFactory([this] { return std::make_unique<RecordingPlugHost>(log); });
        // The hooks are copied here so that tests may replace entries in MainHooks() freely.
        hooks = MainHooks();
    }
    void TearDown() override
    {
        // The window goes first, so whatever it does while being destroyed still sees the test's
        // hooks and a live log.
        window.reset();
        MainHooks() = hooks;
        SetPlugHostFactory({});
        qApp->setStyleSheet(QString());
    }
    TFrmMain& makeWindow()
    {
        window = std::make_unique<TFrmMain>();
        // The global FrmMain stays valid until TearDown resets the window; a second call replaces
        // both the window and the pointer.
        FrmMain = window.get();
        return *window;
    }

    TempProgramFolder folder;
    PlugHostLog log;
    MainWindowHooks hooks;
    std::unique_ptr<TFrmMain> window;
};

} // namespace kt::test
