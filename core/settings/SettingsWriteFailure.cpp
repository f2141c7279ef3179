/*
 * WriteSettingsOrReport runs a write and passes any IniWriteError to ReportSettingsWriteFailure.
 * That function shows the SettingsWriteFailureText message once per file path.
 */
#include "core/settings/SettingsWriteFailure.h"

#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace kt {

QString SettingsWriteFailureText(const IniWriteError& e)
{
    return Tr("Unable to write to %1: %2. The program goes on with the settings as the file holds them; what it "
              "could not write there is not kept.")
        .arg(e.path(), e.why());
}

void ReportSettingsWriteFailure(const IniWriteError& e)
{
    static QMutex lock;
    static QSet<QString> reported;
    {
        QMutexLocker guard(&lock);
        // The path is recorded under the lock before the box is shown, so failures on one file
        // from several threads give one box.
        if (reported.contains(e.path()))
            return;
        reported.insert(e.path());
    }
    const QString text = SettingsWriteFailureText(e);
    QCoreApplication* app = QCoreApplication::instance();
    // Off the application's thread, the box is queued to the application object and shown once its
    // event loop runs.
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [text] { SkinMessageDlg(text, MsgDlgType::Error, mbOK); }, Qt::QueuedConnection);
        return;
    }
    SkinMessageDlg(text, MsgDlgType::Error, mbOK);
}

bool WriteSettingsOrReport(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const IniWriteError& e) {
        ReportSettingsWriteFailure(e);
        return false;
    }
}

} // namespace kt
