#pragma once
// User rights: whether the logged-in user may do what a command does.
//
// A right is one row of users_point (ident, descr); a user holds it when
// his users_rule row for it has bit_read and bit_write both "y" (exactly,
// lower case). The user with the lowest id holds every right. Nothing is
// cached: every check reads the tables afresh, so a change made in user
// management counts at the next check.

#include <QString>

namespace kt {

class TDtModMain;

// The right identifiers the program asks for.
namespace right {
inline constexpr const char* AdvView = "adv_view";
inline constexpr const char* AdvAdd = "adv_add";
inline constexpr const char* AdvEdit = "adv_edit";
inline constexpr const char* AdvDel = "adv_del";
inline constexpr const char* AdvSendToTorvane = "adv_send_to_torvane";
inline constexpr const char* ProgTuning = "prog_tuning";
inline constexpr const char* ManagUsers = "manag_users";
inline constexpr const char* HistView = "hist_view";
inline constexpr const char* HandbookUpdate = "handbook_update";
} // namespace right

// What HasRight does when another program's lock keeps the tables of users
// and rights from being read: refuses the right (telling it with
// showMessage), or throws that DbError for the caller to tell (the start
// does, as it tells every lock it meets).
enum class LockOnRights { Refused, Thrown };

// True when the logged-in user (LoggedUserId) holds the right. Nobody
// logged in (an id that is not a number) holds nothing, silently. When the
// right is refused and showMessage is set, the user is told why (the
// right's description, or that the identifier is not in the table of
// rights); when the tables of users and rights cannot be read, the right
// is refused and the user is told that they cannot be read and why (the
// file in use by another program, or SQLite's words). The check stops at
// its first failed statement. Either way pending events are processed
// after a refusal.
bool HasRight(TDtModMain& dm, const QString& ident, bool showMessage, LockOnRights onLock = LockOnRights::Refused);
// The same on the program's data module.
bool HasRight(const QString& ident, bool showMessage);

} // namespace kt
