#include "core/settings/DiagnosticsLog.h"

#include "core/settings/Settings.h"
#include "platform/ProgramPaths.h"

#include <QDateTime>
#include <QFile>

namespace kt {

bool DiagnosticsLogOn(const Settings& settings)
{
    return settings.ReadPlain(sk::WriteLog) == QLatin1String("yes");
}

void AppendDiagnosticsEntry(const QString& folder, const QString& kind, const QString& message, const QString& details)
{
    QFile file(folder + QStringLiteral("log.txt"));
    if (!file.open(QIODevice::Append))
        return;
    const QString entry = QStringLiteral("[ ") +
                          QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                          QStringLiteral(" ] \r\n\t") + kind.trimmed() + QStringLiteral("\r\n\t") +
                          message.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                          QStringLiteral("\r\n\tПодробная информация: \r\n") + details + QStringLiteral("\r\n\r\n");
    file.write(entry.toUtf8());
}

void LogDiagnostics(const QString& kind, const QString& message)
{
    if (DiagnosticsLogOn(Settings::Program()))
        AppendDiagnosticsEntry(ProgramFolder(), kind, message);
}

} // namespace kt
