/*
 * Builds the motorcycle ad editor in its two modes from static tables: traits, a field list, a map
 * between table columns and controls, and two list indexes kept in the settings. The constructor
 * lays out the controls from MotoFields, after which the base editor finds them by name when it
 * loads and saves through Columns and Remembered and checks input through BuildRules. The mode
 * changes the make list's lead item, the model field's Enter handling, the control focused on
 * activation, and the order and extent of the rules.
 */
#include "editors/forms/FrmMoto.h"

#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <vector>

namespace kt {

// These stay null until assigned; nothing in this file assigns them.
TFrmNewMoto* FrmNewMoto = nullptr;
TFrmEditMoto* FrmEditMoto = nullptr;

namespace {

// PairFormTraits gets section 2 and the names and captions of both modes; the Edit form also puts
// the focus on the make list when it is activated.
EditorTraits MotoTraits(EditorMode mode)
{
    EditorTraits t = PairFormTraits(2, mode, "FrmNewMoto", "FrmEditMoto", "New ad \"Motorcycles\"",
                                    "Edit ad \"Motorcycles\"", "MotoPC");
    if (mode == EditorMode::Edit)
        t.focusOnActivate = "CBFirms";
    return t;
}

// The make and the typed-in model share the caption "Model:" on one row.
// The New form's make list has no "<absent in the list>"; a cleared form
// shows the make of id 1, else the first make.
std::vector<FieldSpec> MotoFields(EditorMode mode)
{
    // The mode decides the make list's lead item and whether latinOnEnter is set on the model
    // field, which happens only on the New form.
    const bool edit = mode == EditorMode::Edit;
    std::vector<FieldSpec> f;
    // Left column.
    f.push_back({.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255});
    // The label is named CBMarks_lbl because the typed model on the same row has no caption of its
    // own; the New form's rules for CBMarks point at this label.
    f.push_back({.name = "CBFirms", .kind = FieldKind::DictCombo, .caption = "Model:", .label = "CBMarks_lbl",
                 .items = dict::FirmsMoto, .lead = edit ? DictLead::AbsentId : DictLead::None,
                 .typeAhead = TypeAhead::Latin, .defaultIndex = 0, .defaultId = 1, .width = 112});
    // kRestOfRow with sameRow lets the model field take what is left of the make's row.
    f.push_back({.name = "CBMarks", .filter = KeyFilter::FreeText, .maxLength = 255, .width = kRestOfRow,
                 .sameRow = true, .latinOnEnter = !edit});
    f.push_back({.name = "fAYEAR", .kind = FieldKind::YearCombo, .caption = "Year:", .typeAhead = TypeAhead::Latin,
                 .width = 80});
    f.push_back({.name = "CBType", .kind = FieldKind::DictCombo, .caption = "Type:", .items = dict::TypeMoto,
                 .typeAhead = TypeAhead::Russian});
    // Key input is limited to whole numbers, and BuildRules still reports a text that is not an
    // integer.
    f.push_back({.name = "fVOLUME", .caption = "Displacement, cc:", .filter = KeyFilter::WholeNumber,
                 .maxLength = 255, .width = 100});
    // Only the second box, cb_use_use, is mapped to the use_ column.
    f.push_back({.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new",
                 .name2 = "cb_use_use", .text2 = "used"});
    // Right column.
    f.push_back({.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:",
                 .items = dict::Town, .typeAhead = TypeAhead::Russian});
    f.push_back(PriceField("fPRICEIN", KeyFilter::Decimal));
    f.push_back(CurrencyField("fTypeCurr"));
    // Under both columns.
    f.push_back(kPresenceField);
    // Additional parameters.
    f.push_back(NoteField("Additional\ndata:"));
    return f;
}

// Each row pairs a table column with its control and a conversion kind; the currency is looked up
// by name in s_typecurrency.
constexpr ColumnSpec kColumns[] = {
    {"l_s_firms", "CBFirms", ColumnKind::DictId},
    {"ayear", "fAYEAR", ColumnKind::ComboText},
    {"origcode", "fORIGCODE", ColumnKind::Text},
    {"mark", "CBMarks", ColumnKind::Text, When::NotEmpty, When::Always},
    {"l_s_type", "CBType", ColumnKind::DictId},
    {"l_s_town", "CBTown", ColumnKind::DictId},
    {"id_s_typecurrency", "fTypeCurr", ColumnKind::DictIdByName, When::Always, When::Always, "s_typecurrency"},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"volume", "fVOLUME", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"price", "fPRICEIN", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
};

// The type and currency indexes are kept in the settings under these keys.
const RememberedIndex kRemembered[] = {
    {"CBType", sk::TypeM, 0},
    {"fTypeCurr", sk::MCurr, 0},
};

} // namespace

TFrmMoto::TFrmMoto(EditorMode mode, QWidget* parent)
    : TAdEditor(MotoTraits(mode), parent)
{
    // The field list depends on the mode as well as the traits, so it is built here from the same
    // mode.
    const std::vector<FieldSpec> fields = MotoFields(mode);
    BuildFields(fields);
}

TFrmNewMoto::TFrmNewMoto(QWidget* parent)
    : TFrmMoto(EditorMode::New, parent)
{
}

TFrmEditMoto::TFrmEditMoto(QWidget* parent)
    : TFrmMoto(EditorMode::Edit, parent)
{
}

std::span<const ColumnSpec> TFrmMoto::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmMoto::Remembered() const
{
    return kRemembered;
}

// The order of the rules is the order in which a failing control takes the
// focus. The New form also refuses "|" in its choice lists.
void TFrmMoto::BuildRules(TErrorBox& box)
{
    // The contact rules come first, so their controls take the focus before the ad's own fields.
    ContactRules(box);
    // New checks the condition first and every list for both empty and wrong values; Edit checks
    // the lists only for empty values and the condition after them.
    if (isNew()) {
        ConditionRules(box);
        Rules(box, "fORIGCODE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
        for (const char* list : {"CBFirms", "CBMarks", "CBType", "CBTown", "fTypeCurr"})
            Rules(box, list, qstrcmp(list, "CBMarks") == 0 ? "CBMarks_lbl" : nullptr, 0,
                  {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    } else {
        Rules(box, "fORIGCODE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
        for (const char* list : {"CBFirms", "CBMarks", "CBType", "CBTown", "fTypeCurr"})
            Rules(box, list, nullptr, 0, {{kNotFilled, kNull}});
        ConditionRules(box);
    }
    // These rules are shared by both modes and follow the mode-specific ones.
    Rules(box, "fAYEAR", nullptr, 0, {{kNotFilled, kNull}});
    Rules(box, "fPRICEIN", nullptr, 0, {{kIncorrect, kNotFloat}});
    Rules(box, "fVOLUME", nullptr, 0, {{kIncorrect, kNotInt}});
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

} // namespace kt
