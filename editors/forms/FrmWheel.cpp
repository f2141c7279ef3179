/*
 * Defines the alloy rim editor, a single add-and-edit form, with its traits, field layout, column
 * map, remembered choices and checks, plus the hooks the frame calls for Custom columns. On save,
 * SaveCustom gives the row kind "2", the completeness value, the radius text and the width, and
 * only the width may be left out. On load, LoadCustom fills completeness, radius and width, and
 * turns a stored "-" into an empty width.
 */
#include "editors/forms/FrmWheel.h"

#include "editors/forms/FormCommon.h"
#include "editors/forms/TyreSizes.h"
#include "editors/frame/DictionaryModels.h"

#include <QComboBox>
#include <QLineEdit>

namespace kt {

TFrmWheel* FrmWheel = nullptr;

namespace {

// Section 9. Activation puts the focus on the maker field, townWithoutDefault is set, and the
// type-ahead selector serves the editable radius list.
EditorTraits WheelTraits()
{
    EditorTraits t = SingleFormTraits(9, "FrmWheel", "New ad \"Alloy rims\"", "Edit ad \"Alloy rims\"", "WheelPC");
    t.focusOnActivate = "fMarka";
    t.townWithoutDefault = true;
    t.typeAheadSelector = true;
    return t;
}

// Width and radius share one row under "Disk size:". The radius starts with nothing chosen
// (defaultIndex -1) and takes typed text, which is saved as shown.
const FieldSpec kFields[] = {
    // Left column.
    {.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fFlanec", .caption = "Disk size:", .filter = KeyFilter::Decimal, .maxLength = 255,
     .placeholder = "Width:", .width = 92},
    {.name = "CBRadius", .kind = FieldKind::DictCombo, .items = dict::Radius, .placeholder = "Radius",
     .defaultIndex = -1, .width = 92, .sameRow = true, .editable = true},
    {.name = "fMarka", .caption = "Model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fOff", .caption = "Off set:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fModel", .caption = "Model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "cbPCD", .kind = FieldKind::DictCombo, .caption = "P.C.D.:", .items = dict::Pcd},
    // Right column.
    {.name = "CBCount", .kind = FieldKind::Combo, .column = 1, .caption = "Completeness:",
     .items = CompletenessItems()},
    {.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:", .items = dict::Town},
    {.name = "fHole", .column = 1, .caption = "Hole number:", .filter = KeyFilter::WholeNumber, .maxLength = 255},
    PriceField("fPricein", KeyFilter::Decimal),
    CurrencyField("fCurrType"),
    {.name = "cb_use_new", .kind = FieldKind::Pair, .column = 1, .caption = "Condition:", .label = "spSkinStdLabel4",
     .text = "new", .name2 = "cb_use_use", .text2 = "used"},
    // Under both columns.
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data"),
};

// An edit writes every field as it stands, an emptied one included.
constexpr ColumnSpec kColumns[] = {
    {"id_s_typetyre", "CBCount", ColumnKind::Custom},
    {"compl", "CBCount", ColumnKind::Custom},
    {"wh_marka", "fMarka", ColumnKind::Text, When::NotEmpty, When::Always},
    {"wh_model", "fModel", ColumnKind::Text, When::NotEmpty, When::Always},
    {"origcode", "fORIGCODE", ColumnKind::Text, When::NotEmpty, When::Always},
    {"wh_size", "CBRadius", ColumnKind::Custom},
    {"wh_flanec", "fFlanec", ColumnKind::Custom},
    {"wh_hole", "fHole", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"wh_off", "fOff", ColumnKind::Text, When::NotEmpty, When::Always},
    {"wh_pcb", "cbPCD", ColumnKind::ComboText},
    {"pricein", "fPricein", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"id_s_town", "CBTown", ColumnKind::DictId},
    {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::Always},
};

// Currency, completeness and bolt pattern are kept between ads; there is no season or category on
// this form.
const RememberedIndex kRemembered[] = {
    {"fCurrType", sk::WCurr, 0},
    {"CBCount", sk::ComplW, 0},
    {"cbPCD", sk::PcdW, 0},
};

} // namespace

TFrmWheel::TFrmWheel(QWidget* parent)
    : TAdEditor(WheelTraits(), parent)
{
    BuildFields(kFields);
}

std::span<const ColumnSpec> TFrmWheel::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmWheel::Remembered() const
{
    return kRemembered;
}

// Condition and presence are checked before the note and price, then the lists, the typed fields,
// the holes and width as numbers, and finally the photos.
void TFrmWheel::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    PairRules(box, "cb_use_new", "cb_use_use", "spSkinStdLabel4", 3, kNecessarily);
    PresenceRules(box, 4);
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fPricein", nullptr, 0, {{kIncorrect, kNotFloat}});
    // The radius list is editable but must still hold a choice that passes both checks.
    for (const char* list : {"CBCount", "CBRadius", "cbPCD", "CBTown", "fCurrType"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    for (const char* field : {"fORIGCODE", "fMarka", "fModel"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fHole", nullptr, 0, {{kIncorrect, kNotInt}});
    // The width may be left empty (no wh_flanec is then written).
    Rules(box, "fFlanec", nullptr, 0, {{kIncorrect, kNotFloat}});
    Rules(box, "fOff", nullptr, 0, {{kIncorrect, QStringLiteral("not_float_sp")}});
    PhotoRules(box);
}

// id_s_typetyre is always "2", which marks the rim rows. compl comes from the completeness list,
// and wh_size is the radius text as shown. The last Custom column, wh_flanec, is the only one
// RimWidthWritten may leave out, judging by the width edit and by whether the ad is new.
QString TFrmWheel::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("id_s_typetyre"))
        return QStringLiteral("2");
    if (name == QLatin1String("compl"))
        return CompletenessValue(Combo(QStringLiteral("CBCount")));
    if (name == QLatin1String("wh_size"))
        return Combo(QStringLiteral("CBRadius"))->currentText();
    // wh_flanec: only what the user typed.
    QLineEdit* width = Edit(QStringLiteral("fFlanec"));
    *include = RimWidthWritten(width, isNew());
    return width->text();
}

// id_s_typetyre fills no control. Example: a stored wh_flanec of " - " trims to "-" and leaves the
// width empty, while "7.5" is shown as stored.
void TFrmWheel::LoadCustom(const ColumnSpec& column, const QString& value)
{
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("compl"))
        SelectCompleteness(Combo(QStringLiteral("CBCount")), value);
    else if (name == QLatin1String("wh_size"))
        SelectSizeItem(value, Combo(QStringLiteral("CBRadius")));
    else if (name == QLatin1String("wh_flanec"))
        // Set by the form (so not modified); "-" is the table's "no width".
        Edit(QStringLiteral("fFlanec"))->setText(value.trimmed() == QLatin1String("-") ? QString() : value);
}

} // namespace kt
