#include "core/settings/SettingsWriteFailure.h"

#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QMutex>
#include <QSet>

namespace kt {

void ReportSettingsWriteFailure(const IniWriteError& e)
{
    static QMutex lock;
    static QSet<QString> reported;
    {
        QMutexLocker guard(&lock);
        if (reported.contains(e.path()))
            return;
        reported.insert(e.path());
    }
    SkinMessageDlg(Tr("Unable to write to %1").arg(e.path()), MsgDlgType::Error, mbOK);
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
