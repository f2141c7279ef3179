#pragma once
// The ads the site has accepted, kept until their rows say so.
//
// Once the site has accepted an ad, the number it gave is what keeps the ad
// from being posted as new again. Another program may hold the database
// file when the reply comes (a read keeps a commit out in rollback-journal
// mode), the user may stop the upload while it waits for the file, and the
// program may end before it has written the mark. So each acceptance is
// first written to a small file beside the database ("<database>-accepted"),
// which no lock of SQLite's keeps out: written whole to a new file, synced,
// and renamed over the old one (the folder synced too), so that a crash
// leaves either the old records or the new ones. The mark in the ad's row
// follows; once it is written the record goes. Records left over (a stop, a
// crash, a failed mark) are written into the rows at the program's start and
// before an upload sends anything.

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace kt {

class Database;
struct ServerReply;

// One acceptance: the row the reply names and what the site gave.
struct AcceptedAd {
    int section = -1;
    qint64 id = 0;
    QString user;         // the program ID the row must carry
    QString siteNumber;   // "" when the site gave none
    // The row's datein as it was sent, when known: a row changed since
    // (edited, sold, deleted) is marked as such a change of a sent ad would
    // have left it, so that the change goes to the site too.
    bool stampKnown = false;
    QVariant sentStamp;   // a null value for NULL

    bool operator==(const AcceptedAd&) const = default;
};

// The acceptance a reply tells, when it is one the row update can take: not
// a refusal, no malformed site number, a user, a section and a numeric id.
std::optional<AcceptedAd> AcceptedAdOf(const ServerReply& reply);

// Writes the mark of an acceptance into its row: with a site number ID_TRV :=
// number and local_value := 2, without one local_value := 1; in a row changed
// since it was sent, local_value := 0 and an unsent ad's "add" becomes
// "update_photo" (the site has it; its photos may have changed), as the
// change would have left a sent ad. Every value is bound; the table comes
// from the section table only. Returns the number of rows changed (0 when
// the row is gone or is another user's), or -1 when the update failed
// (error, when given, receives SQLite's words, or for a lock the file named
// as in use by another program); lockFailure, when given, says whether a
// lock made it fail.
int MarkAcceptedAd(Database& db, const AcceptedAd& ad, QString* error = nullptr, bool* lockFailure = nullptr);

class AcceptedAdsFile {
public:
    explicit AcceptedAdsFile(const QString& databasePath);

    QString path() const { return m_path; }

    // The records kept; an empty list when there is no file. False (error
    // saying why, the file named) when the file is there but cannot be read
    // or holds what this program did not write.
    bool read(QList<AcceptedAd>* ads, QString* error) const;
    // Adds one record, or takes one away (every record equal to it); the
    // file goes when no record is left.
    bool add(const AcceptedAd& ad, QString* error);
    bool remove(const AcceptedAd& ad, QString* error);

    // Writes every record kept into its row, then forgets those written. A
    // record whose row is gone is forgotten too. Stops at the first failure:
    // false, with error naming the ad and its site number and saying why.
    // Marked, when given, receives the records whose rows took their mark.
    bool apply(Database& db, QString* error, QList<AcceptedAd>* marked = nullptr);

private:
    bool write(const QList<AcceptedAd>& ads, QString* error);

    QString m_path;
};

} // namespace kt
