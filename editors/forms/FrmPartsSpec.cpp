/*
 * Builds the single machinery-parts editor for adding and editing, where the part name is chosen
 * from the names already in basepowerparts or, at the list's first item, typed into a separate
 * field. LoadPartNames fills that list and calls PartNameChanged, which uses SetNewNameMode to
 * show or hide the new-name row and shift the rows below it; m_newName records the current layout
 * so each shift is applied once per change. The name and year are custom columns.
 * WriteChoiceSettings keeps the saved name and the currency index, which AfterStored and ShowExtra
 * use for the next new ad.
 */
#include "editors/forms/FrmPartsSpec.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/widgets/ErrorBox.h"
#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace kt {

TFrmPartsSpec* FrmPartsSpec = nullptr;

namespace {

// Always the list's item 0; index 0 (or -1) throughout means the name is typed into fPartName.
const QString kAbsent = QStringLiteral("<absent in the list>");

// The same height goes into the traits and is the distance the rows move, so moved rows stay on
// the layout's grid.
constexpr int kRowHeight = 36;

// Section 12; the name list takes the focus on activation, and the form is cleared on every
// showing but keeps its video.
EditorTraits PartsSpecTraits()
{
    EditorTraits t = SingleFormTraits(12, "FrmPartsSpec", "New ad \"Spare parts for machinery\"",
                                      "Edit ad \"Spare parts for machinery\"", "PowerPartsPC");
    t.focusOnActivate = "cbPartName";
    t.clearEveryShow = true;
    t.keepVideoOnClear = true;
    t.rowHeight = kRowHeight;
    return t;
}

// The lists other than the currency keep their own key handling.
const FieldSpec kFields[] = {
    // Left column.
    {.name = "cbPartName", .kind = FieldKind::Combo, .caption = "Name:", .typeAhead = TypeAhead::Native},
    {.name = "fPartName", .caption = "New name:", .label = "lbl_new_part_caption", .maxLength = 255},
    {.name = "cbProducer", .kind = FieldKind::DictCombo, .caption = "Mark:", .items = dict::FirmsPower,
     .typeAhead = TypeAhead::Native},
    {.name = "fMarka", .caption = "Model:", .maxLength = 255},
    {.name = "cbYear", .kind = FieldKind::YearCombo, .caption = "Year:", .typeAhead = TypeAhead::Native,
     .width = 80},
    {.name = "fOEM", .caption = "Producer code", .maxLength = 255},
    {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new", .name2 = "cb_use_use",
     .text2 = "used"},
    // Right column.
    {.name = "cbPosRL", .kind = FieldKind::DictCombo, .column = 1, .caption = "R/L:", .items = dict::PosRL,
     .typeAhead = TypeAhead::Native},
    {.name = "cbPosFR", .kind = FieldKind::DictCombo, .column = 1, .caption = "F/R:", .items = dict::PosFR,
     .typeAhead = TypeAhead::Native},
    {.name = "cbPosUD", .kind = FieldKind::DictCombo, .column = 1, .caption = "Up / Down", .items = dict::PosUL,
     .typeAhead = TypeAhead::Native},
    {.name = "cbCompl", .kind = FieldKind::DictCombo, .column = 1, .caption = "Completeness:", .items = dict::Compl,
     .typeAhead = TypeAhead::Native},
    {.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:", .items = dict::Town,
     .typeAhead = TypeAhead::Native},
    PriceField("fPricein", KeyFilter::Decimal),
    CurrencyField("fCurrType"),
    // Under both columns.
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data"),
};

// Every column is written as the form shows it, an empty text included.
constexpr ColumnSpec kColumns[] = {
    {"name", "cbPartName", ColumnKind::Custom},
    {"id_s_firms", "cbProducer", ColumnKind::DictId},
    {"mark", "fMarka", ColumnKind::Text},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"ayear", "cbYear", ColumnKind::Custom},
    {"oem", "fOEM", ColumnKind::Text},
    {"id_s_town", "CBTown", ColumnKind::DictId},
    {"id_s_pos_rl", "cbPosRL", ColumnKind::DictId},
    {"id_s_pos_fr", "cbPosFR", ColumnKind::DictId},
    {"id_s_pos_ul", "cbPosUD", ColumnKind::DictId},
    {"id_s_compl", "cbCompl", ColumnKind::DictId},
    {"pricein", "fPricein", ColumnKind::Text},
    {"id_s_typecurrency", "fCurrType", ColumnKind::DictId},
    {"note", "fNOTE", ColumnKind::Text},
};

// The rows under the name that make room for the new-name row.
const char* const kMovingRows[] = {"cbProducer", "fMarka", "cbYear", "fOEM", "cb_use_new", "cb_use_use"};

} // namespace

TFrmPartsSpec::TFrmPartsSpec(QWidget* parent)
    : TAdEditor(PartsSpecTraits(), parent)
{
    BuildFields(kFields);
    // Each change of the chosen name re-lays out the form and clears stale error messages.
    connect(Combo(QStringLiteral("cbPartName")), &QComboBox::currentIndexChanged, this,
            &TFrmPartsSpec::PartNameChanged);
}

void TFrmPartsSpec::LoadPartNames(bool selectFirst)
{
    QComboBox* names = Combo(QStringLiteral("cbPartName"));
    // kAbsent is always present, even when the query fails.
    QStringList items{kAbsent};
    try {
        Query q(TDtModMain::Instance().DB1);
        // Distinct non-empty names in sorted order.
        q.open(QStringLiteral("SELECT DISTINCT(name) FROM basepowerparts WHERE name <> '' ORDER BY name"));
        for (int r = 0; r < q.recordCount(); ++r)
            items << q.text(r, 0);
    } catch (const DbError&) {
        // Only the first item: every name is typed as a new one.
    }
    // Index stays 0 unless a name matches the last saved one case-insensitively; the search starts
    // at 1 so kAbsent is never matched, and the first match wins.
    int index = 0;
    if (!selectFirst) {
        const QString last = Settings::Program().ReadIniValue(sk::PwpPartName);
        for (int i = 1; i < items.size() && index == 0; ++i)
            if (items[i].compare(last, Qt::CaseInsensitive) == 0)
                index = i;
    }
    {
        // Blocking signals hides the intermediate states of the refill from PartNameChanged;
        // setting -1 inside the block makes the next setCurrentIndex a real change even for index
        // 0.
        const QSignalBlocker block(names);
        names->clear();
        names->addItems(items);
        names->setCurrentIndex(-1);
    }
    names->setCurrentIndex(index);
    // The layout is applied explicitly as well, whatever the signal did.
    PartNameChanged();
}

void TFrmPartsSpec::PartNameChanged()
{
    // Item 0 (kAbsent) or -1 (an empty list) shows the new-name row.
    SetNewNameMode(Combo(QStringLiteral("cbPartName"))->currentIndex() <= 0);
    // No message may stay at the old place of a moved row.
    if (TErrorBox* box = ErrorBox()) {
        box->ClearControl(QStringLiteral("fPartName"));
        box->ClearControl(QStringLiteral("cb_use_new"));
    }
}

void TFrmPartsSpec::SetNewNameMode(bool on)
{
    QLineEdit* name = Edit(QStringLiteral("fPartName"));
    // Visibility and enabling are reapplied on every call; only the moves depend on a mode change.
    name->setVisible(on);
    name->setEnabled(on);
    Label(QStringLiteral("lbl_new_part_caption"))->setVisible(on);
    if (on == m_newName)
        return;
    // m_newName starts true to match the built layout, so the first switch off moves every row and
    // its label up by 36 pixels, and switching back moves them down by 36.
    const int shift = on ? kRowHeight : -kRowHeight;
    for (const char* row : kMovingRows) {
        QWidget* control = Control(QString::fromLatin1(row));
        control->move(control->x(), control->y() + shift);
        // A row without a "_lbl" label just moves its control.
        if (QLabel* label = Label(QString::fromLatin1(row) + QStringLiteral("_lbl")))
            label->move(label->x(), label->y() + shift);
    }
    m_newName = on;
}

std::span<const ColumnSpec> TFrmPartsSpec::Columns() const
{
    return kColumns;
}

void TFrmPartsSpec::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    // The name list and the typed name share group 2 and both must be filled.
    Rules(box, "cbPartName", "cbPartName_lbl", 2, {{kNecessarily, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "fPartName", nullptr, 2, {{kNecessarily, kNull}, {kIncorrect, kIncorrectValue}});
    PresenceRules(box, 4);
    // The condition boxes are checked as a pair in group 3.
    PairRules(box, "cb_use_new", "cb_use_use", nullptr, 3, kNecessarily);
    Rules(box, "fMarka", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    // Here a text that is not a number is checked before the zero check.
    Rules(box, "fPricein", "fPricein_lbl", 0,
          {{kIncorrect, kNotFloat}, {kNecessarily, QStringLiteral("zero")}});
    for (const char* field : {"fOEM", "fNOTE"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"cbProducer", "cbPosRL", "cbPosFR", "cbPosUD", "cbCompl", "CBTown", "fCurrType"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

void TFrmPartsSpec::ClearExtra()
{
    // Every list at its first item; the add-mode showing then takes the
    // town and the currency from the settings.
    LoadPartNames(true);
    // Combo is checked for null, and an empty list gets -1 instead of an out-of-range index.
    for (const char* list : {"cbProducer", "cbYear", "cbPosRL", "cbPosFR", "cbPosUD", "cbCompl", "CBTown", "fCurrType"})
        if (QComboBox* c = Combo(QString::fromLatin1(list)))
            c->setCurrentIndex(c->count() > 0 ? 0 : -1);
}

void TFrmPartsSpec::ShowExtra()
{
    // An edited ad keeps its loaded town and currency.
    if (!isNew())
        return;
    const Settings settings = Settings::Program();
    QComboBox* town = Combo(QStringLiteral("CBTown"));
    // The town is found by its text; if it is absent, the first item is used. For example, a saved
    // town missing from the list gives index 0.
    const int t = IndexOfText(town, settings.ReadIniValue(sk::LastTown));
    town->setCurrentIndex(t >= 0 ? t : (town->count() > 0 ? 0 : -1));
    QComboBox* currency = Combo(QStringLiteral("fCurrType"));
    int c = 0;
    // A stored index that is not a number or is outside the list falls back to 0; for example, "5"
    // with three currencies gives 0.
    if (!ParseProgramInt(settings.ReadIniValue(sk::PwpCurr), &c) || c < 0 || c >= currency->count())
        c = 0;
    currency->setCurrentIndex(currency->count() > 0 ? c : -1);
}

QString TFrmPartsSpec::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    // The year is saved as the combo text.
    if (QString::fromLatin1(column.column) == QLatin1String("ayear"))
        return Combo(QStringLiteral("cbYear"))->currentText();
    // name: the typed new name, or the name chosen in the list.
    QComboBox* names = Combo(QStringLiteral("cbPartName"));
    // Index 0 or -1 saves the typed text; any other index saves the chosen name.
    return names->currentIndex() < 1 ? Edit(QStringLiteral("fPartName"))->text() : names->currentText();
}

void TFrmPartsSpec::LoadCustom(const ColumnSpec& column, const QString& value)
{
    if (QString::fromLatin1(column.column) == QLatin1String("ayear")) {
        SelectStoredYear(Combo(QStringLiteral("cbYear")), value);
        return;
    }
    QComboBox* names = Combo(QStringLiteral("cbPartName"));
    int i = -1;
    // The search starts at 1 so kAbsent is never matched; the first case-insensitive match wins.
    for (int n = 1; n < names->count() && i < 0; ++n)
        if (names->itemText(n).compare(value, Qt::CaseInsensitive) == 0)
            i = n;
    // A stored name not found in the list selects kAbsent and is put into the text field, so it
    // still loads and can be edited; for example, "Pump" against the list entry "pump" selects
    // that entry and empties the field.
    names->setCurrentIndex(i > 0 ? i : 0);
    Edit(QStringLiteral("fPartName"))->setText(i > 0 ? QString() : value);
}

// Called after a row is loaded; the name list is handled by LoadCustom instead.
void TFrmPartsSpec::LoadExtra(const RowValues&)
{
    // An id no longer among the items (or no number): the first item.
    SelectFirstWhereNone(*this, {"cbProducer", "cbPosRL", "cbPosFR", "cbPosUD", "cbCompl", "CBTown", "fCurrType"});
}

void TFrmPartsSpec::WriteChoiceSettings(Settings& settings)
{
    bool include = true;
    // kColumns[0] is the name column, so this stores the name exactly as it is saved.
    settings.WriteIniValue(sk::PwpPartName, SaveCustom(kColumns[0], &include));
    // The currency is stored as an index, which ShowExtra reads back with a range check.
    settings.WriteIniValue(sk::PwpCurr, QString::number(Combo(QStringLiteral("fCurrType"))->currentIndex()));
}

void TFrmPartsSpec::AfterStored()
{
    // The next ad starts from the name just saved.
    if (isNew())
        LoadPartNames(false);
}

} // namespace kt
