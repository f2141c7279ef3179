#pragma once
// The options of a car-audio ad: each sound type has its own list of
// options (table s_sound_options); an ad keeps the ones chosen for it as
// rows of basesound_options keyed by the ad's hash. The option objects are
// shared between the picker's list and the editor's chosen list (a chosen
// option taken back from the picker is the same object).

#include <QString>

#include <memory>
#include <vector>

namespace kt {

class Database;

struct TSoundOption {
    int Id = 0;          // s_sound_options.id (0 when not a number)
    QString Name;        // decoded
    bool Checked = false;
    int SoundType = 0;   // s_sound_options.id_s_sound_type (0 when not a number)
};
using SoundOptionList = std::vector<std::shared_ptr<TSoundOption>>;

// The options of a sound type, in the order of the table, none checked.
// Throws DbError when the table cannot be read.
SoundOptionList ReadTypeOptions(Database& db, int soundType);
// The options stored for an ad (all checked); a row whose option no longer
// exists gives an option with Id 0, type 0 and no name.
SoundOptionList ReadAdOptions(Database& db, const QString& hash);

// Checks each listed option that was chosen: a chosen option of the same
// type whose name equals its name with letter case ignored.
void MarkChosen(SoundOptionList& listed, const SoundOptionList& chosen);
// The names of the checked options of the type, in list order, joined by " / ".
QString JoinChosenNames(const SoundOptionList& list, int soundType);
// Removes the options of other types; the rest keep their order.
void DropOtherTypes(SoundOptionList& list, int soundType);

// Whether a text is an ad's hash as its option rows are keyed by: 32
// hexadecimal digits.
bool IsAdHash(const QString& hash);
// Whether any of the chosen options of the type would give an option row.
bool HasOptionRows(const SoundOptionList& chosen, int soundType);

// Replaces an ad's option rows by those of the chosen options of the type
// (the ad's hash, 32 hexadecimal digits). Inside the caller's transaction;
// throws DbError on a failed write or a hash that names no ad.
void WriteAdOptions(Database& db, const QString& hash, SoundOptionList chosen, int soundType);

} // namespace kt
