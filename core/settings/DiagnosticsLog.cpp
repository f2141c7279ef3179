/*
 * Writes timestamped entries to log.txt. LogDiagnostics checks the settings switch, then
 * AppendDiagnosticsEntry opens the file for appending, writes the whole UTF-8 entry and returns
 * words naming any failure. LogDiagnostics shows each distinct failure text once.
 */
#include "core/settings/DiagnosticsLog.h"

#include "core/settings/Settings.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/ProgramPaths.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kt {

bool DiagnosticsLogOn(const Settings& settings)
{
    // Only the exact text "yes" turns logging on, so "Yes" or "1" leave it off. ReadPlain does no
    // "##" translation.
    return settings.ReadPlain(sk::WriteLog) == QLatin1String("yes");
}

QString AppendDiagnosticsEntry(const QString& folder, const QString& kind, const QString& message, const QString& details)
{
    const QString path = folder + QStringLiteral("log.txt");
    QString why;
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, true, &why);
    if (fd < 0)
        return QStringLiteral("The log file %1 cannot be written: %2.").arg(QDir::toNativeSeparators(path), why);
    // Line breaks inside message become blanks so it stays on one line; details are written as
    // given.
    const QString entry = QStringLiteral("[ ") +
                          QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                          QStringLiteral(" ] \r\n\t") + kind.trimmed() + QStringLiteral("\r\n\t") +
                          message.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                          QStringLiteral("\r\n\tПодробная информация: \r\n") + details + QStringLiteral("\r\n\r\n");
    const QByteArray bytes = entry.toUtf8();
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop resumes after what was written and
    // retries after EINTR. It stops on an error, or on a zero-byte write, which is reported as
    // EIO.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = SystemWords(n < 0 ? errno : EIO);
            break;
        }
        written += n;
    }
    ::close(fd);
    return why.isEmpty() ? QString()
                         : QStringLiteral("The log file %1 cannot be written: %2.").arg(QDir::toNativeSeparators(path), why);
}

void LogDiagnostics(const QString& kind, const QString& message)
{
    if (!DiagnosticsLogOn(Settings::Program()))
        return;
    const QString refused = AppendDiagnosticsEntry(ProgramFolder(), kind, message);
    // Keyed by the whole text (path and reason), so a new reason for the same file is shown again.
    static QSet<QString> told;
    if (refused.isEmpty() || told.contains(refused))
        return;
    told.insert(refused);
    SkinMessageDlg(refused, MsgDlgType::Warning, mbOK);
}

} // namespace kt
