#pragma once
// A real copy of the program started from a program folder of its own (the
// executable beside its settings, skin and database).

#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

namespace kt::test {

class ProgramCopy {
public:
    // base: the folder to make the program folder in (the system's
    // temporary folder when empty).
    explicit ProgramCopy(const QString& aloneInTheDark, const QString& base = QString())
        : m_folder(QStringLiteral(KT_STARTER_DB), base)
    {
        QFile::copy(QStringLiteral(KT_PROGRAM_FILE), m_folder.path(QStringLiteral("KtOffline")));
        QFile::setPermissions(m_folder.path(QStringLiteral("KtOffline")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set("COMMON", "ALONE_IN_THE_DARK", aloneInTheDark);
    }
    ~ProgramCopy() { kill(); }

    void set(const char* section, const char* key, const QString& value)
    {
        IniFile(m_folder.iniPath()).writeString(QLatin1String(section), QLatin1String(key), value);
    }
    QString ini(const char* section, const char* key) const
    {
        return IniFile(m_folder.iniPath()).readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
    QString path(const QString& relative) const { return m_folder.path(relative); }

    // launcher: a program (and its arguments) that starts the copy, or none.
    void start(const QString& runtimeFolder, const QStringList& launcher = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KT_TEST"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(QStringLiteral("/"));
        m_errors.clear();
        QStringList args = launcher;
        args << m_folder.path(QStringLiteral("KtOffline"));
        const QString program = args.takeFirst();
        m_process.start(program, args);
        ASSERT_TRUE(m_process.waitForStarted());
    }
    // Up and showing its main window (which writes [CONNECT] Timeout at its first showing).
    bool waitShown()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kPatienceMs) {
            if (ini("CONNECT", "Timeout") == QLatin1String("0"))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    bool waitEnded() { return m_process.waitForFinished(kPatienceMs); }
    bool running() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }
    // Everything the copy wrote to its error output so far.
    QString errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    // Waits until the error output holds text; false when the copy ended first.
    bool waitErrors(const QString& text)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kPatienceMs) {
            if (errors().contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return errors().contains(text);
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    // Ends it the hard way, as a crash would: its lock stays behind.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    TempProgramFolder m_folder;
    QProcess m_process;
    QString m_errors;
};

} // namespace kt::test
