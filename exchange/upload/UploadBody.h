#pragma once
// The request body of one ad: key-and-value pairs joined by "&", in the
// order the site reads them:
//
//   DATA_TRANS_START=1 &USER= &NAME= &LNAME= &LANG=EN &VERSION=KO 3.1 [dd.mm.yy]
//   the section's upload field map (see sections/UploadMaps.h)
//   the photos (&FOTO= or &FOTO[]= with base64 text)
//   &DATA_TRANS_END=1
//
// Nothing is URL-encoded: the site reads the values as they stand. The text
// goes out in windows-1251; a character the code page lacks is sent as a
// decimal character reference "&#N;", and so is an "&" that begins "&#"
// and a digit ("&#38;"), so that a text that reads like a reference reaches
// the site as its characters (AppendSiteText).

#include "exchange/upload/PhotoEncoding.h"
#include "sections/UploadMaps.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kt {

// Who sends, and which program: the fixed head of every body.
struct UploadIdentity {
    QString programId;      // GetProgramId()
    QString name;           // LoggedName
    QString lname;          // LoggedLName
    QString programDate;    // the program file's date, "dd.mm.yy"
};

inline constexpr const char* kUploadLang = "EN";
inline constexpr const char* kUploadVersion = "KO 3.1";

struct UploadBodyOptions {
    bool fullSync = false;       // the upload runs with full synchronisation
    bool onlyOnePhoto = true;    // [COMMON] USE_ONLY_ONE_PHOTO is exactly "1"
    QString photoFolder;         // the section's photo folder, native, trailing '/'
    // Only the size is wanted: a photo sent as its file stands (a JPEG no
    // wider than the upload width) is counted from the file's size, neither
    // read nor encoded (UploadBody::notComposed).
    bool sizeOnly = false;
    // Scales the photos, keeping pixel memory from one ad to the next; when
    // none is given, the ad's photos are scaled with one of their own.
    PhotoScaler* scaler = nullptr;
};

// What the composition tells as it goes; every member may be empty.
struct UploadBodyHooks {
    std::function<void(const QString& step)> trace;       // the ad's step trace
    std::function<void(qint64 max)> photoStart;           // the photo bar's maximum, once the list is known
    std::function<void(qint64 bytes)> photoBytes;         // base64 blocks read (after a photo's first)
    // Before each photo is read and again before it is written: false
    // leaves the remaining photos out.
    std::function<bool()> beforePhoto;
};

struct UploadBody {
    QByteArray bytes;
    // One line per part that could not be written (an unreadable column, a
    // failed options read, a photo error); the body goes on after each.
    QStringList errors;
    int photosSent = 0;
    // One line per photo that does not go as the ad's picture should, naming
    // the file and the cause: one that cannot be scaled (ScalePhoto's
    // notScaled), which goes as it stands; one cut short, which goes so; a
    // file that is no JPEG picture, which does not go. errors holds it too.
    QStringList photosNotScaled;
    // With sizeOnly: the bytes of the photo texts counted but not composed.
    qint64 notComposed = 0;
    qint64 size() const { return bytes.size() + notComposed; }
};

// A reader of the current row of an open query (the section's selection)
// that finds its columns through an index built once, not by a search per
// field; it refers to the query, which must outlive it. Columns are matched
// without regard to case, the first of equal names winning. A reader (and
// its copies) serves one thread at a time: it remembers the names asked.
UploadRowReader IndexedRowOf(const Query& query);

// "DATA_TRANS_START=1&USER=..&NAME=..&LNAME=..&LANG=EN&VERSION=KO 3.1 [date]", wire-encoded.
QByteArray UploadBodyHead(const UploadIdentity& who);

// The photo bar's maximum for a total of a scaled photo bytes.
qint64 PhotoProgressMaximum(qint64 scaledBytes);

// The whole body of the ad in row (a row of the section's edit query).
UploadBody ComposeUploadBody(int section, const UploadRowReader& row, const SoundOptionsReader& soundOptions,
                             const UploadIdentity& who, const UploadBodyOptions& options,
                             const UploadBodyHooks& hooks = {});

} // namespace kt
