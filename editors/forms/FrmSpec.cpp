/*
 * Sets up the machinery editors. TFrmNewSpec and TFrmEditSpec share one field layout, one column
 * map and one rule set, and differ only in the mode they pass to TFrmSpec. The mode picks the form
 * names and titles through PairFormTraits. In BuildRules it also picks the order of the checks,
 * and whether an empty typed-in model is reported as not filled or as incorrect.
 */
#include "editors/forms/FrmSpec.h"

#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

namespace kt {

TFrmNewSpec* FrmNewSpec = nullptr;
TFrmEditSpec* FrmEditSpec = nullptr;

namespace {

// Section 1 uses a pair of forms. Three tabs are named, and focus goes to the make list on
// activation.
EditorTraits SpecTraits(EditorMode mode)
{
    EditorTraits t = PairFormTraits(1, mode, "FrmNewSpec", "FrmEditSpec", "New ad \"Machinery\"",
                                    "Edit ad \"Machinery\"", "SpecPC");
    t.tabs = {"NoticeTs", "AdditionalTS", "PrivateTs"};
    t.focusOnActivate = "CBFirms";
    return t;
}

// The weight, the four right-column measures and the price all use this filter.
constexpr KeyFilter kOneComma = KeyFilter::DecimalOneComma;

// The make and the typed-in model share the caption "Model:" on one row.
constexpr FieldSpec kFields[] = {
    // Left column.
    {.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "CBFirms", .kind = FieldKind::DictCombo, .caption = "Model:", .label = "bsSkinStdLabel3",
     .items = dict::FirmsPower, .lead = DictLead::AbsentId, .typeAhead = TypeAhead::Latin, .defaultIndex = 1,
     .defaultId = 1, .width = 112},
    {.name = "CBMarks", .filter = KeyFilter::FreeText, .maxLength = 255, .width = kRestOfRow, .sameRow = true},
    {.name = "CBType", .kind = FieldKind::DictCombo, .caption = "Type:", .items = dict::TypePower,
     .typeAhead = TypeAhead::Russian},
    {.name = "fAYEAR", .kind = FieldKind::YearCombo, .caption = "Year:", .typeAhead = TypeAhead::Latin, .width = 80},
    {.name = "fVOLUME", .caption = "Displacement, cc:", .filter = KeyFilter::WholeNumber, .maxLength = 255,
     .width = 100},
    {.name = "fWEIGHT", .caption = "Weight, t", .filter = kOneComma, .maxLength = 255, .width = 100},
    {.name = "fMOTORES", .caption = "Operating time, h:", .filter = KeyFilter::WholeNumber, .maxLength = 255,
     .width = 100},
    {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new", .name2 = "cb_use_use",
     .text2 = "used"},
    // Right column.
    {.name = "fLIFTALT", .column = 1, .caption = "Boom lengh, m:", .filter = kOneComma, .maxLength = 255,
     .width = 100},
    {.name = "fLIFTWEIGHT", .column = 1, .caption = "Boom loading, t:", .filter = kOneComma, .maxLength = 255,
     .width = 100},
    {.name = "fTONNAGE", .column = 1, .caption = "Truck loading, t:", .filter = kOneComma, .maxLength = 255,
     .width = 100},
    {.name = "fUSEFULCAPACITY", .column = 1, .caption = "Cargo volume, m3:", .filter = kOneComma, .maxLength = 255,
     .width = 100},
    {.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:", .items = dict::Town,
     .typeAhead = TypeAhead::Russian},
    PriceField("fPRICEIN", kOneComma),
    CurrencyField("fTypeCurr"),
    // Under both columns.
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data:"),
};

// The New form leaves an empty displacement out; the Edit form stores it as "0".
constexpr ColumnSpec kColumns[] = {
    {"l_s_firms", "CBFirms", ColumnKind::DictId},
    {"ayear", "fAYEAR", ColumnKind::ComboText},
    {"origcode", "fORIGCODE", ColumnKind::Text},
    {"mark", "CBMarks", ColumnKind::Text, When::NotEmpty, When::Always},
    {"l_s_type", "CBType", ColumnKind::DictId},
    {"l_s_town", "CBTown", ColumnKind::DictId},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"id_s_typecurrency", "fTypeCurr", ColumnKind::DictIdByName, When::Always, When::Always, "s_typecurrency"},
    {"volume", "fVOLUME", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"motores", "fMOTORES", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"weight", "fWEIGHT", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"liftalt", "fLIFTALT", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"liftweight", "fLIFTWEIGHT", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"tonnage", "fTONNAGE", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"usefulcapacity", "fUSEFULCAPACITY", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"price", "fPRICEIN", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
};

// The type and currency indices are remembered, with 0 as the fallback index.
const RememberedIndex kRemembered[] = {
    {"CBType", sk::TypeS, 0},
    {"fTypeCurr", sk::SCurr, 0},
};

// These four right-column measures share the float check in BuildRules.
const char* const kBoomFields[] = {"fLIFTALT", "fLIFTWEIGHT", "fTONNAGE", "fUSEFULCAPACITY"};

} // namespace

TFrmSpec::TFrmSpec(EditorMode mode, QWidget* parent)
    : TAdEditor(SpecTraits(mode), parent)
{
    // Both forms build the same fields, and the mode only affects traits, columns and rules.
    BuildFields(kFields);
}

TFrmNewSpec::TFrmNewSpec(QWidget* parent)
    : TFrmSpec(EditorMode::New, parent)
{
}

TFrmEditSpec::TFrmEditSpec(QWidget* parent)
    : TFrmSpec(EditorMode::Edit, parent)
{
}

std::span<const ColumnSpec> TFrmSpec::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmSpec::Remembered() const
{
    return kRemembered;
}

// The order of the rules is the order in which a failing control takes the
// focus. The weight is checked in both forms: a weight that is not a
// number would otherwise be stored as it stands.
void TFrmSpec::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    // The list and number groups are lambdas so that the two modes can place the same checks at
    // different points in the focus order.
    auto lists = [&] {
        Rules(box, "CBFirms", nullptr, 0, {{kNotFilled, kNull}});
        // The typed-in model is checked against kNull and tied to bsSkinStdLabel3, the "Model:"
        // caption it shares with the make. A new ad reports it as not filled, and an edit reports
        // it as incorrect.
        Rules(box, "CBMarks", "bsSkinStdLabel3", 0, {{isNew() ? kNotFilled : kIncorrect, kNull}});
        // The year combo only has to be filled, like the type, town and currency.
        for (const char* list : {"CBType", "CBTown", "fTypeCurr", "fAYEAR"})
            Rules(box, list, nullptr, 0, {{kNotFilled, kNull}});
        Rules(box, "fPRICEIN", nullptr, 0, {{kIncorrect, kNotFloat}});
        // The displacement must be a whole number, unlike the one-comma decimals.
        Rules(box, "fVOLUME", nullptr, 0, {{kIncorrect, kNotInt}});
    };
    auto numbers = [&] {
        Rules(box, "fWEIGHT", nullptr, 0, {{kIncorrect, kNotFloat}});
        for (const char* field : kBoomFields)
            Rules(box, field, nullptr, 0, {{kIncorrect, kNotFloat}});
        // The operating time is a whole number, like the displacement.
        Rules(box, "fMOTORES", nullptr, 0, {{kIncorrect, kNotInt}});
    };
    // A new form checks note, number, condition, lists and numbers, in that order. An edit checks
    // number, lists, condition, numbers and then note. So with both the note and the type failing,
    // a new form focuses the note, and an edit focuses the type.
    if (isNew()) {
        Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
        Rules(box, "fORIGCODE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
        ConditionRules(box);
        lists();
        numbers();
    } else {
        Rules(box, "fORIGCODE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
        lists();
        ConditionRules(box);
        numbers();
        Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    }
    // Photo checks come last in both modes.
    PhotoRules(box);
}

} // namespace kt
