#pragma once
// The real program around one plug-in, for the tests that open a plug-in
// from the program's menu: a temporary program folder on a copy of the demo
// database with the library as built in its "Plug-ins/", nothing on PATH,
// the program's real plug-in host, and the program's hooks saved. Restore()
// (at the latest the end of the scope) puts back what the program block and
// the test changed.

#include "core/login/Login.h"
#include "core/plugins/PlugHost.h"
#include "core/plugins/PluginHost.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace kt::test {

class ProgramWithPlugIn {
public:
    // builtFile: the library as built; fileName: its name in "Plug-ins/".
    ProgramWithPlugIn(const QString& builtFile, const QString& fileName)
        : folder(QStringLiteral(KT_PROGRAM_DEMO_DB)),
          plugin(folder.path(QStringLiteral("Plug-ins/") + fileName)),
          copied(QFile::copy(builtFile, plugin)),
          m_savedPath(qgetenv("PATH")),
          m_savedHooks(MainHooks())
    {
        qputenv("PATH", "");
        SetPlugHostFactory(MakeKtPlugHost);
    }
    ~ProgramWithPlugIn() { Restore(); }
    ProgramWithPlugIn(const ProgramWithPlugIn&) = delete;
    ProgramWithPlugIn& operator=(const ProgramWithPlugIn&) = delete;

    void Restore()
    {
        if (std::exchange(m_restored, true))
            return;
        SetPlugHostFactory({});
        MainHooks() = m_savedHooks;
        qputenv("PATH", m_savedPath);
        qApp->setStyleSheet(QString());
        ClearLoggedUser();
    }

    TempProgramFolder folder;
    const QString plugin;   // the library's path in the program folder
    const bool copied;      // false when the library could not be put there

private:
    QByteArray m_savedPath;
    MainWindowHooks m_savedHooks;
    bool m_restored = false;
};

} // namespace kt::test
