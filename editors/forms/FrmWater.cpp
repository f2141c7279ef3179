/*
 * Defines the boat editors: one class built in New or Edit mode, with its traits, field layout,
 * column map, remembered choices and checks, and the make list handling for a loaded ad. The mode
 * changes only the traits and the displacement's key filter. On load, LoadCustom gets l_s_firms
 * and l_s_length. It looks the make up by id in s_firms and selects it by name. A make the list
 * lacks is appended for that ad and noted in m_addedFirm, and is taken out at the next make load
 * or in Closing. A length unit the list cannot show disables the unit list, which drops its rule
 * and keeps SaveCustom from writing it.
 */
#include "editors/forms/FrmWater.h"

#include "core/db/DataModule.h"
#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <QComboBox>
#include <QHideEvent>

#include <vector>

namespace kt {

TFrmNewWater* FrmNewWater = nullptr;
TFrmEditWater* FrmEditWater = nullptr;

namespace {

// Both modes are section 3, with the focus on the boat type; dropBarAtFormLevel is set for the New
// form alone.
EditorTraits WaterTraits(EditorMode mode)
{
    EditorTraits t = PairFormTraits(3, mode, "FrmNewWater", "FrmEditWater", "New ad \"Boats\"",
                                    "Edit ad \"Boats\"", "WaterPC");
    t.focusOnActivate = "CBType";
    t.dropBarAtFormLevel = mode == EditorMode::New;
    return t;
}

// The make and the typed-in model share the caption "Model:" on one row; a
// cleared form shows the make of id 1, else the second make. The Edit
// form's displacement takes a comma (its rule then asks for a whole number).
std::vector<FieldSpec> WaterFields(EditorMode mode)
{
    // The field list depends on the mode, so it is built per call rather than held in a static
    // table.
    const bool edit = mode == EditorMode::Edit;
    std::vector<FieldSpec> f;
    // Left column.
    f.push_back({.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255});
    f.push_back({.name = "CBFirms", .kind = FieldKind::DictCombo, .caption = "Model:", .label = "CBMarks_lbl",
                 .items = dict::FirmsWater, .typeAhead = TypeAhead::Latin, .defaultIndex = 1, .defaultId = 1,
                 .width = 112});
    f.push_back({.name = "CBMarks", .filter = KeyFilter::FreeText, .maxLength = 255, .width = kRestOfRow,
                 .sameRow = true});
    f.push_back({.name = "fAYEAR", .kind = FieldKind::YearCombo, .caption = "Year:", .typeAhead = TypeAhead::Latin,
                 .width = 80});
    f.push_back({.name = "CBType", .kind = FieldKind::DictCombo, .caption = "Type:", .items = dict::TypeWater,
                 .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "fVOLUME", .caption = "Displacement, cc:",
                 .filter = edit ? KeyFilter::DecimalNoConvert : KeyFilter::WholeNumber, .maxLength = 255,
                 .width = 100});
    f.push_back({.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new",
                 .name2 = "cb_use_use", .text2 = "used"});
    // Right column.
    f.push_back({.name = "fPOWER", .column = 1, .caption = "Power, h.p.:", .filter = KeyFilter::Decimal,
                 .maxLength = 255, .width = 100});
    f.push_back({.name = "fLEN", .column = 1, .caption = "Length:", .filter = KeyFilter::Decimal, .maxLength = 255,
                 .width = 100});
    // The unit list sits beside the length; LoadCustom may disable it for an ad whose unit is not
    // in dict::Length.
    f.push_back({.name = "fTypeLen", .kind = FieldKind::DictCombo, .column = 1, .items = dict::Length, .width = 84,
                 .sameRow = true});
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

// The make and the length unit are Custom because both store the selected item's id; SaveCustom
// gives that id and LoadCustom maps a stored id back to a name.
constexpr ColumnSpec kColumns[] = {
    {"l_s_firms", "CBFirms", ColumnKind::Custom},
    {"ayear", "fAYEAR", ColumnKind::ComboText},
    {"origcode", "fORIGCODE", ColumnKind::Text},
    {"mark", "CBMarks", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"l_s_type", "CBType", ColumnKind::DictId},
    {"l_s_town", "CBTown", ColumnKind::DictId},
    {"id_s_typecurrency", "fTypeCurr", ColumnKind::DictIdByName, When::Always, When::Always, "s_typecurrency"},
    {"use_", "cb_use_use", ColumnKind::ConditionUsedOne},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"volume", "fVOLUME", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"power", "fPOWER", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"len", "fLEN", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"l_s_length", "fTypeLen", ColumnKind::Custom},
    {"price", "fPRICEIN", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
};

// The type, currency and length unit are kept between ads under these settings keys.
const RememberedIndex kRemembered[] = {
    {"CBType", sk::TypeW, 0},
    {"fTypeCurr", sk::WCurr, 0},
    {"fTypeLen", sk::TypeWl, 0},
};

} // namespace

TFrmWater::TFrmWater(EditorMode mode, QWidget* parent)
    : TAdEditor(WaterTraits(mode), parent)
{
    const std::vector<FieldSpec> fields = WaterFields(mode);
    BuildFields(fields);
}

TFrmNewWater::TFrmNewWater(QWidget* parent)
    : TFrmWater(EditorMode::New, parent)
{
}

TFrmEditWater::TFrmEditWater(QWidget* parent)
    : TFrmWater(EditorMode::Edit, parent)
{
}

std::span<const ColumnSpec> TFrmWater::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmWater::Remembered() const
{
    return kRemembered;
}

// The order of the rules is the order in which a failing control takes the
// focus. A length unit the Edit form could not show is not asked for: the
// ad keeps its stored unit.
void TFrmWater::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    ConditionRules(box);
    PhotoRules(box);
    Rules(box, "fORIGCODE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    // These only need a choice. CBMarks, the typed model, is checked the same way, so it may not
    // be left empty.
    for (const char* list : {"CBFirms", "CBMarks", "CBType", "CBTown", "fTypeCurr", "fAYEAR"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}});
    Rules(box, "fPRICEIN", nullptr, 0, {{kIncorrect, kNotFloat}});
    Rules(box, "fVOLUME", nullptr, 0, {{kIncorrect, kNotInt}});
    Rules(box, "fPOWER", nullptr, 0, {{kIncorrect, kNotFloat}});
    Rules(box, "fLEN", nullptr, 0, {{kIncorrect, kNotFloat}});
    // The unit list is checked only while it is enabled, and LoadCustom disables it when the
    // stored unit cannot be shown.
    if (Control(QStringLiteral("fTypeLen"))->isEnabled())
        Rules(box, "fTypeLen", nullptr, 0, {{kNotFilled, kNull}});
}

// Serves both Custom columns with the id of the selected item in the column's own control. A
// disabled control is left out of the write, so a unit the form could not show keeps its stored
// value.
QString TFrmWater::SaveCustom(const ColumnSpec& column, bool* include)
{
    QComboBox* combo = Combo(QString::fromLatin1(column.control));
    *include = combo && combo->isEnabled();
    return QString::number(ComboSelectedId(combo));
}

// Any make added for the previous ad is removed first, so at most one foreign make is in the list.
// The stored id is then read as a name: a listed name is selected, and an empty name selects the
// first item. Any other name is appended with the stored id and selected. Example: id 57 names a
// make the list lacks; it is appended as (57, name), and a save writes 57 back.
void TFrmWater::LoadCustom(const ColumnSpec& column, const QString& value)
{
    Database& db = TDtModMain::Instance().DB1;
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("l_s_firms")) {
        if (!m_addedFirm.isEmpty()) {
            RemoveFirm(m_addedFirm);
            m_addedFirm.clear();
        }
        const QString firm = GetFieldById(db, value, QStringLiteral("s_firms"), QStringLiteral("name"));
        if (SelectFirm(firm, -1))
            return;
        if (firm.isEmpty()) {
            SelectFirm(QString(), 0);
            return;
        }
        int id = 0;
        ParseProgramInt(value, &id);
        AddFirm(firm, id);
        // m_addedFirm is set only when the appended name could be selected, so Closing never
        // removes a make this form did not add.
        if (SelectFirm(firm, -1))
            m_addedFirm = firm;
    } else if (name == QLatin1String("l_s_length")) {
        // A unit not in the list disables it; the save then keeps the stored unit.
        QComboBox* units = Combo(QString::fromLatin1(column.control));
        const QString unit = GetFieldById(db, value, QStringLiteral("s_length"), QStringLiteral("name"));
        // An empty name means no unit row has the stored id; it disables the list just as an
        // unlisted name does.
        const int index = unit.isEmpty() ? -1 : IndexOfText(units, unit);
        units->setEnabled(index >= 0);
        if (index >= 0)
            units->setCurrentIndex(index);
    }
}

// The name is looked up first, and then any index, found or given, is checked against the count.
// An index past the end returns false and leaves the selection as it was.
bool TFrmWater::SelectFirm(const QString& name, int index)
{
    QComboBox* firms = Combo(QStringLiteral("CBFirms"));
    if (index < 0)
        index = IndexOfText(firms, name);
    if (index < 0 || index >= firms->count())
        return false;
    firms->setCurrentIndex(index);
    return true;
}

// Does nothing when a make with this name is already listed, so a repeated call adds one item at
// most.
void TFrmWater::AddFirm(const QString& name, int id)
{
    QComboBox* firms = Combo(QStringLiteral("CBFirms"));
    if (IndexOfText(firms, name) >= 0)
        return;
    const TDataEnum firm{id, name};
    AppendOwnItem(firms, name, &firm);
}

bool TFrmWater::RemoveFirm(const QString& name)
{
    return RemoveOwnItem(Combo(QStringLiteral("CBFirms")), name);
}

// The make added for the last ad leaves the list when the form closes, so the list holds only boat
// makes again.
void TFrmWater::Closing()
{
    if (!m_addedFirm.isEmpty()) {
        RemoveFirm(m_addedFirm);
        m_addedFirm.clear();
    }
}

} // namespace kt
