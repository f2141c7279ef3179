/*
 * Reads the option lists of a sound type and the options stored for an ad, marks which listed
 * options were chosen, and writes an ad's choices back. Both readers build shared TSoundOption
 * objects from the query's text, with ids parsed by Number. MarkChosen sets Checked on the listed
 * objects themselves, so every holder of the same object sees the same state. WriteAdOptions first
 * deletes every row of the hash, then inserts one row for each option that GivesRow accepts, so
 * the stored rows match the chosen options of one type.
 */
#include "editors/forms/SoundOptions.h"

#include "core/db/Database.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/ErrorBox.h"

#include <QRegularExpression>

#include <algorithm>

namespace kt {
namespace {

// Any text that ParseProgramInt refuses becomes 0; this is how an unmatched LEFT JOIN row ends up
// with Id and type 0.
int Number(const QString& text)
{
    int n = 0;
    return ParseProgramInt(text, &n) ? n : 0;
}

} // namespace

SoundOptionList ReadTypeOptions(Database& db, int soundType)
{
    Query q(db);
    q.open(QStringLiteral("SELECT id, name, id_s_sound_type FROM s_sound_options WHERE id_s_sound_type = ? ORDER BY id"),
           {soundType});
    SoundOptionList list;
    for (int r = 0; r < q.recordCount(); ++r)
        list.push_back(std::make_shared<TSoundOption>(
            TSoundOption{Number(q.text(r, 0)), DecodeCharRefs(q.text(r, 1)), false, Number(q.text(r, 2))}));
    return list;
}

SoundOptionList ReadAdOptions(Database& db, const QString& hash)
{
    Query q(db);
    q.open(QStringLiteral("SELECT ss.name, ss.id_s_sound_type, ss.id FROM basesound_options bs "
                          "LEFT JOIN s_sound_options ss ON ss.id = bs.id_s_sound_options "
                          "WHERE bs.hash_basesound = ? ORDER BY bs.id"),
           {hash});
    SoundOptionList list;
    for (int r = 0; r < q.recordCount(); ++r)
        list.push_back(std::make_shared<TSoundOption>(
            TSoundOption{Number(q.text(r, 2)), DecodeCharRefs(q.text(r, 0)), true, Number(q.text(r, 1))}));
    return list;
}

void MarkChosen(SoundOptionList& listed, const SoundOptionList& chosen)
{
    // Each listed option is compared with each chosen one. A match only ever sets Checked and
    // never clears it, so an option that is already checked stays checked.
    for (const auto& option : listed)
        for (const auto& c : chosen)
            if (c->SoundType == option->SoundType && c->Name.toLower() == option->Name.toLower())
                option->Checked = true;
}

QString JoinChosenNames(const SoundOptionList& list, int soundType)
{
    QStringList names;
    for (const auto& option : list)
        if (option->Checked && option->SoundType == soundType)
            names << option->Name;
    return names.join(QStringLiteral(" / "));
}

void DropOtherTypes(SoundOptionList& list, int soundType)
{
    list.erase(std::remove_if(list.begin(), list.end(), [soundType](const auto& o) { return o->SoundType != soundType; }),
               list.end());
}

bool IsAdHash(const QString& hash)
{
    // The pattern is anchored and compiled once. An empty text, or one of 31 or 33 digits, never
    // matches.
    static const QRegularExpression kHash(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return kHash.match(hash).hasMatch();
}

namespace {

bool GivesRow(const TSoundOption& option, int soundType)
{
    // An unchecked option gives no row, and neither does one with Id 0, such as a stored row whose
    // option no longer exists.
    return option.Checked && option.Id > 0 && option.SoundType == soundType;
}

} // namespace

bool HasOptionRows(const SoundOptionList& chosen, int soundType)
{
    return std::any_of(chosen.begin(), chosen.end(), [soundType](const auto& o) { return GivesRow(*o, soundType); });
}

void WriteAdOptions(Database& db, const QString& hash, SoundOptionList chosen, int soundType)
{
    // A hash that names no ad would claim the rows of others ("" of every
    // ad restored without one): refused.
    if (!IsAdHash(hash))
        throw DbError(QStringLiteral("The ad has no hash for its options"), 1);
    // The delete comes first so that options unchecked since the last save lose their rows.
    db.exec(QStringLiteral("DELETE FROM basesound_options WHERE hash_basesound = ?"), {hash});
    // `chosen` is taken by value, so dropping the other types leaves the caller's list unchanged.
    DropOtherTypes(chosen, soundType);
    for (const auto& option : chosen)
        if (GivesRow(*option, soundType))
            db.exec(QStringLiteral("INSERT INTO basesound_options (hash_basesound, id_s_sound_options) VALUES (?, ?)"),
                    {hash, option->Id});
}

} // namespace kt
