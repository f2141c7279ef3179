#include "app/ProgramApplication.h"

#include "core/widgets/CloseUnderWay.h"
#include "core/widgets/ModalRunForward.h"
#include "core/widgets/SkinMessageDlg.h"
#include "core/widgets/WindowOpening.h"

#include <exception>

namespace kt {

ProgramApplication::ProgramApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Every window, at each opening, shown normal, in front and owned by the window it blocks.
    InstallWindowOpenings(*this);
    // A click on, or a close of, a window that a modal run blocks brings that run's window forward.
    InstallModalRunForwarding(*this);
}

bool ProgramApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        if (event->type() == QEvent::Close)
            return DeliverClose(receiver, event, [&] { return QApplication::notify(receiver, event); });
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUnexpectedError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportUnexpectedError(QStringLiteral("unknown exception"));
    }
    return false;
}

void ReportUnexpectedError(const QString& what)
{
    // The message box runs its own loop; a second exception while it shows
    // is reported the same way, never thrown on.
    try {
        SkinMessageDlg(QStringLiteral("Unexpected error: %1\nThe program keeps running; the last action may not have been completed.")
                           .arg(what),
                       MsgDlgType::Error, mbOK);
    } catch (...) {
    }
}

} // namespace kt
