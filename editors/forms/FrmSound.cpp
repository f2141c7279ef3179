/*
 * Builds the car-audio ad editor on the shared TAdEditor frame. The field table lays out the form,
 * the column table maps controls to basesound columns, and the overrides handle what the tables
 * cannot. The selected sound type drives the rest: TypeChanged refills the class and size lists
 * from tables keyed by the type, and hands the type to the options window, whose option count
 * enables the "Add" button. The chosen options live in m_chosen, which the window shares through
 * its Chosen pointer. LoadExtra reads them by the ad's hash, AfterStore writes them during the
 * store, and AfterStored warns once when they had to be left out.
 */
#include "editors/forms/FrmSound.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "editors/forms/FormCommon.h"
#include "editors/forms/FrmSoundOptions.h"
#include "editors/frame/DictionaryModels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kt {

TFrmSound* FrmSound = nullptr;

namespace {

// The editor uses section 11, with one form for both new and edit ads. The frame is told which
// combo holds the currency. Focus goes to the number field on activation. formKeysIn names,
// separated by '|', the five controls in which the form keys act.
EditorTraits SoundTraits()
{
    EditorTraits t = SingleFormTraits(11, "FrmSound", "New ad \"Autosound\"", "Edit ad \"Autosound\"", "SoundPC");
    t.currencyField = "cbTypeCurrency";
    t.focusOnActivate = "fORIGCODE";
    t.formKeysIn = "fPricein|fORIGCODE|fModel|fOptions|ReView_1";
    t.memoEnterIdle = true;
    return t;
}

// Entries are in display order, and column 1 puts an entry in the right column. cbClass and cbSize
// are plain combos rather than dictionary ones, because their rows depend on the type and
// FillKinds fills them. fOptions gets a width of 130 so that the constructor can fit the "Add"
// button to its right.
const FieldSpec kFields[] = {
    // Left column.
    {.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "cbShMarka", .kind = FieldKind::DictCombo, .caption = "Regular (model)", .items = dict::FirmsAuto,
     .lead = DictLead::NotRegular},
    {.name = "cbProducer", .kind = FieldKind::DictCombo, .caption = "Mark:", .items = dict::FirmsSound,
     .lead = DictLead::AbsentNoId},
    {.name = "fModel", .caption = "Model:", .filter = KeyFilter::FreeText, .maxLength = 255},
    {.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new", .name2 = "cb_use_use",
     .text2 = "used"},
    {.name = "fOptions", .caption = "Options:", .filter = KeyFilter::FreeText, .maxLength = 255, .width = 130},
    // Right column.
    {.name = "cbType", .kind = FieldKind::DictCombo, .column = 1, .caption = "Type:", .items = dict::SoundType},
    {.name = "cbClass", .kind = FieldKind::Combo, .column = 1, .caption = "Class:"},
    {.name = "cbSize", .kind = FieldKind::Combo, .column = 1, .caption = "Size:"},
    {.name = "cbPlace", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:", .items = dict::Town},
    PriceField("fPricein", KeyFilter::Decimal),
    CurrencyField("cbTypeCurrency"),
    // Under both columns.
    kPresenceField,
    // Additional parameters.
    NoteField("Additional data"),
};

// The type comes before its class and size. An edit writes every field as
// it stands, an emptied one included.
constexpr ColumnSpec kColumns[] = {
    {"id_s_typecurrency", "cbTypeCurrency", ColumnKind::DictId},
    {"id_s_sound_type", "cbType", ColumnKind::DictId},
    {"id_s_sound_class", "cbClass", ColumnKind::Custom},
    {"id_s_sound_size", "cbSize", ColumnKind::Custom},
    {"id_s_town", "cbPlace", ColumnKind::DictId},
    {"id_a_firms", "cbShMarka", ColumnKind::DictId},
    {"id_s_firms", "cbProducer", ColumnKind::DictId},
    {"origcode", "fORIGCODE", ColumnKind::Text, When::NotEmpty, When::Always},
    {"model", "fModel", ColumnKind::Text, When::NotEmpty, When::Always},
    {"pricein", "fPricein", ColumnKind::Text, When::NotEmpty, When::ZeroWhenEmpty},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::Always},
};

// The currency and the type have their selected index restored from these setting keys. ClearExtra
// relies on the restored type when it calls TypeChanged.
const RememberedIndex kRemembered[] = {
    {"cbTypeCurrency", sk::SndCurr, 0},
    {"cbType", sk::SndTyp, 0},
};

} // namespace

TFrmSound::TFrmSound(QWidget* parent)
    : TAdEditor(SoundTraits(), parent)
{
    // This must run first, because Edit and Combo below look up the controls it creates.
    BuildFields(kFields);
    QLineEdit* options = Edit(QStringLiteral("fOptions"));
    // fOptions is read-only because its text is always rebuilt from m_chosen by ShowOptionsText.
    options->setReadOnly(true);
    m_optionsButton = new QPushButton(QStringLiteral("Add"), options->parentWidget());
    m_optionsButton->setObjectName(QStringLiteral("btOptionChange"));
    // With autoDefault off, pressing Enter in the form does not press this button.
    m_optionsButton->setAutoDefault(false);
    // The button is a sibling of fOptions: 4 px to its right, 1 px higher and 2 px taller, so it
    // lines up with the edit's frame. It is 56 px wide.
    m_optionsButton->setGeometry(options->x() + options->width() + 4, options->y() - 1, 56, options->height() + 2);
    m_picker = new TSoundOptionsFrm(this);
    // The picker and the editor share m_chosen through this pointer, so "Add" in the picker writes
    // straight into the editor's list.
    m_picker->Chosen = &m_chosen;
    connect(m_optionsButton, &QPushButton::clicked, this, &TFrmSound::btOptionChangeClick);
    // After an accepted pick the field shows the new choice. A cancelled pick does not emit
    // accepted.
    connect(m_picker, &QDialog::accepted, this, &TFrmSound::ShowOptionsText);
    // Every change of type passes through TypeChanged, which may defer the refill.
    connect(Combo(QStringLiteral("cbType")), &QComboBox::currentIndexChanged, this, &TFrmSound::TypeChanged);
    // Text wider than the contents rect less 4 px becomes the tooltip. Narrower text clears the
    // tooltip, so a shortened list drops a stale hint.
    connect(options, &QLineEdit::textChanged, this, [options](const QString& text) {
        // The whole text as a hint when the field is too narrow for it.
        options->setToolTip(options->fontMetrics().horizontalAdvance(text) > options->contentsRect().width() - 4
                                ? text
                                : QString());
    });
}

std::span<const ColumnSpec> TFrmSound::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmSound::Remembered() const
{
    return kRemembered;
}

// Each Rules call pairs a failure kind with a check. The dictionary lists take both a not-filled
// check against kNull and an incorrect-value check. The free-text fields take only the
// incorrect-value check, and the price must parse as a float.
void TFrmSound::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fPricein", nullptr, 0, {{kIncorrect, kNotFloat}});
    ConditionRules(box);
    for (const char* field : {"fModel", "fORIGCODE"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"cbPlace", "cbTypeCurrency", "cbShMarka", "cbProducer", "cbType", "cbClass", "cbSize"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "fOptions", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

void TFrmSound::TypeChanged()
{
    // The type's classes, sizes and options are read when the form is next
    // loaded or shown, not as the dictionaries load.
    const bool later = ReadLater(Combo(QStringLiteral("cbClass")));
    // ReadLater is called for the size list whatever the class list returned, so both lists are
    // marked. Only the class result decides whether to return.
    ReadLater(Combo(QStringLiteral("cbSize")));
    if (later)
        return;
    // Both queries take the selected type id as their one parameter, so the classes are read
    // before the sizes and the type must already be selected.
    FillKinds("cbClass", "SELECT id, name FROM s_sound_class WHERE id_s_sound_type = ? ORDER BY id");
    FillKinds("cbSize", "SELECT id, name FROM s_sound_size WHERE id_s_sound_type = ? ORDER BY id");
    // The options are refreshed after the two lists, for the same type.
    RefreshOptions();
}

void TFrmSound::ReadOwnFollowers()
{
    // The frame calls this hook to read dependent lists. Here the type's followers are the class
    // list, the size list and the options.
    TypeChanged();
}

// A type's classes or sizes: "any" (no id) before them, or the single
// disabled item "<no values >" when the type has none.
void TFrmSound::FillKinds(const char* list, const char* sql)
{
    QComboBox* combo = Combo(QString::fromLatin1(list));
    // The id of the selected type is used as the query parameter.
    const int type = ComboSelectedId(Combo(QStringLiteral("cbType")));
    std::shared_ptr<const DictionaryRows> rows;
    // A database error is handled like an empty result, so the list shows "<no values >" and is
    // disabled instead of the error escaping.
    try {
        rows = DictionaryModels::Program().followingRows(TDtModMain::Instance().DB1, QString::fromLatin1(sql), type);
    } catch (const DbError&) {
        rows.reset();
    }
    // A null row set and an empty one both count as none.
    const bool none = !rows || rows->empty();
    ShowListRows(combo, std::move(rows), DictLead::AbsentNoId,
                 none ? QStringLiteral("<no values >") : QStringLiteral("any"));
    combo->setEnabled(!none);
    // Index 0 is the lead item, "any" or the placeholder, so a refill never keeps a class or size
    // from the previous type.
    combo->setCurrentIndex(0);
}

void TFrmSound::RefreshOptions()
{
    // The picker's type must be set before FillOptions, which reads that type's options. Passing
    // nullptr ticks nothing, because only the count is needed here. A type with 0 options, or an
    // unreadable list (also returned as 0), disables the button.
    m_picker->SoundType = ComboSelectedId(Combo(QStringLiteral("cbType")));
    m_optionsButton->setEnabled(m_picker->FillOptions(nullptr) > 0);
    // m_chosen is not cleared when the type changes. The text is rebuilt from it with the new type
    // passed to JoinChosenNames.
    ShowOptionsText();
}

void TFrmSound::ShowOptionsText()
{
    SetFieldText(Edit(QStringLiteral("fOptions")), JoinChosenNames(m_chosen, m_picker->SoundType));
}

void TFrmSound::btOptionChangeClick()
{
    if (ModalRunUnderWay(*m_picker))
        return;   // a click queued behind the picker's end
    // The type's name is read by id from s_sound_type and shown, in double quotes, as the picker's
    // heading.
    const QString type = GetFieldById(TDtModMain::Instance().DB1, QString::number(m_picker->SoundType),
                                      QStringLiteral("s_sound_type"), QStringLiteral("name"));
    m_picker->ChapterName1->setText(QLatin1Char('"') + type + QLatin1Char('"'));
    // ShowModal returns after the picker closes. The text is refreshed whether the picker was
    // accepted or cancelled.
    ShowModal(*m_picker);
    ShowOptionsText();
}

void TFrmSound::ClearExtra()
{
    // The list is cleared before TypeChanged, so the ShowOptionsText call reached through
    // RefreshOptions shows an empty field.
    m_chosen.clear();
    TypeChanged();   // the remembered type's classes, sizes and options
    QComboBox* currency = Combo(QStringLiteral("cbTypeCurrency"));
    // The currency gets its first item only when nothing is selected and the list is not empty.
    if (currency->currentIndex() < 0 && currency->count() > 0)
        currency->setCurrentIndex(0);
    const Settings settings = Settings::Program();
    QComboBox* town = Combo(QStringLiteral("cbPlace"));
    // The town is matched by the text saved under LastTown. If the text is not found, the first
    // town is selected, and an empty list is left at -1.
    const int t = IndexOfText(town, settings.ReadIniValue(sk::LastTown));
    town->setCurrentIndex(t >= 0 ? t : (town->count() > 0 ? 0 : -1));
    // The condition is restored from the same key that WriteChoiceSettings writes.
    CheckRememberedCondition(*this, settings.ReadIniValue(sk::SndCond));
}

// This serves the two Custom columns, class and size. The column is always included, so an edit
// also writes the id of the "any" item when that item is selected.
QString TFrmSound::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    return QString::number(ComboSelectedId(Combo(QString::fromLatin1(column.control))));
}

void TFrmSound::LoadCustom(const ColumnSpec& column, const QString& value)
{
    // Class and size among those of the type loaded just before.
    QComboBox* combo = Combo(QString::fromLatin1(column.control));
    int id = 0;
    // An unparsable value becomes 0. An id of 0 or less, or an id missing from the list, selects
    // index 0. For example, "abc" gives index 0, and "7" selects the item whose id is 7, if the
    // list has one.
    if (!ParseProgramInt(value, &id))
        id = 0;
    const int i = id > 0 ? IndexOfId(combo, id) : -1;
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

void TFrmSound::LoadExtra(const RowValues& row)
{
    // The make list, the maker list and the type list each get their first item when nothing is
    // selected.
    SelectFirstWhereNone(*this, {"cbShMarka", "cbProducer", "cbType"});
    // An ad without a proper hash has no option rows of its own (rows under
    // such a key would be another ad's).
    const QString hash = row.value(QStringLiteral("hash"));
    try {
        // A database error leaves no options chosen instead of stopping the load.
        m_chosen = IsAdHash(hash) ? ReadAdOptions(TDtModMain::Instance().DB1, hash) : SoundOptionList();
    } catch (const DbError&) {
        m_chosen.clear();
    }
    // The options text is rebuilt from whatever the load produced, even an empty list.
    ShowOptionsText();
}

void TFrmSound::WriteChoiceSettings(Settings& settings)
{
    // The condition and the town text are remembered for the next blank ad, and ClearExtra reads
    // both keys back.
    settings.WriteIniValue(sk::SndCond, ConditionToRemember(*this));
    settings.WriteIniValue(sk::LastTown, Combo(QStringLiteral("cbPlace"))->currentText());
}

void TFrmSound::AfterStore(Database& db, qint64, const QString& hash)
{
    // The type selected at store time is passed to both HasOptionRows and WriteAdOptions.
    const int type = ComboSelectedId(Combo(QStringLiteral("cbType")));
    // The option rows are keyed by the ad's hash: an ad whose stored hash is
    // no hash keeps its own fields' save, and only the options that need the
    // hash are refused (its old rows, under no proper key, are left alone).
    m_optionsRefused = !IsAdHash(hash) && HasOptionRows(m_chosen, type);
    if (IsAdHash(hash))
        WriteAdOptions(db, hash, m_chosen, type);
}

void TFrmSound::AfterStored()
{
    if (!m_optionsRefused)
        return;
    // The flag is reset before the message, so a further call shows nothing until another refused
    // save.
    m_optionsRefused = false;
    SkinMessageDlg(QStringLiteral("The ad is saved without its options: options are stored under the ad's hash, "
                                  "and this ad's hash is not 32 hexadecimal digits."),
                   MsgDlgType::Warning, mbOK);
}

} // namespace kt
