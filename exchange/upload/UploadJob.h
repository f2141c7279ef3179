#pragma once
// Everything one upload needs, taken on the user-interface thread when it
// starts: the database file, the user, the settings, the section titles and
// photo folders. The upload thread reads nothing else of the program's
// state, so a setting changed meanwhile takes effect at the next upload.

#include "core/Section.h"
#include "core/db/Database.h"
#include "exchange/upload/UploadBody.h"
#include "exchange/upload/UploadPost.h"

#include <QString>

#include <array>

namespace kt {

struct UploadJob {
    QString dbPath;                 // the program's database file
    QString programFolder;          // where log.txt goes, trailing '/'
    QString traceFile;              // the reply log ("trace_get.ktt" in the current folder)
    UploadIdentity who;

    bool fullSync = false;          // send every ad of the user (or of a period), not only the unsent
    // With full synchronisation: a condition on the ads' dates followed by
    // " and " (or empty for all ads), built by the program from constant text,
    // its values in dateParams.
    QString dateFilter;
    SqlParams dateParams;

    QString noticeUrl;              // [COMMON] NOTICE_PATH, "?" cut, default gateway when empty
    QString otherSite;              // [Plus] OtherSite; empty when there is no second address
    bool onlyOnePhoto = true;       // [COMMON] USE_ONLY_ONE_PHOTO is exactly "1"
    bool showProxyInfo = false;     // [CONNECT] ShowParamProxy reads "ON" in any case
    bool writeLog = false;          // [TRACE] WRITE_LOG is exactly "yes"
    bool traceReplies = false;      // [TRACE] DA_GET reads "on" in any case
    UploadProxy proxy;
    long timeoutSeconds = 90;

    QString connectingText = QStringLiteral("Connecting to server...");
    qint64 preCountBytes = 0;       // the overall bar's maximum; 0: the worker counts ads instead

    std::array<QString, kSectionCount> sectionTitles;
    std::array<QString, kSectionCount> photoFolders;   // native, trailing '/'
};

// The site's upload gateway: "http://" + the site's host + "/kpoffline/base.php4".
QString DefaultNoticeUrl();

// The log heading of a section: Section "Group/Sub" (or Section "Group" for a
// group's own section), or "The section is not defined".
QString SectionTitle(int section);

// The program's file date as "dd.mm.yy".
QString ProgramDateText();

// A job for the logged-in user on the program's settings file; settings
// that must be written are written here ([CONNECT] ShowParamProxy is set to
// "off" unless it reads "ON" or "OFF").
UploadJob MakeUploadJob(const QString& dbPath, bool fullSync);

} // namespace kt
