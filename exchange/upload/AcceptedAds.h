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
// hold on it is waited for kAcceptedLockWaitMs at most. These files are
// named after the file the database path resolves to (platform/
// DatabaseFileNames.h), so that every path to one database meets the same
// ones, and read only as regular files: a named pipe or a device under
// one of their names is never waited on (the records file's name taken so
// counts as a records file that cannot be read, a leftover's is left alone). The mark in the
// ad's row follows; once it is written the record goes. Records left over
// (a stop, a crash, a failed mark) are written into the rows at the
// program's start and before an upload sends anything.
//
// A record names the ad that was sent (its section and id as sent, whatever
// other section shares its table or its type name, its program ID and its
// hash) and the row's state as sent (local_param, local_value, saled,
// datein), read from the row itself as the ad goes. A row whose state
// differs since was changed (an edit, a sale or its undoing, a delete, a
// restored version, a move of the constructors, one or several): the mark
// leaves it as RowState.h says, so that the change goes to the site with all
// it would send after an immediate mark. A value not known (records of the
// earlier format keep no hash and no state but datein) counts as a change.
// A row that holds another ad (another hash than the one the ad was sent
// with) is never written: its record is moved to "<database>-accepted-aside"
// and told once (each record kept there once, the file within the records'
// bound). Nor is a site number written over another one that the row
// got since the ad was sent (another copy of the program sent it again by
// another path to the file): the record is moved aside and told, with both
// numbers, for the site may hold the ad twice.
//
// A record names the database file it was written for (its device and
// inode, platform/DatabaseFileNames.h). The records beside the database are
// its own but those naming another database file still in its folder; and
// before the kept records are written into their rows (apply), those naming
// this file kept beside another name in its folder (the file was renamed,
// or moved with them) are taken into its own, when no database file has
// that name now and this file's row holds their ad. The program never
// chooses between two files of the folder that may be copies of one
// database (a backup made by a rename and a copy back): while one holds the
// ad of a number kept for the other without it, it says so and sends that
// ad not, until one of them has left the folder. Records of the earlier
// formats name no file: they hold for the file whose name they are beside.
//
// An acceptance that can be neither kept nor marked (a full disk) stays with
// the running program (HeldAcceptances) and is written, kept or marked,
// before anything else is sent.
//
// The file is outside input: a record whose site number a reply could not
// carry, a file larger than kAcceptedFileMaxBytes, or one that holds what
// this program did not write is refused, with the ads it names and what the
// user can do.

#include "platform/DatabaseFileNames.h"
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
    std::optional<QVariant> numberSent;   // the row's site number (ID_TRV) as sent
    std::optional<FileIdentity> file;     // the database file it was kept for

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
// The acceptance of the ad sent (its section, id, owner, hash and state as
// sent), when the reply is one the row update can take and names that very
// ad: its section's type code, its id and its owner. A reply that names
// another ad tells nothing of the one sent.
std::optional<AcceptedAd> AcceptanceOfSent(const ServerReply& reply, const AcceptedAd& sent);

// "ad №12 (Cars) as number 700008" / "... without a site number".
QString AcceptedAdWords(const AcceptedAd& ad);

// What a user is told of a site's number left kept beside the database: the
// records file named, and that it goes with the database file when that is
// moved or copied.
QString KeptBesideWords(const QString& databasePath);

enum class MarkOutcome {
    Marked,    // the row took the mark
    Gone,      // no row of that id and owner
    OtherAd,   // the row holds another ad: nothing written
    OtherNumber,   // the row got another site number since the ad was sent: nothing written
    Failed,    // the update failed
};
struct MarkResult {
    MarkOutcome outcome = MarkOutcome::Gone;
    bool changedSince = false;   // Marked: the row was changed since it was sent
    bool lockFailure = false;    // Failed: a lock made it fail
    QString error;               // Failed: SQLite's words, or for a lock the file named as in use
    QString rowNumber;           // OtherNumber: the number the row holds
};

// Writes the mark of an acceptance into its row: ID_TRV := the site's
// number (when it gave one) and the row state ResolveAcceptedState gives
// for the state as sent and the state now; never over another site number
// the row got since the ad was sent (one the row did not hold as sent, or,
// not known how it was sent, any other). The row is read, then written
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
    QString asidePath() const;
    // The lock two copies take while one reads and changes the records.
    QString lockPath() const;

    // The records of this database file kept (those of another file in its
    // folder left out); an empty list when there is no file. False (error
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
    // record that names no row is forgotten too, found for all records by
    // one read of each table; one whose row holds another ad, or another
    // site number got since, is moved aside.
    // The marks are written in one transaction, which stops at the first
    // failure (the marks before it are kept): false, with error naming the
    // ad and its site number and saying why.
    //
    // Records of this file kept beside another name of its folder are
    // taken first, but only when no other database file has that name and
    // this file's row holds the ad they name. A record that names another
    // file of the folder (beside this name), or one of this file kept beside
    // the name of another database file, while this file's row holds its ad
    // without its number, names two files that may be copies of one
    // database: which one goes on cannot be told, so the ad is held here
    // (copies, told). A record for a database file no longer in the folder
    // whose ad this file does not hold is left where it is, and told.
    // The aside file keeps each record once, within kAcceptedFileMaxBytes.
    struct Applied {
        QList<AcceptedAd> marked;   // the rows that took their mark
        QList<AcceptedAd> aside;    // moved aside: their rows hold other ads or numbers
        QString asideText;          // what to tell of those ("" when none)
        QList<AcceptedAd> copies;   // ads of this file a number kept for another copy names: not to be sent
        QList<AcceptedAd> left;     // records for a database no longer in the folder, left where they are
        QString otherFilesText;     // what to tell of those two ("" when none)
    };
    bool apply(Database& db, QString* error, Applied* applied = nullptr);

    // Takes the files of records a run left beside the database: written to
    // a file of their own, but not renamed into place (the program ended in
    // between). They are looked for under the records' lock, so that a file
    // another copy is writing is never taken. One that is whole (read as the
    // records file is, and ending where a record ends) adds its records to
    // the file's; one that is not is removed, and told (told names the file
    // and the ads it names that the records do not hold). No such file is
    // left, but while the records file cannot be read (the records then
    // cannot take them). False, with error, when the lock cannot be had or
    // the records cannot be read or written; told is "" when nothing is to
    // be told.
    // Those of the other names in its folder are taken into their records
    // files too (the database renamed since: apply finds its records there).
    bool takeLeftovers(QString* told, QString* error);

private:
    bool takeLeftoversOf(const QString& records, QStringList* tell, QString* error);
    // Moves the records of ads (of this file) kept in the records file
    // other into this file's.
    bool takeFrom(const QString& other, const QList<AcceptedAd>& ads, QString* error);

    FileSystemLock::Options lockOptions(bool heedStop) const;

    QString m_databasePath;
    QString m_path;
    std::function<bool()> m_stop;
    std::function<void()> m_waiting;
};

// The acceptances of this run that could be neither kept beside their
// database nor marked in their rows (a full disk), held in memory until one
// of the two is written. Any thread may call these.
class HeldAcceptances {
public:
    static void hold(const QString& databasePath, const AcceptedAd& ad);
    static QList<AcceptedAd> of(const QString& databasePath);
    // Writes those held for the database: each kept beside it, or else
    // marked in its row by mark (when given); those written are no longer
    // held. False, with why naming each one left and saying that nothing is
    // sent until it is written, while one is left.
    using Mark = std::function<MarkResult(const AcceptedAd&)>;
    static bool write(const QString& databasePath, const Mark& mark, QString* why);
};

// At the program's end: writes the acceptances this run holds for the
// database (kept beside it, or else marked in their rows on db). "" when
// none is left; else what the user is told: the ads that go to the site
// again as new with a later upload, and what to check there first.
QString WriteHeldAcceptancesAtEnd(Database& db);

// What the program writes before work that must find the site's
// acceptances in their rows ("Move data", which gives ads new hashes and
// marks them deleted): the acceptances held by this run, then the records
// kept beside the database. False, with tell saying why, when one cannot be
// written or the records cannot be read; tell names records moved aside too.
bool WriteAcceptancesFirst(Database& db, QString* tell);
// The same, waiting called with what the user is told while another copy's
// hold on the records' lock is waited for.
bool WriteAcceptancesFirstTelling(Database& db, QString* tell, const std::function<void(const QString&)>& waiting);

} // namespace kt
