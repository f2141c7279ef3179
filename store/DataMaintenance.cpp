/*
 * Implements the live-ad check and the "Move data" command. MoveConstructorsToCars checks rights,
 * asks the user, runs the hook set through SetBeforeMove, then calls RunConstructorMove, reloads
 * the sections and shows one closing message. When the move throws, MoveFailureNote tries each
 * known cause in turn: a failed write, a PhotoError, the record table unable to hold ids, or a
 * SQLite constraint. A constraint or trigger is traced to its table by searching the definitions
 * in sqlite_schema. Ads left listed are named from constrbase by firm, mark and year, with the
 * reason WhyLeft gives.
 */
#include "store/DataMaintenance.h"

#include "core/db/DataModule.h"
#include "core/db/DatabaseWritable.h"
#include "core/login/Login.h"
#include "core/login/Rights.h"
#include "core/photos/PhotoFiles.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "store/ConstructorMove.h"
#include "store/Lookups.h"
#include "store/MoveColumns.h"
#include "store/MoveRecords.h"
#include "store/ProcessHook.h"
#include "store/StoreSql.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <vector>

namespace kt {

namespace {

// A case-insensitive match against BaseTables. CountLiveAds puts the table name into the SQL text,
// where it cannot be bound, so only these names get that far.
bool IsAdTable(const QString& table)
{
    for (std::string_view t : BaseTables)
        if (table.compare(ToQString(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Each message is marked with QT_TRANSLATE_NOOP in the context "KtOffline" so that it can be
// collected for translation. It is translated only where Tr is called on it.
const char* const kMoveQuestion = QT_TRANSLATE_NOOP(
    "KtOffline", "All your ads of the section \"Constructors\" will be moved into the section \"Cars\". Continue?");
// MoveConstructorsToCars fills %1, %2 and %3 with WrittenName for the engine type, the drive kind
// and the car type, in that order.
const char* const kMoveDone = QT_TRANSLATE_NOOP(
    "KtOffline",
    "Data from section \"Constructors\" has been successfully translated in section \"Cars\". That in section "
    "\"Constructors\" the engine type is not described, the kind of a drive and car type are by default put "
    "following values: engine type: %1, a drive kind: %2, car type: %3");
// A fixed value the move wrote whose directory holds no entry for it.
const char* const kNoEntry = QT_TRANSLATE_NOOP("KtOffline", "none (the directory has no entry № %1)");
const char* const kMoveFailed = QT_TRANSLATE_NOOP("KtOffline", "The data of the section \"Constructors\" is not moved");
const char* const kLeftListed = QT_TRANSLATE_NOOP("KtOffline", "These ads stay listed in the section \"Constructors\":");
const char* const kBothChanged =
    QT_TRANSLATE_NOOP("KtOffline", "changed in both sections (%1); the car ad keeps its values");
const char* const kCopyDeleted = QT_TRANSLATE_NOOP("KtOffline", "its car copy was deleted");
// %1 here and in kOthersCar and kSharedCar is LeftListedAd::car.
const char* const kCopyMissing =
    QT_TRANSLATE_NOOP("KtOffline", "its record of the move names the car ad № %1, which is not in the database");
const char* const kCopyNotKnown = QT_TRANSLATE_NOOP(
    "KtOffline", "an earlier version copied it with other ads of the same hash, and which car ad is its copy "
                 "cannot be told, so what changed in it is not carried onto a car ad: where one of your car ads is "
                 "its copy, change that car ad in the section \"Cars\"; it is named again only when it changes again: "
                 "left unchanged, it is moved at the next move like any other ad, leaving the section "
                 "\"Constructors\" as they do, with nothing of it carried");
const char* const kNoIdLeft =
    QT_TRANSLATE_NOOP("KtOffline", "no id is left for a new car ad, so it is not copied; it is not moved");
const char* const kOthersCar = QT_TRANSLATE_NOOP(
    "KtOffline", "its record of the move names the car ad № %1, which belongs to another program ID; "
                 "nothing is written to it");
const char* const kSharedCar = QT_TRANSLATE_NOOP(
    "KtOffline", "its record of the move names the car ad № %1, which the record of another ad names too; "
                 "nothing is written to it");
const char* const kTwoRecords =
    QT_TRANSLATE_NOOP("KtOffline", "its record of the move cannot be read (it has more than one); it is not moved");
const char* const kCarUnreadable = QT_TRANSLATE_NOOP(
    "KtOffline", "its record of the move cannot be read (its car ad is not a number); it is not moved");
const char* const kBaseMissing = QT_TRANSLATE_NOOP(
    "KtOffline", "its record of the move holds no base (the ad's values as last written onto its car copy); "
                 "it is not moved");
const char* const kBaseUnreadable = QT_TRANSLATE_NOOP(
    "KtOffline", "its record of the move cannot be read (what it holds of the ad is not a JSON object); it is not moved");
// %1 is the count beyond kNamedAtMost. With 23 ads left, 20 are named and this reads "and 3 more".
const char* const kMoreLeft = QT_TRANSLATE_NOOP("KtOffline", "and %1 more");
// After a photo's copy that failed: what the move did and did not do.
const char* const kPhotoNotCopied = QT_TRANSLATE_NOOP(
    "KtOffline", "Nothing was moved: no ad was copied into the section \"Cars\", changed there or marked in the section "
                 "\"Constructors\", and no photo copy was left. Once the photo can be copied, move again.");

// Why a move failed, when the record table or a constraint is the cause.
const char* const kRecordIdsNotHeld = QT_TRANSLATE_NOOP(
    "KtOffline", "The table constr_moved, where the program records the ads it has moved, cannot hold the ids of the "
                 "new car ads: its column car_id keeps them as real numbers, which cannot hold ids this large exactly "
                 "(a record would name another car ad).");
// %1 is the "fails" phrase built in ConstraintCause. RefusalOf always follows this text with
// kRecordTableRemedy.
const char* const kRecordRefused = QT_TRANSLATE_NOOP(
    "KtOffline", "The table constr_moved, where the program records the ads it has moved, refuses the move's records: "
                 "%1.");
const char* const kRecordTableRemedy = QT_TRANSLATE_NOOP(
    "KtOffline", "That table is not as this program makes it (constr_id integer primary key, car_id integer not "
                 "null, base text not null): give it that structure again with a database tool, keeping its rows, "
                 "and move the data again.");
const char* const kTableRefused =
    QT_TRANSLATE_NOOP("KtOffline", "The table %1 refuses what the move writes into it: %2.");
const char* const kRowRefused = QT_TRANSLATE_NOOP("KtOffline", "The database refuses what the move writes: %1.");
// %1 is SQLite's kind word (CHECK, NOT NULL, UNIQUE and the like). %2 is the quoted constraint
// name or expression.
const char* const kConstraintFails = QT_TRANSLATE_NOOP("KtOffline", "its %1 constraint \"%2\" fails");
const char* const kColumnConstraintFails = QT_TRANSLATE_NOOP("KtOffline", "its %1 constraint on %2 fails");
const char* const kTriggerSays = QT_TRANSLATE_NOOP("KtOffline", "its trigger \"%1\" says \"%2\"");
const char* const kATriggerSays = QT_TRANSLATE_NOOP("KtOffline", "a trigger says \"%1\"");

// RefusalOf compares table names with this case-insensitively, to tell the record table's refusal
// apart and add its remedy.
const QLatin1String kRecordTable("constr_moved");

// The table of the file whose definition holds text, when exactly one does.
QString TableHolding(Database& db, const QString& text)
{
    // instr finds the text anywhere in a table's definition. With limit 2, a count of 2 means the
    // text is ambiguous and gives "", and no further matches are scanned for. Any error also gives
    // "", so explaining a failure never throws.
    try {
        Query q(db);
        q.open(QStringLiteral("select name from sqlite_schema where type = 'table' and instr(sql, ?) > 0 limit 2"),
               {text});
        return q.recordCount() == 1 ? q.text(0, 0) : QString();
    } catch (const std::exception&) {
        return QString();
    }
}

// The refusal of what the move writes by the table named (none: unknown),
// in the words given of what fails.
QString RefusalOf(const QString& table, const QString& fails)
{
    // An empty table means the refusing table is unknown. The message then names no table.
    if (table.compare(kRecordTable, Qt::CaseInsensitive) == 0)
        return Tr(kRecordRefused).arg(fails) + QLatin1Char(' ') + Tr(kRecordTableRemedy);
    return table.isEmpty() ? Tr(kRowRefused).arg(fails) : Tr(kTableRefused).arg(QuotedWords(table), fails);
}

// The trigger whose definition raises these words as it writes them (a
// string literal), with its table, when exactly one does.
struct RaisingTrigger {
    QString name;
    QString table;
};
// The words are turned into an SQL string literal by doubling their single quotes, so it's becomes
// 'it''s'. That is the form in which a trigger's definition would write them, so instr can find
// the trigger. Like TableHolding, it takes only a single match and swallows errors.
RaisingTrigger TriggerRaising(Database& db, const QString& words)
{
    const QString literal = QLatin1Char('\'') + QString(words).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    try {
        Query q(db);
        q.open(QStringLiteral("select name, tbl_name from sqlite_schema where type = 'trigger' and instr(sql, ?) > 0 "
                              "limit 2"),
               {literal});
        return q.recordCount() == 1 ? RaisingTrigger{q.text(0, 0), q.text(0, 1)} : RaisingTrigger{};
    } catch (const std::exception&) {
        return {};
    }
}

// A constraint failure in SQLite's words ("CHECK constraint failed: name",
// "NOT NULL constraint failed: table.column", "UNIQUE constraint failed:
// table.a, table.b"), or a trigger's refusal in its own words, told as the
// table that refuses and the constraint or trigger that fails, what it
// quotes bounded (a constraint without a name is quoted as its expression,
// which may run to kilobytes); "" for any other failure.
QString ConstraintCause(Database& db, const DbError& error)
{
    // The low byte of an extended result code is the primary code. SQLITE_CONSTRAINT_TRIGGER and
    // the other constraint codes all pass this test, while every other failure gives "".
    if ((error.code() & 0xff) != SQLITE_CONSTRAINT)
        return QString();
    QString table;
    QString fails;
    // A trigger's refusal carries the trigger's own message rather than the "... constraint
    // failed:" form. The trigger is therefore found by that message. When no single trigger
    // matches, only the words are quoted.
    if (error.code() == SQLITE_CONSTRAINT_TRIGGER) {
        const RaisingTrigger trigger = TriggerRaising(db, error.message());
        table = trigger.table;
        fails = trigger.name.isEmpty() ? Tr(kATriggerSays).arg(QuotedWords(error.message()))
                                       : Tr(kTriggerSays).arg(QuotedWords(trigger.name), QuotedWords(error.message()));
        return RefusalOf(table, fails);
    }
    // Group 1 is the upper-case kind, which may hold spaces as in "NOT NULL". Group 2 is the rest.
    // DotMatchesEverythingOption lets a CHECK expression that spans lines still match.
    static const QRegularExpression words(QStringLiteral("^([A-Z][A-Z ]*) constraint failed: (.+)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = words.match(error.message());
    if (!m.hasMatch())
        return QString();
    const QString kind = m.captured(1);
    const QString what = m.captured(2);
    // For CHECK, the rest is a name or an expression, not table.column. The table is therefore
    // looked up by where that text appears in a definition.
    if (kind == QLatin1String("CHECK")) {
        // The constraint's name, or its expression as the definition writes it.
        table = TableHolding(db, what);
        fails = Tr(kConstraintFails).arg(kind, QuotedWords(what));
    } else {
        // Other kinds list table.column items separated by ", ". For example, "UNIQUE constraint
        // failed: cars.a, cars.b" gives the table "cars" and the columns "a, b". The table comes
        // from the first item only. An item with no dot, or one that starts with a dot, means the
        // message has an unexpected form, and nothing is said.
        QStringList columns;
        for (const QString& item : what.split(QStringLiteral(", "))) {
            const qsizetype dot = item.indexOf(QLatin1Char('.'));
            if (dot <= 0)
                return QString();
            if (table.isEmpty())
                table = item.left(dot);
            columns << item.mid(dot + 1);
        }
        fails = Tr(kColumnConstraintFails).arg(kind, QuotedWords(columns.join(QStringLiteral(", "))));
    }
    return RefusalOf(table, fails);
}

// What the message of a failed move adds: the file in use, read-only or
// lacking a table, as every failed write says it; a photo that cannot be
// copied whole (which photo and why) and that nothing was moved; the
// record table that cannot hold the new ids; a constraint that refuses a
// row. A paragraph of its own, or "".
QString MoveFailureNote(Database& db, const std::exception& e)
{
    // A failed write's note, such as the file in use or read-only, comes before any more specific
    // cause.
    if (const QString note = WriteFailureNote(e, db.path()); !note.isEmpty())
        return note;
    if (const auto* photo = dynamic_cast<const PhotoError*>(&e))
        return QStringLiteral("\n\n") + photo->message() + QLatin1Char(' ') + Tr(kPhotoNotCopied);
    const auto* error = dynamic_cast<const DbError*>(&e);
    if (!error)
        return QString();
    QString cause;
    // The move throws a DbError with exactly this message when the record table cannot hold the
    // new ids, so an exact text comparison identifies it.
    if (error->message() == QLatin1String(kRecordIdsNotHeldError))
        cause = Tr(kRecordIdsNotHeld) + QLatin1Char(' ') + Tr(kRecordTableRemedy);
    else
        cause = ConstraintCause(db, *error);
    // An unknown cause adds nothing, and the dialog then shows only kMoveFailed.
    return cause.isEmpty() ? QString() : QStringLiteral("\n\n") + cause;
}

// Gives one translated sentence per reason. For BothChanged, the untranslated value names in
// conflicts are translated one by one and joined with ", ". The final return covers a value
// outside the listed enumerators.
QString WhyLeft(const LeftListedAd& ad)
{
    switch (ad.reason) {
    case LeftReason::BothChanged: {
        QStringList names;
        for (const QString& caption : ad.conflicts)
            names << Tr(caption.toLatin1().constData());
        return Tr(kBothChanged).arg(names.join(QStringLiteral(", ")));
    }
    case LeftReason::CopyDeleted:
        return Tr(kCopyDeleted);
    case LeftReason::CopyMissing:
        return Tr(kCopyMissing).arg(ad.car);
    case LeftReason::CopyNotKnown:
        return Tr(kCopyNotKnown);
    case LeftReason::OthersCar:
        return Tr(kOthersCar).arg(ad.car);
    case LeftReason::SharedCar:
        return Tr(kSharedCar).arg(ad.car);
    case LeftReason::TwoRecords:
        return Tr(kTwoRecords);
    case LeftReason::CarUnreadable:
        return Tr(kCarUnreadable);
    case LeftReason::BaseMissing:
        return Tr(kBaseMissing);
    case LeftReason::BaseUnreadable:
        return Tr(kBaseUnreadable);
    case LeftReason::NoIdLeft:
        return Tr(kNoIdLeft);
    }
    return QString();
}

// At most this many ads are named one by one.
constexpr int kNamedAtMost = 20;

// The closing message's lines for the ads left listed: each by its number,
// its mark, model and year, and why.
QStringList LeftListedLines(Database& db, const std::vector<LeftListedAd>& left)
{
    QStringList lines;
    // left arrives in id order, so the lowest 20 ids are the ones named one by one.
    for (size_t i = 0; i < left.size() && i < size_t(kNamedAtMost); ++i) {
        const LeftListedAd& ad = left[i];
        QString name;
        try {
            Query q(db);
            // Left joins keep the row even when the firm or mark is missing. nullif turns a zero
            // year into null, so that a year of 0 is not put into the name.
            q.open(QStringLiteral("select sf.name, sm.name, nullif(bs.ayear, 0) from constrbase bs "
                                  "left join s_firms sf on sf.id = bs.l_s_firms "
                                  "left join s_marks sm on sm.id = bs.l_s_marks where bs.id = ?"),
                   {ad.id});
            // If the ad's row is gone, or the query throws, name stays empty and the line shows
            // only the number, as in "№ 12: its car copy was deleted".
            if (!q.isEmpty()) {
                QStringList parts;
                for (int c = 0; c < 3; ++c)
                    if (const QString part = DecodeCharRefs(q.text(0, c)).trimmed(); !part.isEmpty())
                        parts << part;
                name = parts.join(QLatin1Char(' '));
            }
        } catch (const std::exception&) {
            // Named by its number alone.
        }
        const QString why = WhyLeft(ad);
        lines << (name.isEmpty() ? QStringLiteral("№ %1: %2").arg(ad.id).arg(why)
                                 : QStringLiteral("№ %1 (%2): %3").arg(ad.id).arg(name, why));
    }
    // The count of those not named is added only when there are more than kNamedAtMost.
    if (left.size() > size_t(kNamedAtMost))
        lines << Tr(kMoreLeft).arg(left.size() - size_t(kNamedAtMost));
    return lines;
}

// The name the car lists show for the fixed value the move writes into a
// car column, in quotes, as its directory holds it now.
QString WrittenName(Database& db, const char* carColumn, const char* directory)
{
    // MoveFixedValue gives the id the move writes into that car column, and its directory is asked
    // for the name. Both an empty name and "-1" fall back to kNoEntry with the id itself.
    const QString id = MoveFixedValue(carColumn);
    const QString name =
        GetFieldById(db, id, QString::fromLatin1(directory), QStringLiteral("name")).trimmed();
    if (name.isEmpty() || name == QLatin1String("-1"))
        return Tr(kNoEntry).arg(id);
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// Answers only whether a row exists, so "exists" stops at the first match instead of counting.
// Both a table outside BaseTables and any exception give -1. The third parameter is not read.
int CountLiveAds(Database& db, const QString& table, const QString& /*reserved*/)
{
    if (!IsAdTable(table))
        return -1;
    try {
        const QString found = db.scalar(
            QStringLiteral("select exists (select 1 from %1 where local_param <> 'del' and id_user = ?)")
                .arg(QuoteIdent(table)),
            {GetProgramId()});
        return found == QLatin1String("1") ? 1 : 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// Runs the same check against the main data module's DB1.
int CountLiveAds(const QString& table, const QString& reserved)
{
    return CountLiveAds(TDtModMain::Instance().DB1, table, reserved);
}

namespace {
using MoveHook = ProcessHook<struct BeforeMoveTag, BeforeMove>;
} // namespace

// Returns whatever hook was set before, so a caller can put it back.
BeforeMove SetBeforeMove(BeforeMove before)
{
    return MoveHook::Set(std::move(before));
}

// The order matters: both rights AdvAdd and AdvDel are checked, then the user's yes, then the
// hook, then the move. Each refusal returns false before anything is written.
bool MoveConstructorsToCars(AdStore& store)
{
    TDtModMain& dm = store.dataModule();
    if (!HasRight(dm, QString::fromLatin1(right::AdvAdd), true) || !HasRight(dm, QString::fromLatin1(right::AdvDel), true))
        return false;
    if (SkinMessageDlg(Tr(kMoveQuestion), MsgDlgType::Confirmation, mbYesNo)
        != mrYes)
        return false;

    Database& db = dm.DB1;
    // The hook runs only when one is set. An exception from it is treated like a false return,
    // with what() as the reason shown.
    if (const BeforeMove& before = MoveHook::Get()) {
        QString tell;
        bool ready = false;
        try {
            ready = before(db, &tell);
        } catch (const std::exception& e) {
            tell = QString::fromUtf8(e.what());
        }
        if (!ready) {
            SkinMessageDlg(Tr(kMoveFailed) + QStringLiteral("\n\n") + tell, MsgDlgType::Error, mbOK);
            return false;
        }
        // A true return with text set shows that text as a warning, and the move then goes on.
        if (!tell.isEmpty())
            SkinMessageDlg(tell, MsgDlgType::Warning, mbOK);
    }
    ConstructorMoveResult result;
    try {
        // The lambda checks AdvEdit with false. RunConstructorMove calls it once before the first
        // carry, and throws MoveEditRefused on a no, with nothing written.
        result = RunConstructorMove(db, GetProgramId(),
                                    [&] { return HasRight(dm, QString::fromLatin1(right::AdvEdit), false); });
    } catch (const MoveEditRefused&) {
        // The same check is repeated with true only to show the refusal; its result is not needed.
        HasRight(dm, QString::fromLatin1(right::AdvEdit), true);   // shows the refusal
        return false;
    } catch (const std::exception& e) {
        SkinMessageDlg(Tr(kMoveFailed) + MoveFailureNote(db, e), MsgDlgType::Error, mbOK);
        return false;
    }
    // The sections are reloaded before the closing message, so the lists already show the move
    // while it is read. Without a host, nothing is reloaded.
    if (store.host())
        store.host()->reloadSections();
    QStringList closing;
    // The note on the fixed values is shown only when something was copied or carried. A move that
    // only marks ads shows either the left list or no message at all, and still returns true.
    if (result.copied + result.carried > 0)
        closing << Tr(kMoveDone).arg(WrittenName(db, "enginetype", "s_name_engine"),
                                     WrittenName(db, "l_autobase_driving_gear", "s_driving_gear"),
                                     WrittenName(db, "l_s_type", "s_typeauto"));
    if (!result.left.empty())
        closing << Tr(kLeftListed) + QLatin1Char('\n') + LeftListedLines(db, result.left).join(QLatin1Char('\n'));
    // The message is a warning when any ad stays listed, and otherwise information.
    if (!closing.isEmpty())
        SkinMessageDlg(closing.join(QStringLiteral("\n\n")),
                       result.left.empty() ? MsgDlgType::Information : MsgDlgType::Warning, mbOK);
    return true;
}

bool MoveConstructorsToCars()
{
    return MoveConstructorsToCars(AdStore::Program());
}

} // namespace kt
