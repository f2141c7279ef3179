/*
 * Builds the single motorcycle-parts editor used for both adding and editing: a field table, a
 * column map, remembered list indexes and a rule list, with custom handling for the type, year and
 * condition columns. Category and type form a dependent pair: the type list is filled by the SQL
 * in its field spec from the chosen category, only the type id is saved, and LoadCustom looks the
 * category up from that type before it selects both. Clearing and loading end by giving each list
 * in kLists its first item where it has no choice.
 */
#include "editors/forms/FrmPartsMoto.h"

#include "core/db/DataModule.h"
#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <QAbstractButton>
#include <QComboBox>

namespace kt {

TFrmPartsMoto* FrmPartsMoto = nullptr;

namespace {

// Section 13; the category takes the focus on activation, the form is cleared on every showing but
// keeps its video, and Enter and Esc are handled in the two fields named in formKeysIn, separated
// by "|".
EditorTraits PartsMotoTraits()
{
    EditorTraits t = SingleFormTraits(13, "FrmPartsMoto", "New ad \"Spare parts for motorcycles\"",
                                      "Edit ad \"Spare parts for motorcycles\"", "MotoPartsPC");
    t.focusOnActivate = "cbPartCat";
    t.clearEveryShow = true;
    t.keepVideoOnClear = true;
    t.formKeysIn = "fPHOTO_1|fPricein";
    return t;
}

// The lists other than the currency keep their own key handling.
const FieldSpec kFields[] = {
    // Left column.
    {.name = "cbPartCat", .kind = FieldKind::DictCombo, .caption = "Category spare part:",
     .items = dict::MotoPartsCategory, .typeAhead = TypeAhead::Native},
    {.name = "cbPartType", .kind = FieldKind::DependentCombo, .caption = "Type of spare part:", .items = "cbPartCat",
     .typeAhead = TypeAhead::Native,
     .sql = "SELECT id, name FROM s_typemotoparts WHERE id_s_typemotoparts_category = ? ORDER BY name"},
    {.name = "fPartName", .caption = "Strict name:", .maxLength = 255},
    {.name = "cbYear", .kind = FieldKind::YearCombo, .caption = "Year:", .typeAhead = TypeAhead::Native,
     .width = 80},
    {.name = "cb_posRL", .kind = FieldKind::DictCombo, .caption = "L/R:", .items = dict::PosRL,
     .typeAhead = TypeAhead::Native},
    {.name = "cb_posFR", .kind = FieldKind::DictCombo, .caption = "F/R:", .items = dict::PosFR,
     .typeAhead = TypeAhead::Native},
    {.name = "cb_posUD", .kind = FieldKind::DictCombo, .caption = "Up / Down", .items = dict::PosUL,
     .typeAhead = TypeAhead::Native},
    {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "New", .name2 = "cb_use_old",
     .text2 = "used", .clearable = true},
    // Right column.
    {.name = "cbFirm", .kind = FieldKind::DictCombo, .column = 1, .caption = "Motorcycle mark:",
     .items = dict::FirmsMoto, .typeAhead = TypeAhead::Native},
    {.name = "fMark", .column = 1, .caption = "Bike model:", .maxLength = 255},
    {.name = "cbType", .kind = FieldKind::DictCombo, .column = 1, .caption = "Type:", .items = dict::TypeMoto,
     .typeAhead = TypeAhead::Native},
    {.name = "fFrame", .column = 1, .caption = "Chassis:", .maxLength = 255},
    {.name = "fEngine", .column = 1, .caption = "Engine:", .maxLength = 255},
    {.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:", .items = dict::Town,
     .typeAhead = TypeAhead::Native},
    PriceField("fPricein", KeyFilter::Decimal),
    CurrencyField("fCurrType"),
    // Under both columns.
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data"),
};

// The category is loaded through the stored type. Every column is written
// as the form shows it, an empty text included.
constexpr ColumnSpec kColumns[] = {
    {"id_s_firms", "cbFirm", ColumnKind::DictId},
    {"mark", "fMark", ColumnKind::Text},
    {"id_s_typemoto", "cbType", ColumnKind::DictId},
    {"frame", "fFrame", ColumnKind::Text},
    {"engine", "fEngine", ColumnKind::Text},
    {"id_s_town", "CBTown", ColumnKind::DictId},
    {"pricein", "fPricein", ColumnKind::Text},
    {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
    {"id_s_typemotoparts", "cbPartType", ColumnKind::Custom},
    {"name", "fPartName", ColumnKind::Text},
    {"ayear", "cbYear", ColumnKind::Custom},
    {"id_s_pos_rl", "cb_posRL", ColumnKind::DictId},
    {"id_s_pos_fr", "cb_posFR", ColumnKind::DictId},
    {"id_s_pos_ul", "cb_posUD", ColumnKind::DictId},
    {"use_", "cb_use_old", ColumnKind::Custom},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"note", "fNOTE", ColumnKind::Text},
};

// The currency and bike type indexes are kept in the settings under these keys.
const RememberedIndex kRemembered[] = {
    {"fCurrType", sk::MtpCurr, 0},
    {"cbType", sk::MtpType, 0},
};

// Every list that SelectFirstWhereNone checks after clearing and after loading, the currency
// included.
const char* const kLists[] = {"cbPartCat", "cbPartType", "cbType", "cb_posRL", "cb_posFR", "cb_posUD",
                              "cbFirm", "CBTown", "fCurrType"};

} // namespace

TFrmPartsMoto::TFrmPartsMoto(QWidget* parent)
    : TAdEditor(PartsMotoTraits(), parent)
{
    // Building the controls here lets the column map, the rules and the custom handlers find them
    // by name later.
    BuildFields(kFields);
}

std::span<const ColumnSpec> TFrmPartsMoto::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmPartsMoto::Remembered() const
{
    return kRemembered;
}

void TFrmPartsMoto::BuildRules(TErrorBox& box)
{
    // The contact rules come first, so their controls take the focus before the part fields.
    ContactRules(box);
    // Category and type come right after the contacts; an empty one gives the "necessarily"
    // message at its label.
    Rules(box, "cbPartCat", "cbPartCat_lbl", 0, {{kNecessarily, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "cbPartType", "cbPartType_lbl", 0, {{kNecessarily, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "fPartName", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"cbYear", "cb_posRL", "cb_posFR", "cb_posUD"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    // Both condition boxes get the same kNull check in group 2, with the message text only on the
    // first box's rule and an empty text on the second.
    Rules(box, "cb_use_new", "cb_use_new_lbl", 2, {{QStringLiteral("specify one of variants"), kNull, true}});
    Rules(box, "cb_use_old", nullptr, 2, {{QString(), kNull, true}});
    // The presence rules are given 4 as their group.
    PresenceRules(box, 4);
    for (const char* list : {"cbFirm", "cbType"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    for (const char* field : {"fMark", "fFrame", "fEngine"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"CBTown", "fCurrType"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    // "zero" before "not_float": a price that is no number asks to be filled.
    Rules(box, "fPricein", "fPricein_lbl", 0,
          {{kNecessarily, kNull}, {kNecessarily, QStringLiteral("zero")}, {kIncorrect, kNotFloat}});
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

void TFrmPartsMoto::ClearExtra()
{
    // The first category with its first type; a list the settings left
    // without a choice takes its first item.
    QComboBox* categories = Combo(QStringLiteral("cbPartCat"));
    // Guarding with count avoids an out-of-range index on an empty list; the category must be set
    // before the type list is refilled from it.
    categories->setCurrentIndex(categories->count() > 0 ? 0 : -1);
    // Refills the types from the category just selected.
    LoadDependent(Combo(QStringLiteral("cbPartType")));
    // Runs last so the lists the settings left without a choice get their first item.
    SelectFirstWhereNone(*this, kLists);
}

QString TFrmPartsMoto::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("ayear"))
        return Combo(QStringLiteral("cbYear"))->currentText();
    // "1" when the used box is checked, otherwise "0", which is also what neither box checked
    // gives.
    if (name == QLatin1String("use_"))
        return Box(QStringLiteral("cb_use_old"))->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // The only other custom column in kColumns is id_s_typemotoparts, saved as the selected type's
    // id.
    return QString::number(ComboSelectedId(Combo(QStringLiteral("cbPartType"))));
}

void TFrmPartsMoto::LoadCustom(const ColumnSpec& column, const QString& value)
{
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("ayear")) {
        SelectStoredYear(Combo(QStringLiteral("cbYear")), value);
        return;
    }
    if (name == QLatin1String("use_")) {
        // "0" checks new and "1" checks used; any other value leaves both boxes unchecked.
        Box(QStringLiteral("cb_use_new"))->setChecked(value == QLatin1String("0"));
        Box(QStringLiteral("cb_use_old"))->setChecked(value == QLatin1String("1"));
        return;
    }
    // The type, and its category found from it; first items when gone.
    int typeId = 0;
    // A value that is not a number is treated as type 0.
    if (!ParseProgramInt(value, &typeId))
        typeId = 0;
    int categoryId = 0;
    try {
        // Finds the category of the stored type; an empty result, a non-numeric answer or a
        // database error all give 0.
        Query q(TDtModMain::Instance().DB1);
        q.open(QStringLiteral("SELECT id_s_typemotoparts_category FROM s_typemotoparts WHERE id = ?"), {typeId});
        if (q.isEmpty() || !ParseProgramInt(q.text(0, 0), &categoryId))
            categoryId = 0;
    } catch (const DbError&) {
        categoryId = 0;
    }
    // The category goes first because selecting it refills the type list; a type selected before
    // that would be lost.
    SelectById(Combo(QStringLiteral("cbPartCat")), categoryId, 0);   // refills the types
    SelectById(Combo(QStringLiteral("cbPartType")), typeId, 0);
}

// Called after a row is loaded, so ids missing from the lists fall back to the first item.
void TFrmPartsMoto::LoadExtra(const RowValues&)
{
    // An id no longer among the items (or no number): the first item.
    SelectFirstWhereNone(*this, kLists);
}

} // namespace kt
