/*
 * Defines the tyre editor: its traits, field layout, column map, remembered list choices and
 * checks, plus the hooks the ad-editor frame calls for columns marked Custom. The constructor
 * builds the controls from the field specs. Load and save then walk kColumns in order: Custom rows
 * go to LoadCustom and SaveCustom, and the frame handles the other kinds. A hidden line edit keeps
 * the size suffix between a load and a save. It is emptied at every change of the category and at
 * every clear, so a suffix never outlives the size it came with.
 */
#include "editors/forms/FrmTyre.h"

#include "editors/forms/FormCommon.h"
#include "editors/forms/TyreSizes.h"
#include "editors/frame/DictionaryModels.h"

#include <QComboBox>
#include <QLineEdit>

namespace kt {

TFrmTyre* FrmTyre = nullptr;

namespace {

// Section 8 as a single add-and-edit form. The type-ahead selector is switched on because the
// three size lists are editable.
EditorTraits TyreTraits()
{
    EditorTraits t = SingleFormTraits(8, "FrmTyre", "New ad \"Tires\"", "Edit ad \"Tires\"", "TyrePC");
    t.typeAheadSelector = true;
    return t;
}

// Each size list takes the id and name of its own size table's rows, sorted by name. The ? is
// bound to the category of the cbCategory list, so a category change gives other lists.
#define KT_SIZE_SQL(table) "SELECT id, name FROM " table " WHERE id_s_typetyre_category = ? ORDER BY name"

// Fields are listed in display order. Those without column 1 go to the left column, and sameRow
// puts a field beside the one before it.
std::vector<FieldSpec> TyreFields()
{
    std::vector<FieldSpec> f;
    // Left column.
    f.push_back({.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255});
    f.push_back({.name = "CBSeason", .kind = FieldKind::DictCombo, .caption = "Season ability", .items = dict::Weather});
    f.push_back({.name = "fMarka", .caption = "Model:", .filter = KeyFilter::FreeText, .maxLength = 255});
    f.push_back({.name = "fModel", .caption = "Model:", .filter = KeyFilter::FreeText, .maxLength = 255});
    f.push_back({.name = "cbCategory", .kind = FieldKind::DictCombo, .caption = "Category", .items = dict::TyreCategory});
    f.push_back({.name = "CBCount", .kind = FieldKind::Combo, .caption = "Completeness:",
                 .items = CompletenessItems()});
    // Right column.
    f.push_back({.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:",
                 .items = dict::Town});
    f.push_back({.name = "CBYear", .kind = FieldKind::YearCombo, .column = 1, .caption = "Year:", .items = "-",
                 .width = 80});
    f.push_back(PriceField("fPricein", KeyFilter::Decimal));
    f.push_back(CurrencyField("fCurrType"));
    f.push_back({.name = "cb_use_new", .kind = FieldKind::Pair, .column = 1, .caption = "Condition:",
                 .label = "bsSkinStdLabel3", .text = "new", .name2 = "cb_use_use", .text2 = "used"});
    // Under both columns: the size (width, height, radius), the presence.
    const char* sizeSql[3] = {KT_SIZE_SQL("s_typetyre_size01"), KT_SIZE_SQL("s_typetyre_size02"),
                              KT_SIZE_SQL("s_typetyre_size03")};
    const char* sizeNames[3] = {"CBSize1", "CBSize2", "CBSize3"};
    const char* sizePlaceholders[3] = {"Width:", "Height", "Radius"};
    // Width, height and radius: the first carries the caption "Size:" and starts a full row, and
    // the other two join that row. Each names cbCategory as the list it depends on and needs it
    // set before it is filled.
    for (int i = 0; i < 3; ++i)
        f.push_back({.name = sizeNames[i], .kind = FieldKind::DependentCombo, .caption = i == 0 ? "Size:" : nullptr,
                     .items = "cbCategory", .placeholder = sizePlaceholders[i], .width = 100, .sameRow = i > 0,
                     .fullRow = i == 0,
                     .sql = sizeSql[i], .editable = true, .plainNames = true, .needsParent = true});
    f.push_back(kPresenceField);
    // Additional parameters.
    f.push_back(NoteField("Additional data"));
    return f;
}

#undef KT_SIZE_SQL

// The category comes before the size: the size lists are those of the
// category loaded. An edit writes every field as it stands.
constexpr ColumnSpec kColumns[] = {
    {"id_s_typetyre", "CBSize1", ColumnKind::Custom},
    {"compl", "CBCount", ColumnKind::Custom},
    {"tr_marka", "fMarka", ColumnKind::Text, When::NotEmpty, When::Always},
    {"tr_model", "fModel", ColumnKind::Text, When::NotEmpty, When::Always},
    {"origcode", "fORIGCODE", ColumnKind::Text, When::NotEmpty, When::Always},
    {"id_s_typetyre_weather", "CBSeason", ColumnKind::DictId},
    {"tr_year", "CBYear", ColumnKind::ComboText},
    {"id_s_typetyre_category", "cbCategory", ColumnKind::DictId},
    {"tr_size", "CBSize1", ColumnKind::Custom},
    {"id_s_town", "CBTown", ColumnKind::DictId},
    {"pricein", "fPricein", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::Always},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
};

// The index each of these lists last had is kept under its settings key. When the form is cleared
// the lists come back with it, which is why ClearExtra must cope with an index the list no longer
// has.
const RememberedIndex kRemembered[] = {
    {"CBSeason", sk::SeasT, 0},
    {"fCurrType", sk::TyCurr, 0},
    {"CBCount", sk::ComplT, 0},
    {"cbCategory", sk::CatT, 0},
};

} // namespace

// The suffix edit is added after BuildFields and before any load or save. It needs an object name
// because LoadCustom, SaveCustom and ClearExtra find it by that name.
TFrmTyre::TFrmTyre(QWidget* parent)
    : TAdEditor(TyreTraits(), parent)
{
    BuildFields(TyreFields());
    // The size's suffix ("LT"); not shown, kept from the stored size.
    auto* suffix = new QLineEdit(Page(0));
    suffix->setObjectName(QStringLiteral("fSizeAP"));
    suffix->hide();
    // The size lists are refilled by the frame at each change of the
    // category; the suffix of the former size goes with them.
    connect(Combo(QStringLiteral("cbCategory")), &QComboBox::currentIndexChanged, suffix, &QLineEdit::clear);
}

std::span<const ColumnSpec> TFrmTyre::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmTyre::Remembered() const
{
    return kRemembered;
}

// Condition and presence are checked first, then the note, the price as a number, every list, the
// three typed fields and the photos.
void TFrmTyre::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    PairRules(box, "cb_use_new", "cb_use_use", "bsSkinStdLabel3", 3, kNecessarily);
    PresenceRules(box, 4);
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fPricein", nullptr, 0, {{kIncorrect, kNotFloat}});
    // Each list must have a choice and a valid item. This includes the three size lists, which
    // stay empty until a category is chosen, so a form without a category cannot pass.
    for (const char* list : {"CBSize1", "CBSize2", "CBSize3", "CBCount", "CBTown", "fCurrType", "cbCategory",
                             "CBSeason", "CBYear"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    for (const char* field : {"fMarka", "fModel", "fORIGCODE"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

// When the remembered index leaves no category selected, the first category is chosen so the size
// lists have something to be filled from. The suffix is emptied because no size it belonged to is
// left.
void TFrmTyre::ClearExtra()
{
    // A remembered category no longer in the list: the first category.
    if (QComboBox* category = Combo(QStringLiteral("cbCategory")); category->currentIndex() < 0 && category->count() > 0)
        category->setCurrentIndex(0);
    Edit(QStringLiteral("fSizeAP"))->clear();
}

// Gives the three Custom columns their values, and every one is written. id_s_typetyre is always
// "1", which marks the tyre rows of basetyre. compl comes from the completeness list. Any other
// Custom column here is tr_size, which TyreSizeOf joins from the three lists and the kept suffix.
QString TFrmTyre::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("id_s_typetyre"))
        return QStringLiteral("1");
    if (name == QLatin1String("compl"))
        return CompletenessValue(Combo(QStringLiteral("CBCount")));
    // tr_size
    return TyreSizeOf(Combo(QStringLiteral("CBSize1")), Combo(QStringLiteral("CBSize2")), Combo(QStringLiteral("CBSize3")),
                      Edit(QStringLiteral("fSizeAP")));
}

// id_s_typetyre fills no control, so only compl and tr_size are read back. The category column
// comes before tr_size in kColumns, so the size lists already hold that category's sizes when
// LoadTyreSize spreads the stored text over them and the suffix edit.
void TFrmTyre::LoadCustom(const ColumnSpec& column, const QString& value)
{
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("compl"))
        SelectCompleteness(Combo(QStringLiteral("CBCount")), value);
    else if (name == QLatin1String("tr_size"))
        LoadTyreSize(value, Combo(QStringLiteral("CBSize1")), Combo(QStringLiteral("CBSize2")),
                     Combo(QStringLiteral("CBSize3")), Edit(QStringLiteral("fSizeAP")));
}

// The row is not read. A stored town id missing from the list leaves no town selected, and the
// first town then stands in for it.
void TFrmTyre::LoadExtra(const RowValues&)
{
    // A town no longer in the list: the first town.
    if (QComboBox* town = Combo(QStringLiteral("CBTown")); town->currentIndex() < 0 && town->count() > 0)
        town->setCurrentIndex(0);
}

} // namespace kt
