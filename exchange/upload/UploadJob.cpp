#include "exchange/upload/UploadJob.h"

#include "core/activation/SectionModel.h"
#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "core/settings/DiagnosticsLog.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/RegularFile.h"
#include "sections/SectionRegistry.h"
#include "sections/SiteAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <ctime>

namespace kt {

QString DefaultNoticeUrl()
{
    return QStringLiteral("http://") + SiteHost() + QStringLiteral("/kpoffline/base.php4");
}

namespace {

// The log heading of a section in groups; empty when they do not have it.
// The caption is quoted without the blanks around it (a group's own
// section's caption is the text before the model's "/", blank and all).
QString HeadingIn(const TVolumGroups& groups, int section)
{
    int group = -1, sub = -1;
    SectionToVolum(groups, section, group, sub);
    if (group < 0 || sub < 0)
        return QString();
    return QStringLiteral("Section \"") + VolumCaption(groups[group][sub]).trimmed() + QLatin1Char('"');
}

} // namespace

QString SectionTitle(int section)
{
    const QString heading = HeadingIn(VolumGroups, section);
    return heading.isEmpty() ? QStringLiteral("The section is not defined") : heading;
}

QString AdSectionTitle(int section)
{
    const QString heading = HeadingIn(VolumGroups, section);
    if (!heading.isEmpty())
        return heading;
    const QString own = HeadingIn(ProgramRowsModel(), section);
    return own.isEmpty() ? SectionTitle(section) : own;
}

QString ProgramDateText()
{
    const QString exe = QCoreApplication::applicationFilePath();
    const QDateTime when = QFileInfo(exe).lastModified();
    return when.isValid() ? when.toString(QStringLiteral("dd.MM.yy")) : QString();
}

UploadJob MakeUploadJob(const QString& dbPath, bool fullSync)
{
    UploadJob job;
    job.dbPath = dbPath;
    job.programFolder = ProgramFolder();
    job.traceFile = QDir::current().filePath(QStringLiteral("trace_get.ktt"));
    job.who = {GetProgramId(), LoggedName, LoggedLName, ProgramDateText()};
    job.fullSync = fullSync;

    const Settings ini = Settings::Program();
    job.settingsFile = ini.filePath();
    job.onlyOnePhoto = ini.ReadPlain(sk::UseOnlyOnePhoto) == QLatin1String("1");
    job.traceReplies = ini.ReadPlain(QStringLiteral("TRACE"), QStringLiteral("DA_GET"), QStringLiteral("off"))
                           .compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    for (int s = 0; s < kSectionCount; ++s) {
        job.sectionTitles[s] = SectionTitle(s);
        job.photoFolders[s] = PhotoFolder(QString::fromLatin1(PhotoDirs[s].data(), qsizetype(PhotoDirs[s].size())));
    }
    return job;
}

UploadRequestSettings ReadUploadRequestSettings(Settings& ini)
{
    UploadRequestSettings now;
    QString notice = ini.ReadPlain(QStringLiteral("COMMON"), QStringLiteral("NOTICE_PATH"), DefaultNoticeUrl());
    if (notice.endsWith(QLatin1Char('?')))
        notice.chop(1);
    now.noticeUrl = notice.isEmpty() ? DefaultNoticeUrl() : notice;
    const QString other = ini.ReadPlain(sk::OtherSite);
    if (other != QLatin1String("none") && other != QLatin1String("KtOffline.ini"))
        now.otherSite = other;

    // The proxy keys and the box setting in one read of the section.
    const QHash<QString, QString> connect = ini.ReadSectionPlain(QStringLiteral("CONNECT"));
    const auto value = [&connect](const SettingKey& k, const QString& missing) {
        return connect.value(QString::fromLatin1(k.key).toLower(), missing);
    };
    now.proxy = {value(sk::ProxyServer, QString()), value(sk::ProxyPort, QString()),
                 value(sk::ProxyUsername, QString()), value(sk::ProxyPassword, QString())};
    // A missing key reads as its own name, which is neither "ON" nor "OFF".
    const QString showProxy = value(sk::ShowParamProxy, QLatin1String(sk::ShowParamProxy.key));
    now.showProxyInfo = showProxy.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    if (!now.showProxyInfo && showProxy.compare(QLatin1String("OFF"), Qt::CaseInsensitive) != 0) {
        try {
            ini.WritePlain(sk::ShowParamProxy, QStringLiteral("off"));
        } catch (const IniWriteError& e) {
            // An unwritable settings file does not stop the upload.
            ReportSettingsWriteFailure(e);
        }
    }
    return now;
}

bool UploadErrorLogOn(const Settings& ini)
{
    return DiagnosticsLogOn(ini);
}

UploadSettingsReader::UploadSettingsReader(QString settingsFile)
    : m_file(std::move(settingsFile)), m_path(QFile::encodeName(m_file))
{
}

const UploadRequestSettings& UploadSettingsReader::request()
{
    refresh();
    return m_request;
}

bool UploadSettingsReader::errorLogOn()
{
    refresh();
    return m_errorLog;
}

namespace {

UploadSettingsReader::Stamp StampOf(const QByteArray& path)
{
    UploadSettingsReader::Stamp stamp;
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

qint64 NowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Whether a later change could still leave the same times: the times
// advance by a clock tick (a few milliseconds) where they are kept finer
// than a millisecond, by up to two seconds elsewhere.
bool ChangedRecently(const UploadSettingsReader::Stamp& stamp)
{
    const qint64 latest = qMax(stamp.modifiedNs, stamp.changedNs);
    const bool fine = stamp.modifiedNs % 1000000 != 0 || stamp.changedNs % 1000000 != 0;
    const qint64 grain = fine ? qint64(50) * 1000000 : qint64(2) * 1000000000;
    return NowNs() - latest < grain;
}

} // namespace

QString SettingsFileRefusalText(const QString& file, const QString& why)
{
    return QStringLiteral("The settings file %1 cannot be used: %2.").arg(QDir::toNativeSeparators(file), why);
}

void UploadSettingsReader::refresh()
{
    // The stamp and the bytes are taken before the settings are read from
    // the file: a change made meanwhile shows at the next refresh.
    const Stamp stamp = StampOf(m_path);
    if (m_read && !m_recent && stamp == m_stamp)
        return;
    m_stamp = stamp;
    m_recent = ChangedRecently(stamp);
    // Read as the settings are: never waited on, never more than a settings file holds.
    QByteArray bytes;
    QString why;
    if (ReadWholeRegularFile(m_file, IniFile::kMaxFileBytes, &bytes, &why) == WholeFileRead::Refused) {
        // Not read as empty: the caller is told, and the next read looks again.
        m_refusal = SettingsFileRefusalText(m_file, why);
        m_read = false;
        return;
    }
    m_refusal.clear();
    if (m_read && bytes == m_bytes)
        return;
    m_bytes = bytes;
    Settings ini(m_file);
    m_request = ReadUploadRequestSettings(ini);
    m_errorLog = UploadErrorLogOn(ini);
    m_read = true;
}

} // namespace kt
