#include "exchange/upload/UploadJob.h"

#include "core/activation/SectionModel.h"
#include "core/login/Login.h"
#include "core/photos/PhotoFiles.h"
#include "core/settings/Settings.h"
#include "platform/ProgramPaths.h"
#include "sections/SectionRegistry.h"
#include "sections/SiteAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kt {

QString DefaultNoticeUrl()
{
    return QStringLiteral("http://") + SiteHost() + QStringLiteral("/kpoffline/base.php4");
}

QString SectionTitle(int section)
{
    int group = -1, sub = -1;
    SectionToVolum(section, group, sub);
    if (group < 0 || sub < 0)
        return QStringLiteral("The section is not defined");
    const RVolum& v = VolumGroups[group][sub];
    if (!v.SubCode.isEmpty())
        return QStringLiteral("Section \"") + v.GroupCaption + QLatin1Char('/') + v.SubCaption + QLatin1Char('"');
    return QStringLiteral("Section \"") + v.GroupCaption + QLatin1Char('"');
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
        } catch (...) {
            // An unwritable settings file does not stop the upload.
        }
    }
    return now;
}

bool UploadErrorLogOn(const Settings& ini)
{
    return ini.ReadPlain(sk::WriteLog) == QLatin1String("yes");
}

} // namespace kt
