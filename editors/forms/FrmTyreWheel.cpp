/*
 * Defines the tyre-on-rim editor, which puts the tyre editor's fields and the rim editor's fields
 * on one form, with its column map, remembered choices and checks. The constructor builds the
 * controls. Load and save walk kColumns in order and send the Custom rows to LoadCustom and
 * SaveCustom, which turn completeness, the tyre size lists, the rim radius and the rim width into
 * stored text and back. The hidden suffix edit lives as long as the loaded size: the size load
 * fills it, and a category change or a clear empties it. The condition shown at save time is
 * stored by WriteChoiceSettings and ticked again by ClearExtra on the next clear.
 */
#include "editors/forms/FrmTyreWheel.h"

#include "core/settings/Settings.h"
#include "editors/forms/FormCommon.h"
#include "editors/forms/TyreSizes.h"
#include "editors/frame/DictionaryModels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace kt {

TFrmTyreWheel* FrmTyreWheel = nullptr;

namespace {

// Section 10 as one add-and-edit form. Activation puts the focus on the rim maker, and the
// type-ahead selector serves the editable lists.
EditorTraits TyreWheelTraits()
{
    EditorTraits t = SingleFormTraits(10, "FrmTyreWheel", "New ad \"Alloy rims with tires\"",
                                      "Edit ad \"Tires with alloy rims\"", "TyreWheelPC");
    t.focusOnActivate = "fWheelMarka";
    t.typeAheadSelector = true;
    return t;
}

// Same size query as the tyre editor: the ? is bound to the chosen category, so the three lists
// follow it.
#define KT_SIZE_SQL(table) "SELECT id, name FROM " table " WHERE id_s_typetyre_category = ? ORDER BY name"

// Display order: tyre fields on the left, rim fields on the right, then the tyre size row under
// both columns. The radius list starts with nothing chosen (defaultIndex -1) and accepts typed
// text. SaveCustom writes that text exactly as shown.
const FieldSpec kFields[] = {
    // Left column.
    {.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fTyreMarka", .caption = "Tire model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fTyreModel", .caption = "Tire model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "CBSeason", .kind = FieldKind::DictCombo, .caption = "Season ability", .items = dict::Weather},
    {.name = "cbCategory", .kind = FieldKind::DictCombo, .caption = "Category", .items = dict::TyreCategory},
    {.name = "CBYear", .kind = FieldKind::YearCombo, .caption = "Year:", .items = "-", .width = 80},
    {.name = "CBTown", .kind = FieldKind::DictCombo, .caption = "Location:", .items = dict::Town},
    {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new", .name2 = "cb_use_use",
     .text2 = "used"},
    // Right column.
    {.name = "fWheelMarka", .column = 1, .caption = "Wheel maker:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fWheelModel", .column = 1, .caption = "Wheel model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fFlanec", .column = 1, .caption = "Disk size:", .filter = KeyFilter::Decimal, .maxLength = 255,
     .placeholder = "Width:", .width = 92},
    {.name = "CBRadius", .kind = FieldKind::DictCombo, .column = 1, .items = dict::Radius, .placeholder = "Radius",
     .defaultIndex = -1, .width = 92, .sameRow = true, .editable = true},
    {.name = "fOff", .column = 1, .caption = "Off set:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fHole", .column = 1, .caption = "Hole number:", .filter = KeyFilter::WholeNumber, .maxLength = 255},
    {.name = "cbPCD", .kind = FieldKind::DictCombo, .column = 1, .caption = "P.C.D.:", .items = dict::Pcd},
    {.name = "CBCount", .kind = FieldKind::Combo, .column = 1, .caption = "Completeness:",
     .items = CompletenessItems()},
    PriceField("fPricein", KeyFilter::Decimal),
    CurrencyField("fCurrType"),
    // Under both columns: the tyre size, the presence.
    {.name = "CBSize1", .kind = FieldKind::DependentCombo, .caption = "Tire size:", .items = "cbCategory",
     .placeholder = "Width:", .width = 100, .fullRow = true, .sql = KT_SIZE_SQL("s_typetyre_size01"), .editable = true,
     .plainNames = true, .needsParent = true},
    {.name = "CBSize2", .kind = FieldKind::DependentCombo, .items = "cbCategory", .placeholder = "Height", .width = 100,
     .sameRow = true, .sql = KT_SIZE_SQL("s_typetyre_size02"), .editable = true, .plainNames = true,
     .needsParent = true},
    {.name = "CBSize3", .kind = FieldKind::DependentCombo, .items = "cbCategory", .placeholder = "Radius", .width = 100,
     .sameRow = true, .sql = KT_SIZE_SQL("s_typetyre_size03"), .editable = true, .plainNames = true,
     .needsParent = true},
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data:"),
};

#undef KT_SIZE_SQL

// The category comes before the size. An edit writes every field as it
// stands, an emptied one included.
constexpr ColumnSpec kColumns[] = {
    {"id_s_typetyre", "CBCount", ColumnKind::Custom},
    {"compl", "CBCount", ColumnKind::Custom},
    {"wh_marka", "fWheelMarka", ColumnKind::Text, When::NotEmpty, When::Always},
    {"wh_model", "fWheelModel", ColumnKind::Text, When::NotEmpty, When::Always},
    {"tr_marka", "fTyreMarka", ColumnKind::Text, When::NotEmpty, When::Always},
    {"tr_model", "fTyreModel", ColumnKind::Text, When::NotEmpty, When::Always},
    {"origcode", "fORIGCODE", ColumnKind::Text, When::NotEmpty, When::Always},
    {"id_s_typetyre_category", "cbCategory", ColumnKind::DictId},
    {"tr_size", "CBSize1", ColumnKind::Custom},
    {"wh_size", "CBRadius", ColumnKind::Custom},
    {"id_s_typetyre_weather", "CBSeason", ColumnKind::DictId},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"wh_flanec", "fFlanec", ColumnKind::Custom},
    {"wh_hole", "fHole", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"wh_off", "fOff", ColumnKind::Text, When::NotEmpty, When::Always},
    {"wh_pcb", "cbPCD", ColumnKind::ComboText},
    {"tr_year", "CBYear", ColumnKind::ComboText},
    {"id_s_town", "CBTown", ColumnKind::DictId},
    {"pricein", "fPricein", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::Always},
};

// Unlike the tyre editor, the bolt pattern list is remembered too, so ClearExtra also repairs
// cbPCD.
const RememberedIndex kRemembered[] = {
    {"CBSeason", sk::SeasTw, 0},
    {"fCurrType", sk::TwCurr, 0},
    {"CBCount", sk::ComplTw, 0},
    {"cbCategory", sk::CatTw, 0},
    {"cbPCD", sk::PcdTw, 0},
};

} // namespace

// The suffix edit is made before any load or save because the Custom hooks and ClearExtra find it
// by the name fSizeAP.
TFrmTyreWheel::TFrmTyreWheel(QWidget* parent)
    : TAdEditor(TyreWheelTraits(), parent)
{
    BuildFields(kFields);
    // The size's suffix ("LT"); not shown, kept from the stored size.
    auto* suffix = new QLineEdit(Page(0));
    // Edit() looks the control up by this name; without it the size could not keep its suffix.
    suffix->setObjectName(QStringLiteral("fSizeAP"));
    suffix->hide();
    // The size lists are refilled by the frame at each change of the
    // category; the suffix of the former size goes with them.
    connect(Combo(QStringLiteral("cbCategory")), &QComboBox::currentIndexChanged, suffix, &QLineEdit::clear);
}

std::span<const ColumnSpec> TFrmTyreWheel::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmTyreWheel::Remembered() const
{
    return kRemembered;
}

// The order of the rules is the order in which the failing controls are reported: contact,
// condition, the typed fields, the number fields, every list, then the photos.
void TFrmTyreWheel::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    ConditionRules(box);
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fPricein", nullptr, 0, {{kIncorrect, kNotFloat}});
    for (const char* field : {"fORIGCODE", "fWheelMarka", "fWheelModel", "fTyreMarka", "fTyreModel"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    // The width takes a decimal comma as its key filter does.
    // The width may be left empty (no wh_flanec is then written).
    Rules(box, "fFlanec", nullptr, 0, {{kIncorrect, kNotFloat}});
    // Holes must be a whole number; an empty field is stored as 0 (ZeroWhenEmpty in kColumns).
    Rules(box, "fHole", nullptr, 0, {{kIncorrect, kNotInt}});
    Rules(box, "fOff", nullptr, 0, {{kIncorrect, QStringLiteral("not_float_sp")}});
    // The radius list is editable, yet it must still hold a choice that passes both checks. The
    // size lists are empty until a category is chosen, so a form without one cannot pass.
    for (const char* list : {"CBSize1", "CBSize2", "CBSize3", "CBYear", "CBSeason", "cbCategory", "CBCount",
                             "CBRadius", "cbPCD", "CBTown", "fCurrType"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

// The category and PCD lists get their first item when the remembered index left them without one.
// The suffix is emptied because the cleared form has no size.
void TFrmTyreWheel::ClearExtra()
{
    // A remembered index the list does not have: its first item.
    SelectFirstWhereNone(*this, {"cbCategory", "cbPCD"});
    Edit(QStringLiteral("fSizeAP"))->clear();
    // The condition of the last saved ad; no presence.
    CheckRememberedCondition(*this, Settings::Program().ReadIniValue(sk::CondTw));
}

// id_s_typetyre is always "3", which marks the tyre-on-rim rows. compl comes from the completeness
// list. wh_size is the radius text as shown, typed or picked. tr_size joins the three size lists
// and the suffix. Only the last Custom column, wh_flanec, can be left out of the write.
QString TFrmTyreWheel::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("id_s_typetyre"))
        return QStringLiteral("3");
    if (name == QLatin1String("compl"))
        return CompletenessValue(Combo(QStringLiteral("CBCount")));
    if (name == QLatin1String("wh_size"))
        return Combo(QStringLiteral("CBRadius"))->currentText();
    if (name == QLatin1String("tr_size"))
        return TyreSizeOf(Combo(QStringLiteral("CBSize1")), Combo(QStringLiteral("CBSize2")),
                          Combo(QStringLiteral("CBSize3")), Edit(QStringLiteral("fSizeAP")));
    // wh_flanec: only what the user typed.
    QLineEdit* width = Edit(QStringLiteral("fFlanec"));
    *include = RimWidthWritten(width, isNew());
    // RimWidthWritten decides from the width edit and from isNew() whether to write. When include
    // is false this text is not stored, and the ad keeps its former width.
    return width->text();
}

// id_s_typetyre fills nothing. The category is loaded before tr_size, so the size lists already
// hold the right items when LoadTyreSize fills them. Example: a wh_flanec of " - " trims to "-"
// and leaves the width empty.
void TFrmTyreWheel::LoadCustom(const ColumnSpec& column, const QString& value)
{
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("compl"))
        SelectCompleteness(Combo(QStringLiteral("CBCount")), value);
    else if (name == QLatin1String("wh_size"))
        SelectSizeItem(value, Combo(QStringLiteral("CBRadius")));
    else if (name == QLatin1String("tr_size"))
        LoadTyreSize(value, Combo(QStringLiteral("CBSize1")), Combo(QStringLiteral("CBSize2")),
                     Combo(QStringLiteral("CBSize3")), Edit(QStringLiteral("fSizeAP")));
    else if (name == QLatin1String("wh_flanec"))
        // Set by the form (so not modified); "-" is the table's "no width".
        Edit(QStringLiteral("fFlanec"))->setText(value.trimmed() == QLatin1String("-") ? QString() : value);
}

// The row is not read; a stored town that is no longer listed gives way to the first town.
void TFrmTyreWheel::LoadExtra(const RowValues&)
{
    // A town no longer in the list: the first town.
    if (QComboBox* town = Combo(QStringLiteral("CBTown")); town->currentIndex() < 0 && town->count() > 0)
        town->setCurrentIndex(0);
}

// Stores the condition now shown under CondTw. ClearExtra reads the same key and ticks that
// condition on the next cleared form.
void TFrmTyreWheel::WriteChoiceSettings(Settings& settings)
{
    settings.WriteIniValue(sk::CondTw, ConditionToRemember(*this));
}

} // namespace kt
