/*
 * Builds the tuning-parts editor: section 7, with one form for new and edit ads. The part type is
 * a list that depends on the chosen category. The type column is Custom. SaveCustom writes the
 * selected type's id. LoadCustom looks up the type's category, selects it so that the types
 * refill, and then selects the type; if that fails, both lists are left blank with placeholder
 * text and the user is told the type is gone. Presence is remembered in the settings as a radio
 * tag, written by WriteChoiceSettings and restored by ClearExtra.
 */
#include "editors/forms/FrmTuning.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/widgets/RadioTags.h"
#include "core/widgets/SkinMessageDlg.h"
#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <QAbstractButton>
#include <QComboBox>

namespace kt {

TFrmTuning* FrmTuning = nullptr;

namespace {

EditorTraits TuningTraits()
{
    // Focus goes to the car make list on activation.
    EditorTraits t = SingleFormTraits(7, "FrmTuning", "New ad \"Tuning\"", "Edit ad \"Tuning\"", "TuningPC");
    t.focusOnActivate = "CBFirms";
    return t;
}

// The type list and the model list each name their parent in items, and each query takes the
// parent's selected id as its parameter. The category keeps its index by default instead of taking
// a set item.
const FieldSpec kFields[] = {
    // Left column.
    {.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fModel", .caption = "Model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "fcattuning", .kind = FieldKind::DictCombo, .caption = "Category", .items = dict::TuningCategory,
     .defaultIndex = kKeepIndex},
    {.name = "ftypetuning", .kind = FieldKind::DependentCombo, .caption = "Type:", .items = "fcattuning",
     .sql = "SELECT id, name FROM s_typetuning WHERE id_s_typetuning_category = ? ORDER BY name",
     .needsParent = true},
    {.name = "fName", .caption = "Name:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new", .name2 = "cb_use_use",
     .text2 = "used"},
    // Right column.
    {.name = "CBFirms", .kind = FieldKind::DictCombo, .column = 1, .caption = "Car model:", .items = dict::FirmsAuto,
     .lead = DictLead::Any},
    {.name = "CBMarks", .kind = FieldKind::DependentCombo, .column = 1, .items = "CBFirms", .lead = DictLead::Any,
     .sql = "SELECT id, name FROM s_marks WHERE id_s_firms = ? ORDER BY name"},
    {.name = "fBody", .column = 1, .caption = "Chassis type:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:", .items = dict::Town},
    PriceField("fPricein", KeyFilter::Decimal),
    CurrencyField("fCurrType"),
    // Under both columns.
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data"),
};

// An edit writes every field as it stands, an emptied one included.
constexpr ColumnSpec kColumns[] = {
    {"id_s_firms", "CBFirms", ColumnKind::DictId},
    {"origcode", "fORIGCODE", ColumnKind::Text, When::NotEmpty, When::Always},
    {"id_s_marks", "CBMarks", ColumnKind::DictId},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_town", "CBTown", ColumnKind::DictId},
    {"body", "fBody", ColumnKind::Text, When::NotEmpty, When::Always},
    {"pricein", "fPricein", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"name", "fName", ColumnKind::Text, When::NotEmpty, When::Always},
    {"model", "fModel", ColumnKind::Text, When::NotEmpty, When::Always},
    {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
    {"id_s_typetuning", "ftypetuning", ColumnKind::Custom},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::Always},
};

// The category and type indices are kept as they are, while the currency falls back to 0.
const RememberedIndex kRemembered[] = {
    {"fcattuning", sk::CatTu, kKeepIndex},
    {"ftypetuning", sk::TypeTu, kKeepIndex},
    {"fCurrType", sk::TuCurr, 0},
};

} // namespace

TFrmTuning::TFrmTuning(QWidget* parent)
    : TAdEditor(TuningTraits(), parent)
{
    BuildFields(kFields);
}

std::span<const ColumnSpec> TFrmTuning::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmTuning::Remembered() const
{
    return kRemembered;
}

// Unlike the sound form, the condition is checked right after the contacts. The six lists each
// take both a not-filled check and an incorrect check.
void TFrmTuning::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    ConditionRules(box);
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fPricein", nullptr, 0, {{kIncorrect, kNotFloat}});
    for (const char* field : {"fBody", "fModel", "fName", "fORIGCODE"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"fcattuning", "CBFirms", "CBMarks", "CBTown", "fCurrType", "ftypetuning"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

void TFrmTuning::ClearExtra()
{
    // Placeholders left by a load whose type was gone are cleared for a blank ad.
    Combo(QStringLiteral("fcattuning"))->setPlaceholderText(QString());
    Combo(QStringLiteral("ftypetuning"))->setPlaceholderText(QString());
    // Presence is restored by tag from PresTu, the value that WriteChoiceSettings stores.
    CheckRadioByTag({Box(QStringLiteral("rb_present")), Box(QStringLiteral("rb_byorder")),
                     Box(QStringLiteral("rb_ontheway"))},
                    Settings::Program().ReadIniValue(sk::PresTu));
}

bool TFrmTuning::SelectTuningType(int typeId)
{
    QComboBox* categories = Combo(QStringLiteral("fcattuning"));
    QComboBox* types = Combo(QStringLiteral("ftypetuning"));
    // Placeholders from an earlier failed selection are cleared before a new attempt.
    categories->setPlaceholderText(QString());
    types->setPlaceholderText(QString());
    int categoryId = 0;
    bool known = false;
    try {
        Query q(TDtModMain::Instance().DB1);
        q.open(QStringLiteral("SELECT id_s_typetuning_category FROM s_typetuning WHERE id = ?"), {typeId});
        // The category is known only when the query returns a row and its first cell parses as an
        // integer. A database error counts as unknown.
        known = !q.isEmpty() && ParseProgramInt(q.text(0, 0), &categoryId);
    } catch (const DbError&) {
        known = false;
    }
    const int categoryIndex = known ? IndexOfId(categories, categoryId) : -1;
    categories->setCurrentIndex(categoryIndex);   // refills the types
    // The type is searched for only after the category refill, because the type list is what that
    // refill produced.
    const int typeIndex = categoryIndex >= 0 ? IndexOfId(types, typeId) : -1;
    // Either an unknown category or a type missing from its category ends here. Both lists are set
    // to no selection and show placeholders, and the call returns false. For example, an
    // unparsable value gives typeId 0, which finds no row.
    if (typeIndex < 0) {
        categories->setCurrentIndex(-1);
        categories->setPlaceholderText(QStringLiteral("not specified"));
        types->setCurrentIndex(-1);
        types->setPlaceholderText(QStringLiteral("don't know"));
        return false;
    }
    // Selecting the type makes the call return true.
    types->setCurrentIndex(typeIndex);
    return true;
}

// This is the only Custom column, so the column is ignored. It is always included and writes the
// id of the selected type.
QString TFrmTuning::SaveCustom(const ColumnSpec&, bool* include)
{
    *include = true;
    return QString::number(ComboSelectedId(Combo(QStringLiteral("ftypetuning"))));
}

void TFrmTuning::LoadCustom(const ColumnSpec&, const QString& value)
{
    int typeId = 0;
    // An unparsable value becomes 0, which SelectTuningType cannot resolve.
    if (!ParseProgramInt(value, &typeId))
        typeId = 0;
    if (SelectTuningType(typeId))
        return;
    // The missing type's name is read by the same id, so the message can name it.
    const QString name = GetFieldById(TDtModMain::Instance().DB1, QString::number(typeId),
                                      QStringLiteral("s_typetuning"), QStringLiteral("name"));
    SkinMessageDlg(QStringLiteral("Current type of tuning:") + name
                       + QStringLiteral("\"\r\nThe given type does not exist any more. Choose other type of tuning."),
                   MsgDlgType::Information, mbOK);
}

void TFrmTuning::LoadExtra(const RowValues&)
{
    // A make, model or town no longer in its list: its first item.
    SelectFirstWhereNone(*this, {"CBFirms", "CBMarks", "CBTown"});
}

void TFrmTuning::WriteChoiceSettings(Settings& settings)
{
    // The tag of the checked presence radio is stored as a number under PresTu.
    settings.WriteIniValue(sk::PresTu, QString::number(CheckedRadioTag({Box(QStringLiteral("rb_present")),
                                                                         Box(QStringLiteral("rb_ontheway")),
                                                                         Box(QStringLiteral("rb_byorder"))})));
}

} // namespace kt
