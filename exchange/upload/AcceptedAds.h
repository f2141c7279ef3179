#pragma once
// The ads the site has accepted, kept until their rows say so.
//
// Once the site has accepted an ad, the number it gave is what keeps the ad
// from being posted as new again. Another program may hold the database
// file when the reply comes (a read keeps a commit out in rollback-journal
// mode), the user may stop the upload while it waits for the file, and the
// program may end before it has written the mark. So each acceptance is
// first written to a small file beside the database ("<database>-accepted"),
// which no lock of SQLite's keeps out: written whole to a new file of a
// name of its own, synced, and renamed over the old one (the folder synced
// too), so that a crash leaves either the old records or the new ones. Two
// copies of the program on one database take turns through a lock on
// "<database>-accepted.lock" while they change it, whichever system users
// they run as: the lock file is made with the database file's group and
// permission bits, and taken without a right to write it; another copy's
// hold on it is waited for kAcceptedLockWaitMs at most. The mark in the
// ad's row follows; once it is written the record goes. Records left over
// (a stop, a crash, a failed mark) are written into the rows at the
// program's start and before an upload sends anything.
//
// A record names its ad (section, id, program ID and the ad's hash) and the
// row's state as it was sent (local_param, local_value, saled, datein). A
// row whose state differs since was changed (an edit, a sale or its undoing,
// a delete, a restored version, a move of the constructors): the mark leaves
// it as that change would have left it made after the mark (RowState.h), so
// that the change goes to the site as the change of a sent ad. A row that
// holds another ad (another hash: a database replaced under the same name)
// is never written: its record is moved to "<database>-accepted-aside" and
// told once. Records of the earlier format (without hash and state) are read
// with those values unknown: a row is then taken as unchanged but for its
// datein, when the record kept it.
//
// The file is outside input: a record whose site number a reply could not
// carry, a file larger than kAcceptedFileMaxBytes, or one that holds what
// this program did not write is refused, with the ads it names and what the
// user can do.

#include "platform/FileSystemLock.h"
#include "store/RowState.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace kt {

class Database;
struct ServerReply;

// The largest records file read: far more records than uploads leave (one
// per stopped or failed upload, taken by the next start).
inline constexpr qint64 kAcceptedFileMaxBytes = 1 << 20;
// The longest wait for another copy's hold on the records' lock (which it
// holds only while it reads and writes this small file).
inline constexpr int kAcceptedLockWaitMs = 5000;

// One acceptance: the row the reply names, what the site gave, and the ad
// and its row state as sent (std::nullopt where not known).
struct AcceptedAd {
    int section = -1;
    qint64 id = 0;
    QString user;         // the program ID the row must carry
    QString siteNumber;   // "" when the site gave none
    std::optional<QVariant> hash;
    AdRowState sent;

    bool operator==(const AcceptedAd&) const = default;
    // The same acceptance: the same row, owner and site number.
    bool sameAcceptance(const AcceptedAd& other) const
    {
        return section == other.section && id == other.id && user == other.user && siteNumber == other.siteNumber;
    }
};

// The acceptance a reply tells, when it is one the row update can take: not
// a refusal, no malformed site number, a user, a section and a numeric id.
std::optional<AcceptedAd> AcceptedAdOf(const ServerReply& reply);

// "ad №12 (Cars) as number 700008" / "... without a site number".
QString AcceptedAdWords(const AcceptedAd& ad);

enum class MarkOutcome {
    Marked,    // the row took the mark
    Gone,      // no row of that id and owner
    OtherAd,   // the row holds another ad: nothing written
    Failed,    // the update failed
};
struct MarkResult {
    MarkOutcome outcome = MarkOutcome::Gone;
    bool changedSince = false;   // Marked: the row was changed since it was sent
    bool lockFailure = false;    // Failed: a lock made it fail
    QString error;               // Failed: SQLite's words, or for a lock the file named as in use
};

// Writes the mark of an acceptance into its row: ID_TRV := the site's
// number (when it gave one) and the row state ResolveAcceptedState gives
// for the state as sent and the state now. The row is read, then written
// only while it still holds the state read. Every value is bound; the table
// comes from the section table only.
MarkResult MarkAcceptedAd(Database& db, const AcceptedAd& ad);

class AcceptedAdsFile {
public:
    explicit AcceptedAdsFile(const QString& databasePath);

    // How a change of the records waits for another copy's hold on their
    // lock: waiting is called once it has to wait, and stop ends the wait,
    // but for a keep's (add), which comes before a stop is heeded.
    void setLockWait(std::function<bool()> stop, std::function<void()> waiting);

    QString path() const { return m_path; }
    // Where records whose rows hold another ad are moved.
    QString asidePath() const { return m_path + QStringLiteral("-aside"); }

    // The records kept; an empty list when there is no file. False (error
    // saying why, the file named, the ads it names and what the user can
    // do) when the file is there but cannot be read or is damaged.
    bool read(QList<AcceptedAd>* ads, QString* error) const;
    // Adds one record, or takes one away (every record of the same
    // acceptance); the file goes when no record is left.
    bool add(const AcceptedAd& ad, QString* error);
    bool remove(const AcceptedAd& ad, QString* error);
    // Whether a record can be kept now: the lock taken, a file of its own
    // written, synced and removed beside the database. False with error
    // naming the file and saying why.
    bool canKeep(QString* error);

    // Writes every record kept into its row, then forgets those written. A
    // record whose row is gone is forgotten too; one whose row holds another
    // ad is moved aside. Stops at the first failure: false, with error
    // naming the ad and its site number and saying why.
    struct Applied {
        QList<AcceptedAd> marked;   // the rows that took their mark
        QList<AcceptedAd> aside;    // moved aside: their rows hold other ads
        QString asideText;          // what to tell of those ("" when none)
    };
    bool apply(Database& db, QString* error, Applied* applied = nullptr);

private:
    FileSystemLock::Options lockOptions(bool heedStop) const;

    QString m_databasePath;
    QString m_path;
    std::function<bool()> m_stop;
    std::function<void()> m_waiting;
};

} // namespace kt
