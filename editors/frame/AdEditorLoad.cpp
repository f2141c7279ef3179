// The editor frame: a New form's defaults and remembered choices, and an
// Edit form filled from its ad's row.

#include "editors/frame/AdEditor.h"

#include "core/db/DataModule.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/RadioTags.h"
#include "editors/frame/AdEditorShared.h"
#include "editors/frame/EditorRegistry.h"
#include "sections/SectionRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>

namespace kt {

using namespace editor_frame;

// --- New forms: defaults -----------------------------------------------------------

void TAdEditor::PrefillContacts(const Settings& settings)
{
    // Dictionaries are shown for every form, but only a New form goes on to take its contact
    // fields and town from the settings; an Edit form keeps what its ad's row will set.
    ShowDictionaries();
    if (!isNew())
        return;
    SetFieldText(Control(QStringLiteral("fCON1")), settings.ReadIniValue(sk::ClName));
    SetFieldText(Control(QStringLiteral("fMAINCON")), settings.ReadIniValue(sk::ClMainName));
    SetFieldText(Control(QStringLiteral("fCON2")), settings.ReadIniValue(sk::ClEmail));
    SetFieldText(Control(QStringLiteral("fCON3")), settings.ReadIniValue(sk::ClRem));
    // The town's key depends on the section: section 0 reads the main last town and every other
    // section reads the plain last town.
    if (QComboBox* town = Combo(QStringLiteral("CBTown"))) {
        // The cars form has no default town; the others start at Vladivostok.
        const QString last = settings.ReadIniValue(section() == 0 ? sk::LastTownMain : sk::LastTown);
        town->setCurrentIndex(IndexOfText(town, last));
    }
}

// Signals are blocked while the list is cleared and refilled, so neither the emptying nor the new
// items report a change of choice. The optional lead item comes first, then the years from
// CurrentYear, and the list is left with no choice for the caller to make one.
void TAdEditor::RebuildYears(QComboBox* combo, const char* lead)
{
    const QSignalBlocker block(combo);
    combo->clear();
    if (lead)
        combo->addItem(QString::fromUtf8(lead));
    combo->addItems(YearItems(CurrentYear()));
    combo->setCurrentIndex(-1);
}

// Each field in m_fields is reset according to its kind. Lists whose spec holds kKeepIndex keep
// their current choice.
void TAdEditor::ClearFields()
{
    for (const FieldSpec& spec : m_fields) {
        QWidget* c = Control(QString::fromLatin1(spec.name));
        switch (spec.kind) {
        case FieldKind::Edit:
        case FieldKind::Memo:
            SetFieldText(c, spec.defaultText ? QString::fromUtf8(spec.defaultText) : QString());
            break;
        case FieldKind::Combo:
            // kKeepIndex is a marker that leaves the list as it stands.
            if (spec.defaultIndex != kKeepIndex)
                static_cast<QComboBox*>(c)->setCurrentIndex(spec.defaultIndex);
            break;
        case FieldKind::DependentCombo:
            LoadDependent(static_cast<QComboBox*>(c));
            break;
        case FieldKind::YearCombo:
            // The spec's items string is the year list's lead text, not item data, so the list is
            // rebuilt before its default index is chosen.
            RebuildYears(static_cast<QComboBox*>(c), spec.items);
            static_cast<QComboBox*>(c)->setCurrentIndex(spec.defaultIndex);
            break;
        case FieldKind::DictCombo: {
            auto* combo = static_cast<QComboBox*>(c);
            if (spec.defaultIndex == kKeepIndex)
                break;
            // A nonzero default id chooses by id, with the default index handed to SelectById;
            // otherwise an index past the end becomes -1. For example, default 3 on a two-item
            // list gives no choice.
            if (spec.defaultId != 0)
                SelectById(combo, spec.defaultId, spec.defaultIndex);
            else
                combo->setCurrentIndex(spec.defaultIndex < combo->count() ? spec.defaultIndex : -1);
            break;
        }
        // The models list is left alone here because LoadMarks refills it from the chosen make.
        case FieldKind::MarksCombo:
            break;   // follows the make
        case FieldKind::Check:
            static_cast<QAbstractButton*>(c)->setChecked(false);
            break;
        // A pair clears both boxes, the one named by name and the one named by name2.
        case FieldKind::Pair:
            Box(QString::fromLatin1(spec.name))->setChecked(false);
            Box(QString::fromLatin1(spec.name2))->setChecked(false);
            break;
        case FieldKind::Presence:
            for (const char* n : kPresenceNames)
                Box(QString::fromLatin1(n))->setChecked(false);
            break;
        }
    }
}

// Each remembered list takes the index stored under its key in the program settings. A missing
// list is skipped, an unreadable value falls back to r.fallback, and kKeepIndex means no change.
// An index out of range clears the choice, so a stored 7 on a five-item list gives -1.
void TAdEditor::ApplyRemembered()
{
    const Settings settings = Settings::Program();
    for (const RememberedIndex& r : Remembered()) {
        QComboBox* combo = Combo(QString::fromLatin1(r.control));
        if (!combo)
            continue;
        int index = r.fallback;
        if (!ParseProgramInt(settings.ReadIniValue(r.key), &index))
            index = r.fallback;
        if (index == kKeepIndex)
            continue;
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

// FormReady is false for the whole reset, so handlers that check it can tell these changes from
// the user's. The order matters: the fields first get their defaults, the remembered indexes then
// override them, and the town comes after both.
void TAdEditor::ClearForm()
{
    FormReady = false;
    if (m_photos)
        m_photos->Clear();
    ClearFields();
    ApplyRemembered();
    if (QComboBox* town = Combo(QStringLiteral("CBTown"))) {
        const int i = IndexOfText(town, Settings::Program().ReadIniValue(m_traits.townWithoutDefault ? sk::LastTownMain
                                                                                                     : sk::LastTown));
        // An unknown last town falls back to the first town, or to no choice when the list is
        // empty.
        town->setCurrentIndex(i >= 0 ? i : (town->count() > 0 ? 0 : -1));
    }
    if (m_traits.singleForm)
        ContactsFromSettings();
    if (m_photos && !m_traits.keepVideoOnClear)
        SetFieldText(m_photos->VideoField(), QString());
    ClearExtra();
    FormReady = true;
}

// Every dictionary list that has items but no choice gets its first item; lists that already have
// a choice keep it.
void TAdEditor::DictionariesLoaded()
{
    for (const FieldSpec& spec : m_fields)
        if (spec.kind == FieldKind::DictCombo)
            if (QComboBox* c = Combo(QString::fromLatin1(spec.name)); c && c->currentIndex() < 0 && c->count() > 0)
                c->setCurrentIndex(0);
}

void TAdEditor::LoadMarks()
{
    // The loop keeps the last models spec in m_fields if there is more than one.
    const FieldSpec* marksSpec = nullptr;
    for (const FieldSpec& spec : m_fields)
        if (spec.kind == FieldKind::MarksCombo)
            marksSpec = &spec;
    if (!marksSpec || !m_marks)
        return;
    QComboBox* marks = Combo(QString::fromLatin1(marksSpec->name));
    // While the dictionaries are still loading, the models list is marked unread and emptied
    // instead of being read for a make that may change.
    if (DictionariesLoading()) {
        // Read when the form is next loaded or shown, not for a form that
        // may never show this make.
        m_unread.insert(marks);
        m_marks->setRows(nullptr);
        return;
    }
    m_unread.remove(marks);
    // The spec's items field names the makes list whose chosen id filters the models.
    QComboBox* makes = Combo(QString::fromLatin1(marksSpec->items));
    const int makeId = ComboSelectedId(makes);
    // Read packed as the dictionaries are, once per make for every form,
    // then given to the list in one piece: a make may have very many models.
    std::shared_ptr<const DictionaryRows> rows;
    // If the query fails, rows stays empty and setRows receives no rows.
    try {
        rows = DictionaryModels::Program().followingRows(
            TDtModMain::Instance().DB1, QStringLiteral("SELECT id, name FROM s_marks WHERE id_s_firms = ? ORDER BY name"),
            makeId);
    } catch (const DbError&) {
        // No models: the list stays empty and its rule asks for one.
    }
    m_marks->setRows(std::move(rows));
    // The first model is chosen, or none when the make has no models.
    marks->setCurrentIndex(marks->count() > 0 ? 0 : -1);
}

// The loop walks a copy of m_unread because LoadMarks, LoadDependent and the remove call below all
// change the set. With models false, a models list stays unread for LoadMarks to fill later.
void TAdEditor::LoadFollowers(bool models)
{
    bool own = false;
    const QSet<QComboBox*> unread = m_unread;
    for (QComboBox* list : unread) {
        const FieldSpec* spec = SpecOf(list);
        if (spec && spec->kind == FieldKind::MarksCombo) {
            if (models)
                LoadMarks();
        } else if (spec && spec->kind == FieldKind::DependentCombo) {
            LoadDependent(list);
        } else {
            // Lists of any other kind are taken off the set, and ReadOwnFollowers is called once
            // for all of them.
            m_unread.remove(list);
            own = true;
        }
    }
    if (own)
        ReadOwnFollowers();
}

namespace {

// The reads of the form's dictionaries so far, and of the following lists given up.
int ListReads(const std::vector<FieldSpec>& fields)
{
    // The sum works as a change counter. It is the count under the empty key plus the count under
    // each dictionary list's key, and any change means some list was read since the last check.
    const DictionaryModels& models = DictionaryModels::Program();
    int reads = models.reads(QString());
    for (const FieldSpec& spec : fields)
        if (spec.kind == FieldKind::DictCombo && spec.items)
            reads += models.reads(QString::fromLatin1(spec.items));
    return reads;
}

} // namespace

void TAdEditor::ChooseListDefaults()
{
    // The count is recorded before the defaults are chosen, so later calls to ShowDictionaries
    // compare against the lists as they are now.
    m_listsSeen = ListReads(m_fields);
    DictionariesLoaded();
}

void TAdEditor::ShowDictionaries()
{
    // As a load: a list filled here (a make chosen) leaves the lists that
    // follow it unread, for the form's defaults to choose first.
    AsAfterALoad([this] {
        DictionaryModels& models = DictionaryModels::Program();
        for (const FieldSpec& spec : m_fields) {
            if (spec.kind != FieldKind::DictCombo || !spec.items)
                continue;
            if (const QString key = QString::fromLatin1(spec.items); models.unread(key))
                models.Show(TDtModMain::Instance().DB1, key);
        }
        // Defaults are chosen only when some list was actually read in this pass; otherwise the
        // user's current choices stay as they are.
        if (ListReads(m_fields) != m_listsSeen)
            ChooseListDefaults();
    });
}

// Returns true when the list is deferred because dictionaries are still loading; in that case it
// is added to m_unread for LoadFollowers. Otherwise it is dropped from the set and the caller
// reads it now.
bool TAdEditor::ReadLater(QComboBox* list)
{
    if (!DictionariesLoading()) {
        m_unread.remove(list);
        return false;
    }
    m_unread.insert(list);
    return true;
}

// --- Edit forms: loading -----------------------------------------------------------

void TAdEditor::LoadAd(qint64 adId, const RowValues& row)
{
    // Dictionaries and dependent lists are made ready before the form may be cleared and the row's
    // values chosen, so the row's ids and texts find their items.
    ShowDictionaries();
    // The lists that follow another's choice are filled before the ad's
    // values are chosen in them (the models follow the make as the ad's is
    // chosen below).
    LoadFollowers(false);
    if (m_traits.clearEveryShow)
        ClearForm();
    // FormReady is set to false again here because ClearForm sets it back to true.
    FormReady = false;
    m_adId = adId;
    m_row = row;
    // What the ad does not set must not keep the previous ad's choice.
    for (const FieldSpec& spec : m_fields)
        if (spec.kind == FieldKind::Presence)
            for (const char* n : kPresenceNames)
                Box(QString::fromLatin1(n))->setChecked(false);
    // Each column's value is looked up under its lowercased column name, so the row's keys must be
    // lowercase.
    for (const ColumnSpec& column : Columns())
        LoadColumn(column, row.value(Lower(column.column)));
    LoadContacts(row);
    LoadExtra(row);
}

void TAdEditor::LoadContacts(const RowValues& row)
{
    if (m_traits.singleForm) {
        LoadSingleContacts(row);
        return;
    }
    SetFieldText(Control(QStringLiteral("fCON1")), row.value(QStringLiteral("contact")));
    SetFieldText(Control(QStringLiteral("fMAINCON")), row.value(QStringLiteral("maincontact")));
}

void TAdEditor::SetMode(EditorMode mode)
{
    if (!m_traits.singleForm || m_opening.open())
        return;
    m_traits.mode = mode;
    m_save->setText(isNew() ? QStringLiteral("Add") : QStringLiteral("Save"));
    m_clear->setVisible(isNew());
    ApplyModeLayout();
}

void TAdEditor::LoadColumn(const ColumnSpec& column, const QString& value)
{
    QWidget* c = Control(QString::fromLatin1(column.control));
    auto* combo = qobject_cast<QComboBox*>(c);
    int number = 0;
    // The value is parsed once; kinds that need a number fall back when parsing fails.
    const bool isNumber = ParseProgramInt(value, &number);
    switch (column.kind) {
    case ColumnKind::Text:
        SetFieldText(c, value);
        break;
    case ColumnKind::ComboText:
        if (combo) {
            const FieldSpec* spec = SpecOf(c);
            if (spec && spec->kind == FieldKind::YearCombo)
                RebuildYears(combo, spec->items);
            // An exact text match is required, and a text that is not found leaves the list with
            // no choice.
            combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly));
        }
        break;
    case ColumnKind::ItemIndex:
        if (combo)
            combo->setCurrentIndex(isNumber && number < combo->count() ? number : -1);
        break;
    case ColumnKind::ItemIndexPlus1:
        // The stored number is one more than the index, so "1" chooses item 0 and "0" gives -1. On
        // a five-item list, "6" gives 5, which is not below the count, so the result is also -1.
        if (combo)
            combo->setCurrentIndex(isNumber && number - 1 < combo->count() ? std::max(number - 1, -1) : -1);
        break;
    case ColumnKind::DictId:
        if (combo) {
            // The column feeds the models when some models spec names this control as its makes
            // list; the name comparison ignores case.
            bool parentOfMarks = false;
            for (const FieldSpec& spec : m_fields)
                if (spec.kind == FieldKind::MarksCombo && spec.items
                    && QString::fromLatin1(spec.items).compare(QString::fromLatin1(column.control), Qt::CaseInsensitive) == 0)
                    parentOfMarks = true;
            if (parentOfMarks) {
                {
                    // The make is chosen with its signals blocked, and the models are then read by
                    // the explicit LoadMarks call that follows.
                    const QSignalBlocker block(combo);
                    combo->setCurrentIndex(isNumber ? IndexOfId(combo, number) : -1);
                }
                LoadMarks();
            } else {
                combo->setCurrentIndex(isNumber ? IndexOfId(combo, number) : -1);
            }
        }
        break;
    case ColumnKind::DictIdByName:
        if (combo) {
            // The id is turned into a name through the column's table, and the item is then chosen
            // by that name; an empty name means no choice.
            const QString name = GetFieldById(TDtModMain::Instance().DB1, value, QString::fromLatin1(column.table),
                                              QStringLiteral("name"));
            combo->setCurrentIndex(name.isEmpty() ? -1 : IndexOfText(combo, name));
        }
        break;
    case ColumnKind::Condition:
        // The control is the "used" box; "0" is new, anything else used.
        if (auto* used = qobject_cast<QAbstractButton*>(c)) {
            // Only "0" checks the new box; any other value, the empty one included, checks the
            // used box.
            if (value == QLatin1String("0"))
                Box(QStringLiteral("cb_use_new"))->setChecked(true);
            else
                used->setChecked(true);
        }
        break;
    case ColumnKind::ConditionUsedOne:
        if (auto* used = qobject_cast<QAbstractButton*>(c)) {
            // This kind is the reverse: only "1" checks the used box, and anything else checks the
            // new box.
            if (value == QLatin1String("1"))
                used->setChecked(true);
            else
                Box(QStringLiteral("cb_use_new"))->setChecked(true);
        }
        break;
    case ColumnKind::Presence:
        // The boxes are passed in the order 0, 2, 1 of kPresenceNames, which is the order
        // CheckRadioByTag matches against the value.
        CheckRadioByTag({Box(QString::fromLatin1(kPresenceNames[0])), Box(QString::fromLatin1(kPresenceNames[2])),
                         Box(QString::fromLatin1(kPresenceNames[1]))},
                        value);
        break;
    case ColumnKind::OptionMask:
        // A value that is not a number counts as 0, which unchecks every option box.
        CheckOptions(isNumber ? number : 0);
        break;
    case ColumnKind::Custom:
        LoadCustom(column, value);
        break;
    }
}

// The base class loads nothing for custom columns.
void TAdEditor::LoadCustom(const ColumnSpec&, const QString&) {}

// The result is the sum of OptionBit(n) over the checked boxes numbered 1 to kOptionCount; boxes
// that are not found add nothing.
int TAdEditor::CheckedOptions() const
{
    int mask = 0;
    for (int n = 1; n <= kOptionCount; ++n)
        if (QAbstractButton* b = Box(OptionBoxName(n)); b && b->isChecked())
            mask += OptionBit(n);
    return mask;
}

// A box is checked only when every bit of its OptionBit is set in the mask; boxes that are not
// found are skipped.
void TAdEditor::CheckOptions(int mask)
{
    for (int n = 1; n <= kOptionCount; ++n)
        if (QAbstractButton* b = Box(OptionBoxName(n)))
            b->setChecked((mask & OptionBit(n)) == OptionBit(n));
}

} // namespace kt
