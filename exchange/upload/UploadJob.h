#pragma once
// Everything one upload needs, taken on the user-interface thread when it
// starts: the database file, the user, the settings that hold for the whole
// upload, the section titles and photo folders. The addresses (the gateway,
// the second address, the proxy) and the proxy box setting are not part of
// it: each request reads them from the settings file just before it is
// made, after the site links request that opens the upload has stored the
// site's current addresses.

#include "core/Section.h"
#include "core/db/Database.h"
#include "exchange/upload/UploadBody.h"
#include "exchange/upload/UploadPost.h"

#include <QString>

#include <array>

namespace kt {

class Settings;

struct UploadJob {
    QString dbPath;                 // the program's database file
    QString programFolder;          // where log.txt goes, trailing '/'
    QString settingsFile;           // the program's settings file, read before each request
    QString traceFile;              // the reply log ("trace_get.ktt" in the current folder)
    UploadIdentity who;

    bool fullSync = false;          // send every ad of the user (or of a period), not only the unsent
    // With full synchronisation: a condition on the ads' dates followed by
    // " and " (or empty for all ads), built by the program from constant text,
    // its values in dateParams.
    QString dateFilter;
    SqlParams dateParams;

    bool onlyOnePhoto = true;       // [COMMON] USE_ONLY_ONE_PHOTO is exactly "1"
    bool traceReplies = false;      // [TRACE] DA_GET reads "on" in any case
    long timeoutSeconds = 90;
    // How long the upload waits for another connection's write lock: before
    // it starts (the database must take its marks) and at each row update.
    // The program's one wait for a lock, as at every other save.
    int busyWaitMs = BusyTimeoutMs();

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
// The same where the section model may not be loaded yet (an ad named at
// the program's start): the model of the program's own rows names it then.
QString AdSectionTitle(int section);

// The program's file date as "dd.mm.yy".
QString ProgramDateText();

// A job for the logged-in user on the program's settings file. It only
// reads: the pre-count makes one too.
UploadJob MakeUploadJob(const QString& dbPath, bool fullSync);

// What one request of an upload reads from the settings file just before
// it is made.
struct UploadRequestSettings {
    QString noticeUrl;              // [COMMON] NOTICE_PATH, "?" cut, default gateway when empty
    QString otherSite;              // [Plus] OtherSite; empty when there is no second address
    bool showProxyInfo = false;     // [CONNECT] ShowParamProxy reads "ON" in any case
    UploadProxy proxy;              // [CONNECT] ProxyServer, ProxyPort, ProxyUsername, ProxyPassword
};

// Reads them; [CONNECT] ShowParamProxy is written "off" when it reads
// neither "ON" nor "OFF" (a settings file that cannot be written is no
// reason to stop).
UploadRequestSettings ReadUploadRequestSettings(Settings& settings);

// [TRACE] WRITE_LOG is exactly "yes": the upload's errors go to log.txt.
bool UploadErrorLogOn(const Settings& settings);

// What an upload reads from the settings file before each ad and each
// request (the request settings and WRITE_LOG), read again only when the
// file has changed since the last read, so that every change is seen by the
// next request, whoever made it (the site links reply at the start of the
// upload moving the gateway, the user, another program).
//
// A change shows in the file's identity, size or times. A file changed so
// recently that a second change could still carry the same times has its
// bytes compared with those last read: within 50 ms when its times are
// finer than a millisecond, within two seconds when they are coarser (some
// file systems keep whole or even seconds).
//
// A settings file the door refuses (no regular file, larger than any
// settings file) is not read: refusal() then says so, and the settings
// read before stay as they were.
class UploadSettingsReader {
public:
    explicit UploadSettingsReader(QString settingsFile);

    const UploadRequestSettings& request();
    bool errorLogOn();
    // Why the file was refused at the last read (SettingsFileRefusalText);
    // "" when it was read.
    const QString& refusal() const { return m_refusal; }

    // The file's identity, size and times, as stat() gives them.
    struct Stamp {
        quint64 device = 0, inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0, changedNs = 0;   // since the epoch
        bool operator==(const Stamp&) const = default;
    };

private:
    void refresh();

    QString m_file;
    QByteArray m_path;    // encoded for the file system
    bool m_read = false;
    Stamp m_stamp;        // the file when last read
    bool m_recent = true; // it had changed within the time grain then
    QByteArray m_bytes;   // its bytes then
    UploadRequestSettings m_request;
    bool m_errorLog = false;
    QString m_refusal;
};

// "The settings file <file> cannot be used: <why>."
QString SettingsFileRefusalText(const QString& file, const QString& why);


} // namespace kt
