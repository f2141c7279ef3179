#pragma once
// The ad row state: the columns every ad table carries besides its own data
// (local_param, local_value, saled, hash, id_user, l_ktuser, datein, id_trv)
// and which operation sets which value. The table below is the one
// definition; the store, the change log, the upload and the move of
// constructors follow it.
//
//   local_param  the change the next upload sends: "add" never sent,
//                "update", "update_photo", "update_p" (an older version
//                restored), "del"
//   local_value  "0" waiting to be sent; "1" sent without a site number (or
//                deleted before it was ever sent: never to be sent); "2" sent
//                and numbered by the site
//   saled        "1" sold, "0" not sold
//
// Rows of one operation are tried in order; the first whose condition holds
// on the ad's current state applies.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace kt {

namespace rowstate {
inline constexpr const char* Add = "add";
inline constexpr const char* Update = "update";
inline constexpr const char* UpdatePhoto = "update_photo";
inline constexpr const char* UpdateRestored = "update_p";
inline constexpr const char* Del = "del";
inline constexpr const char* Waiting = "0";
inline constexpr const char* SentNoNumber = "1";
inline constexpr const char* SentNumbered = "2";
} // namespace rowstate

enum class AdOperation : unsigned char {
    New,                  // an editor, then AddAd
    Edit,                 // an editor, then UpdateAd
    Sold,                 // MarkAdSold
    Unsold,               // MarkAdUnsold
    Delete,               // the delete command
    Restore,              // a history version written back
    UploadWithNumber,     // the site accepted the ad and returned its number
    UploadWithoutNumber,  // the site accepted the ad without a number
    MoveConstructor,      // a constructor ad copied into the cars
};

// When a row of the table applies, judged on the ad's state before the change.
enum class StateCondition : unsigned char {
    Always,
    SentBefore,        // local_value is not "0"
    UnsentChanged,     // local_value "0" and local_param not "add"
    NewAd,             // local_param "add"
    Unsent,            // local_value "0"
    SentOrChanged,     // local_value not "0", or local_param not "add"
    NeverSent,         // local_value "0" and local_param "add"
};

// What a row does to a column that is not a plain text.
enum class Stamp : unsigned char {
    Keep,          // unchanged
    Now,           // datein: the time of the change
    LoggedUser,    // l_ktuser: the logged-in user's users.id
    NewHash,       // hash: a new GUID
    ProgramId,     // id_user: the logged-in user's program ID
    FromSource,    // taken from the version restored, or the row copied
};

struct RowStateRule {
    AdOperation operation;
    StateCondition condition;
    const char* saled;           // nullptr: unchanged
    const char* localParam;      // nullptr: unchanged
    const char* localValue;      // nullptr: unchanged
    bool photoParam;             // "update_photo" instead when the photo list changed
    Stamp datein;
    Stamp editor;                // l_ktuser
    Stamp hash;
    Stamp owner;                 // id_user
};

// clang-format off
inline constexpr std::array<RowStateRule, 14> kRowStateRules{{
    // operation                     condition                        saled localParam  localValue photo  datein            editor              hash             owner
    {AdOperation::New,               StateCondition::Always,          "0",  "add",      "0",       false, Stamp::Now,       Stamp::LoggedUser,  Stamp::NewHash,  Stamp::ProgramId},
    {AdOperation::Edit,              StateCondition::SentBefore,      nullptr, "update", "0",      true,  Stamp::Now,       Stamp::LoggedUser,  Stamp::Keep,     Stamp::Keep},
    {AdOperation::Edit,              StateCondition::UnsentChanged,   nullptr, nullptr, nullptr,   true,  Stamp::Now,       Stamp::LoggedUser,  Stamp::Keep,     Stamp::Keep},
    {AdOperation::Edit,              StateCondition::NewAd,           nullptr, nullptr, nullptr,   false, Stamp::Now,       Stamp::LoggedUser,  Stamp::Keep,     Stamp::Keep},
    {AdOperation::Sold,              StateCondition::SentBefore,      "1",  "update",   "0",       false, Stamp::Now,       Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::Sold,              StateCondition::Unsent,          "1",  nullptr,    "0",       false, Stamp::Now,       Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::Unsold,            StateCondition::SentBefore,      "0",  "update",   "0",       false, Stamp::Keep,      Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::Unsold,            StateCondition::Unsent,          "0",  nullptr,    "0",       false, Stamp::Keep,      Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::Delete,            StateCondition::SentOrChanged,   nullptr, "del",   "0",       false, Stamp::Now,       Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::Delete,            StateCondition::NeverSent,       nullptr, "del",   "1",       false, Stamp::Now,       Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::Restore,           StateCondition::Always,          nullptr, "update_p", "0",    false, Stamp::FromSource, Stamp::FromSource, Stamp::FromSource, Stamp::ProgramId},
    {AdOperation::UploadWithNumber,  StateCondition::Always,          nullptr, nullptr, "2",       false, Stamp::Keep,      Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::UploadWithoutNumber, StateCondition::Always,        nullptr, nullptr, "1",       false, Stamp::Keep,      Stamp::Keep,        Stamp::Keep,     Stamp::Keep},
    {AdOperation::MoveConstructor,   StateCondition::Always,          nullptr, "add",   "0",       false, Stamp::FromSource, Stamp::FromSource, Stamp::FromSource, Stamp::FromSource},
}};
// clang-format on

bool ConditionHolds(StateCondition condition, const QString& localParam, const QString& localValue);

// The rule of the table that applies to an ad in this state; nullptr when
// none does (an operation always has a row that applies).
const RowStateRule* FindRowStateRule(AdOperation operation, const QString& localParam, const QString& localValue);

// The values an operation writes, resolved for one ad.
struct RowStateChange {
    std::optional<QString> saled;
    std::optional<QString> localParam;
    std::optional<QString> localValue;
    bool stampDate = false;      // datein := now
    bool stampEditor = false;    // l_ktuser := LoggedUserId
};
RowStateChange ResolveRowState(AdOperation operation, const QString& localParam, const QString& localValue,
                               bool photosChanged = false);

// --- An acceptance of the site met by a later change ---------------------

// The state columns of an ad row that its operations set. In a state as an
// upload sent it, a value not known (a record that did not keep it) is
// std::nullopt, and counts as changed.
struct AdRowState {
    std::optional<QVariant> localParam;
    std::optional<QVariant> localValue;
    std::optional<QVariant> saled;
    std::optional<QVariant> datein;

    bool operator==(const AdRowState&) const = default;
};

// Whether two stored values are one: both NULL, two equal numbers, or two
// equal texts (SQLite's IS, a number's storage class aside).
bool SameStoredValue(const QVariant& a, const QVariant& b);

// The row state in which the site's acceptance of an ad leaves its row,
// given the state the ad was sent in and the state its row holds now.
//
// Unchanged since it was sent (or holding that very mark already): the
// upload's row of the table above (sent, with or without the site's number).
//
// Changed since (any write of the row, the program's own included, one
// change or several; a value of the state as sent not known counts as a
// change): the row goes to the site again with everything the change would
// send after an immediate mark; where the row cannot tell which change came,
// with more. No operation is inferred; the row's own state says:
//   - waiting to be sent as "update", "update_photo", "update_p" or "del":
//     kept, it already says what to send;
//   - deleted ("del") but not waiting (a never-sent ad deleted, never to be
//     sent): "del", waiting, for the site holds the ad now;
//   - anything else (still "add", as if never sent, or marked sent
//     meanwhile): the update that sends all the ad holds, its photos
//     with it: "update_p" where its datein went back to an earlier time
//     (only a restored version does that), else "update_photo"; waiting.
struct AcceptedRowState {
    QString localParam;
    QString localValue;
    bool changedSince = false;
};
AcceptedRowState ResolveAcceptedState(const AdRowState& sent, const AdRowState& now, bool numbered);

// --- The time of a change and the ad's identity --------------------------

// The clock behind datein and dateres. Tests fix it; an empty function
// restores the system clock. Returns the previous one.
using StoreClock = std::function<QDateTime()>;
StoreClock SetStoreClock(StoreClock clock);
QDateTime StoreNow();

// A local date and time as the decimal text of the day count since
// 30 December 1899, the time of day as the fraction, "," as the decimal
// separator, at most 15 significant digits ("45292,5" is 1 January 2024, noon).
QString DayCountText(const QDateTime& time);
// The time of a change now: DayCountText(StoreNow()).
QString DateinNow();

// A new ad's hash: the 32 upper-case hexadecimal digits of a new GUID.
QString NewAdHash();

} // namespace kt
