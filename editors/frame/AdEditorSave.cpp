// The editor frame: the save, from the right and the validation through the
// columns, the remembered choices and the photos to the ad store.

#include "editors/frame/AdEditor.h"

#include "core/login/Rights.h"
#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "core/widgets/ErrorBox.h"
#include "core/widgets/RadioTags.h"
#include "core/widgets/SkinMessageDlg.h"
#include "editors/frame/AdEditorShared.h"
#include "sections/SectionRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <algorithm>

namespace kt {

using namespace editor_frame;

// The base form has no custom columns. It leaves such a column out of the save and returns an
// empty value.
QString TAdEditor::SaveCustom(const ColumnSpec&, bool* include)
{
    *include = false;
    return QString();
}

// The base form writes nothing. SaveClick calls this only when saving a new ad.
void TAdEditor::WriteExtraSettings(Settings&) {}

QString TAdEditor::ColumnValue(const ColumnSpec& column, bool* include)
{
    // A new ad follows the column's onAdd, an edit its onEdit. Never leaves the column out before
    // any widget is read.
    const When when = isNew() ? column.onAdd : column.onEdit;
    *include = when != When::Never;
    if (!*include)
        return QString();
    QWidget* c = Control(QString::fromLatin1(column.control));
    auto* combo = qobject_cast<QComboBox*>(c);
    // The index is -1 when the control is not a combo box, or when the combo box has nothing
    // chosen.
    const int index = combo ? combo->currentIndex() : -1;
    QString value;
    switch (column.kind) {
    case ColumnKind::Text:
        value = FieldText(c);
        break;
    case ColumnKind::ComboText:
        value = combo ? combo->currentText() : QString();
        break;
    case ColumnKind::ItemIndex:
        // Clamps the -1 of "nothing chosen" to 0. ItemIndexPlus1 instead maps -1 to 0 and 0 to 1.
        value = QString::number(std::max(index, 0));
        break;
    case ColumnKind::ItemIndexPlus1:
        value = QString::number(index + 1);
        break;
    case ColumnKind::DictId:
    case ColumnKind::DictIdByName:
        value = QString::number(ComboSelectedId(combo));
        break;
    case ColumnKind::Condition:
    case ColumnKind::ConditionUsedOne: {
        auto* used = qobject_cast<QAbstractButton*>(c);
        // Gives "0" as well when the control is not a button.
        value = used && used->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    }
    case ColumnKind::Presence:
        // The tag of whichever presence box is checked, with the boxes passed in kPresenceNames
        // order.
        value = QString::number(CheckedRadioTag({Box(QString::fromLatin1(kPresenceNames[0])),
                                                 Box(QString::fromLatin1(kPresenceNames[1])),
                                                 Box(QString::fromLatin1(kPresenceNames[2]))}));
        break;
    case ColumnKind::OptionMask:
        value = QString::number(CheckedOptions());
        break;
    case ColumnKind::Custom:
        // Returns at once, so the When handling below never applies; SaveCustom sets the include
        // flag itself.
        return SaveCustom(column, include);
    }
    switch (when) {
    case When::Always:
    case When::Never:
        break;
    // Inclusion depends on the control's own text, not on the value worked out above.
    case When::NotEmpty:
        *include = !FieldText(c).isEmpty();
        break;
    case When::ZeroWhenEmpty:
        // Trims the value, then turns an empty result into "0". For example, "  " is saved as "0".
        value = value.trimmed();
        if (value.isEmpty())
            value = QStringLiteral("0");
        break;
    // Keeps the column only when the second item or a later one is chosen. The first item (index
    // 0), no choice (-1) and a control that is not a combo box (-1) all leave it out.
    case When::PositiveIndex:
        *include = index >= 1;
        break;
    }
    return value;
}

AdFields TAdEditor::CollectFields()
{
    AdFields fields;
    // Fields come in order: columns, then the video link, then the contacts. When a name repeats,
    // ChangedFields keeps only the last entry.
    for (const ColumnSpec& column : Columns()) {
        bool include = false;
        const QString value = ColumnValue(column, &include);
        if (include)
            fields.push_back({QString::fromLatin1(column.column), value});
    }
    if (m_photos && m_photos->VideoField())
        fields.push_back({QStringLiteral("video_url"), m_photos->VideoField()->text().trimmed()});
    CollectContacts(fields);
    return fields;
}

void TAdEditor::CollectContacts(AdFields& fields)
{
    if (m_traits.singleForm) {
        SingleContacts(fields);
        return;
    }
    // A New pair form joins the three fields with blanks. Only when all three are empty is the
    // result exactly two blanks, which is skipped; "Ann" alone gives "Ann  " and is saved.
    if (isNew()) {
        const QString contact = FieldText(Control(QStringLiteral("fCON1"))) + QLatin1Char(' ')
                                + FieldText(Control(QStringLiteral("fCON2"))) + QLatin1Char(' ')
                                + FieldText(Control(QStringLiteral("fCON3")));
        if (contact != QLatin1String("  "))
            fields.push_back({QStringLiteral("contact"), contact});
    } else {
        // An edit saves fCON1 alone. Text of only spaces is skipped, but other text is stored
        // untrimmed.
        const QString contact = FieldText(Control(QStringLiteral("fCON1")));
        if (!contact.trimmed().isEmpty())
            fields.push_back({QStringLiteral("contact"), contact});
    }
    const QString mainContact = FieldText(Control(QStringLiteral("fMAINCON")));
    // The main contact is added only when it is not empty; it is not trimmed.
    if (!mainContact.isEmpty())
        fields.push_back({QStringLiteral("maincontact"), mainContact});
}

// --- What the user changed -------------------------------------------------------

std::vector<QWidget*> TAdEditor::SavedTextFields() const
{
    std::vector<QWidget*> fields;
    // Keeps only line edits and plain text edits, each widget once.
    auto add = [&](QWidget* w) {
        if (w && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            && std::find(fields.begin(), fields.end(), w) == fields.end())
            fields.push_back(w);
    };
    // Every Text column's control, then the four contact controls.
    for (const ColumnSpec& column : Columns())
        if (column.kind == ColumnKind::Text)
            add(Control(QString::fromLatin1(column.control)));
    for (const char* contact : {"fMAINCON", "fCON1", "fCON2", "fCON3"})
        add(Control(QString::fromLatin1(contact)));
    return fields;
}

std::vector<QWidget*> TAdEditor::ColumnControls(const QString& column) const
{
    std::vector<QWidget*> controls;
    auto add = [&](QWidget* w) {
        if (w && std::find(controls.begin(), controls.end(), w) == controls.end())
            controls.push_back(w);
    };
    // Column names are matched without regard to case, both sides lowered.
    const QString name = column.toLower();
    for (const ColumnSpec& spec : Columns()) {
        if (Lower(spec.column) != name)
            continue;
        // A presence column stands for all three presence boxes.
        if (spec.kind == ColumnKind::Presence) {
            for (const char* box : kPresenceNames)
                add(Box(QString::fromLatin1(box)));
            continue;
        }
        if (spec.kind == ColumnKind::OptionMask) {
            // An option mask column stands for option boxes 1 to kOptionCount.
            for (int n = 1; n <= kOptionCount; ++n)
                add(Box(OptionBoxName(n)));
            continue;
        }
        const QString control = QString::fromLatin1(spec.control);
        add(Control(control));
        // When the control is either half of a Pair field, both of its boxes are added, so a
        // change in either one shows in the column's state.
        for (const FieldSpec& field : m_fields)
            if (field.kind == FieldKind::Pair && field.name2
                && (control.compare(QLatin1String(field.name), Qt::CaseInsensitive) == 0
                    || control.compare(QLatin1String(field.name2), Qt::CaseInsensitive) == 0)) {
                add(Box(QString::fromLatin1(field.name)));
                add(Box(QString::fromLatin1(field.name2)));
            }
    }
    // The columns of the contacts tab and the video link.
    if (name == QLatin1String("contact"))
        add(Control(m_traits.singleForm && !isNew() ? QStringLiteral("fCON3") : QStringLiteral("fCON1")));
    else if (name == QLatin1String("maincontact"))
        add(Control(QStringLiteral("fMAINCON")));
    else if (name == QLatin1String("contact_email") && m_traits.singleForm)
        add(Control(QStringLiteral("fCON2")));
    else if (name == QLatin1String("video_url") && m_photos)
        add(m_photos->VideoField());
    return controls;
}

QString TAdEditor::ColumnState(const QString& column) const
{
    QStringList states;
    // Records a button as "1" or "0", a combo box as "index:text", and anything else as its field
    // text.
    for (const QWidget* w : ColumnControls(column)) {
        if (const auto* box = qobject_cast<const QAbstractButton*>(w))
            states << (box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (const auto* list = qobject_cast<const QComboBox*>(w))
            states << QString::number(list->currentIndex()) + QLatin1Char(':') + list->currentText();
        else
            states << FieldText(w);
    }
    // Parts are joined with the NUL character. Because of this, a value containing the separator
    // cannot make two different states look the same.
    return states.join(QChar(0));
}

void TAdEditor::NoteShownValues()
{
    // A new form leaves the snapshot empty, and ChangedFields then returns every field.
    m_shownColumns.clear();
    m_shownStates.clear();
    m_shownTexts.clear();
    m_showsStored = !isNew();
    if (!m_showsStored)
        return;
    // The snapshot holds whatever the controls show at this call, keyed by lowered column name. A
    // repeated name keeps its last value.
    for (const AdField& field : CollectFields()) {
        m_shownColumns.insert(field.name.toLower(), field.value);
        m_shownStates.insert(field.name.toLower(), ColumnState(field.name));
    }
    // Texts are remembered per widget, so TextsFitTheirRooms can let untouched stored text pass.
    for (QWidget* field : SavedTextFields())
        m_shownTexts.insert(field, FieldText(field));
}

AdFields TAdEditor::ChangedFields(const AdFields& fields) const
{
    if (!m_showsStored)
        return fields;
    AdFields changed;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString name = fields[i].name.toLower();
        bool replaced = false;
        // When the same name appears again later in the list, this entry is dropped. Only the last
        // entry for a name is kept and compared.
        for (size_t j = i + 1; j < fields.size() && !replaced; ++j)
            replaced = fields[j].name.toLower() == name;
        const auto shown = m_shownColumns.constFind(name);
        // A field is dropped only when both its value and its controls' state match the snapshot.
        // A name missing from the snapshot always counts as changed.
        if (replaced
            || (shown != m_shownColumns.cend() && *shown == fields[i].value
                && m_shownStates.value(name) == ColumnState(name)))
            continue;
        changed.push_back(fields[i]);
    }
    return changed;
}

bool TAdEditor::TextsFitTheirRooms()
{
    for (QWidget* field : SavedTextFields()) {
        // Choices, fields with no limit (room of 0 or less) and number filters are not measured.
        const FieldRuntime rt = m_runtime.value(field);
        // A number is never cut: the number rules judge it whole.
        if (rt.choice || rt.maxLength <= 0 || IsNumberFilter(rt.filter))
            continue;
        const QString text = FieldText(field);
        const auto shown = m_shownTexts.constFind(field);
        // Text left as it was shown passes, even when it is longer than the room.
        if (m_showsStored && shown != m_shownTexts.cend() && *shown == text)
            continue;   // untouched: it stays as it is stored
        // The length the typed input limit counts (a memo's line break is one).
        const auto* memo = qobject_cast<const QPlainTextEdit*>(field);
        const qsizetype length = memo ? memo->toPlainText().size() : text.size();
        if (length <= rt.maxLength)
            continue;
        // For example, 300 characters in a field with room for 255 names both numbers, with the
        // field's caption.
        SkinMessageDlg(QStringLiteral("\"%1\" holds %2 characters, more than the %3 the field has room for: shorten "
                                      "it, then save again. The ad is not saved; what you entered stays in this window.")
                           .arg(FieldCaption(field))
                           .arg(length)
                           .arg(rt.maxLength),
                       MsgDlgType::Error, mbOK);
        // Of the first three tabs, opens the one holding the field. It then focuses the field and
        // stops at this first field that does not fit.
        for (int t = 0; t < 3; ++t)
            if (m_tabs[static_cast<size_t>(t)]->isAncestorOf(field))
                m_pages->setCurrentIndex(t);
        field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

QString TAdEditor::FieldCaption(const QWidget* field) const
{
    // A caption carries across specs. A spec with a caption sets it, a spec on the same row
    // without one inherits it, and a spec on a new row without one clears it, until the spec with
    // the matching name is reached.
    const QString name = field->objectName();
    QString caption;
    bool found = false;
    // A field without a caption of its own stands right of the one whose
    // caption labels the row.
    for (const FieldSpec& spec : m_fields) {
        if (spec.caption)
            caption = QString::fromUtf8(spec.caption);
        else if (!spec.sameRow)
            caption.clear();
        found = name.compare(QLatin1String(spec.name), Qt::CaseInsensitive) == 0;
        if (found)
            break;
    }
    // Falls back to the label named after the field plus "_lbl". For a single form's memo in edit
    // mode, it uses fCON1_lbl instead.
    if (!found || caption.isEmpty()) {
        // The contacts: a single form's memo in edit mode is labelled by the
        // hidden name's label, "Contacts".
        const bool memoOfEdit = m_traits.singleForm && !isNew() && name == QLatin1String("fCON3");
        if (const QLabel* label = Label(memoOfEdit ? QStringLiteral("fCON1_lbl") : name + QStringLiteral("_lbl")))
            caption = label->text();
    }
    // For example, "  Price:" becomes "Price". An empty caption falls back to the object name.
    caption = caption.simplified();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.isEmpty() ? name : caption;
}

void TAdEditor::SetRoom(QWidget* field, int room)
{
    if (!field)
        return;
    // A memo also records the room under its viewport, so a lookup made with the viewport finds
    // the same limit.
    m_runtime[field].maxLength = room;
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        m_runtime[memo->viewport()].maxLength = room;
}

// --- Remembered choices -------------------------------------------------------------

void TAdEditor::WriteRemembered(Settings& settings)
{
    // A settings file that cannot be written loses the remembered choices, never the ad.
    WriteSettingsOrReport([&] { WriteRememberedValues(settings); });
}

// Saves the index of each remembered combo box and the chosen town's text. A new form also saves
// the four contact texts; controls that are missing are skipped.
void TAdEditor::WriteRememberedValues(Settings& settings)
{
    for (const RememberedIndex& r : Remembered())
        if (QComboBox* combo = Combo(QString::fromLatin1(r.control)))
            settings.WriteIniValue(r.key, QString::number(combo->currentIndex()));
    if (QComboBox* town = Combo(QStringLiteral("CBTown")))
        settings.WriteIniValue(sk::LastTown, town->currentText());
    if (isNew()) {
        settings.WriteIniValue(sk::ClName, FieldText(Control(QStringLiteral("fCON1"))));
        settings.WriteIniValue(sk::ClMainName, FieldText(Control(QStringLiteral("fMAINCON"))));
        settings.WriteIniValue(sk::ClEmail, FieldText(Control(QStringLiteral("fCON2"))));
        settings.WriteIniValue(sk::ClRem, FieldText(Control(QStringLiteral("fCON3"))));
    }
}

// Returns false only after a caught error. The changed flag is set only on an edit whose photos
// differ from what is stored.
bool TAdEditor::SavePhotosInto(AdFields& fields, bool* changed)
{
    *changed = false;
    if (!m_photos)
        return true;
    try {
        if (isNew()) {
            // A new ad passes an empty stored value, and the photo field is added only when the
            // result is not empty.
            const QString photos = m_photos->SavePhotos(QString());
            if (!photos.isEmpty())
                fields.push_back({QStringLiteral("photo"), photos});
            return true;
        }
        // The stored photo field is turned into paths. When it matches the current photo text, no
        // field is added and the flag stays false.
        const QString stored = m_photos->StoredToPaths(AdStore::Program().GetAdField(section(), m_adId, QStringLiteral("photo")));
        if (m_photos->GetPhotoText() == stored)
            return true;
        *changed = true;
        // SavePhotos receives the stored value as well as the new one.
        fields.push_back({QStringLiteral("photo"), m_photos->SavePhotos(stored)});
        return true;
    } catch (const PhotoError& e) {
        // Nothing of the ad is written: the form stays open with all it holds.
        SkinMessageDlg(QStringLiteral("%1\nThe ad is not saved: what you entered stays in this window. Remove that photo "
                                      "or choose it again, then save again.")
                           .arg(e.message()),
                       MsgDlgType::Error, mbOK);
    } catch (const DbError& e) {
        SkinMessageDlg(QStringLiteral("The photos could not be copied: %1").arg(e.message()), MsgDlgType::Error, mbOK);
    }
    // Reached only after one of the errors above.
    return false;
}

bool TAdEditor::SaveClick()
{
    if (!m_box)
        return false;   // the form is not showing
    const bool isNewAd = isNew();
    // The right checked depends on the mode: adding or editing.
    if (!HasRight(QString::fromLatin1(isNewAd ? right::AdvAdd : right::AdvEdit), true))
        return false;
    QObject::disconnect(m_pasteRefusal);   // the check says what it finds
    // Checks run in order: validation, text lengths, the form's own CheckBeforeSave, then the row
    // check. The first that fails stops the save with nothing written.
    if (!m_box->Validate()) {
        if (EditorHint)
            ShowPriceHint(false);   // moved off the messages it would cover
        return false;
    }
    if (!TextsFitTheirRooms())
        return false;
    if (!CheckBeforeSave())
        return false;
    AdStore& store = AdStore::Program();
    // The form saves the ad it was opened on, whatever row of the list is
    // current by now; an ad that is no longer in the table is not written
    // (and no photo is copied for it).
    if (!isNewAd && !store.CheckAdToUpdate(section(), m_adId))
        return false;
    // Changes are worked out before the photos are added, so the photo field is never filtered
    // here; SavePhotosInto judges it on its own.
    AdFields fields = ChangedFields(CollectFields());
    Settings settings = Settings::Program();
    // Settings are written before the photos are copied, so a photo failure still leaves the
    // remembered choices written.
    WriteRemembered(settings);
    if (isNewAd)
        WriteSettingsOrReport([&] { WriteExtraSettings(settings); });
    WriteSettingsOrReport([&] { WriteChoiceSettings(settings); });
    bool photosChanged = false;
    if (!SavePhotosInto(fields, &photosChanged))
        return false;
    // The store passes the database, the ad's id and the hash to AfterStore.
    const AdStore::AlsoWrite alsoWrite = [this](Database& db, qint64 adId, const QString& hash) {
        AfterStore(db, adId, hash);
    };
    if (isNewAd) {
        QString hash;
        // A new ad clears the form after storing, so the form stays open for the next one.
        if (!store.AddAd(section(), fields, &hash, alsoWrite))
            return false;
        ClearForm();
        AfterStored();
        return true;
    }
    // An edit passes the photo flag to UpdateAd and closes the dialog only after the update
    // succeeds.
    if (!store.UpdateAd(section(), m_adId, fields, photosChanged, alsoWrite))
        return false;
    accept();
    AfterStored();
    return true;
}

} // namespace kt
