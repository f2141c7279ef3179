#include "exchange/upload/UploadJob.h"

#include "core/activation/SectionModel.h"
#include "core/login/Login.h"
#include "core/net/ProxyParam.h"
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

    Settings ini = Settings::Program();
    QString notice = ini.ReadPlain(QStringLiteral("COMMON"), QStringLiteral("NOTICE_PATH"), DefaultNoticeUrl());
    if (notice.endsWith(QLatin1Char('?')))
        notice.chop(1);
    job.noticeUrl = notice.isEmpty() ? DefaultNoticeUrl() : notice;
    const QString other = ini.ReadPlain(QStringLiteral("Plus"), QStringLiteral("OtherSite"), QStringLiteral("KtOffline.ini"));
    if (other != QLatin1String("none") && other != QLatin1String("KtOffline.ini"))
        job.otherSite = other;
    job.onlyOnePhoto = ini.ReadPlain(QStringLiteral("COMMON"), QStringLiteral("USE_ONLY_ONE_PHOTO"), QStringLiteral("1")) ==
                       QLatin1String("1");
    const QString showProxy =
        ini.ReadPlainKeyDefault(QStringLiteral("CONNECT"), QStringLiteral("ShowParamProxy"), QStringLiteral("-1"));
    job.showProxyInfo = showProxy.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    if (!job.showProxyInfo && showProxy.compare(QLatin1String("OFF"), Qt::CaseInsensitive) != 0) {
        try {
            ini.WritePlain(QStringLiteral("CONNECT"), QStringLiteral("ShowParamProxy"), QStringLiteral("off"));
        } catch (...) {
            // An unwritable settings file does not stop the upload.
        }
    }
    job.writeLog = ini.ReadPlain(QStringLiteral("TRACE"), QStringLiteral("WRITE_LOG"), QStringLiteral("no")) ==
                   QLatin1String("yes");
    job.traceReplies = ini.ReadPlain(QStringLiteral("TRACE"), QStringLiteral("DA_GET"), QStringLiteral("off"))
                           .compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    TProxyParam proxy;
    job.proxy = {proxy.GetServer(), proxy.GetPort(), proxy.GetUsername(), proxy.GetPassword()};
    for (int s = 0; s < kSectionCount; ++s) {
        job.sectionTitles[s] = SectionTitle(s);
        job.photoFolders[s] = PhotoFolder(QString::fromLatin1(PhotoDirs[s].data(), qsizetype(PhotoDirs[s].size())));
    }
    return job;
}

} // namespace kt
