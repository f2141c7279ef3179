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
#include <QLineEdit>

namespace kt {

using namespace editor_frame;

QString TAdEditor::SaveCustom(const ColumnSpec&, bool* include)
{
    *include = false;
    return QString();
}

void TAdEditor::WriteExtraSettings(Settings&) {}

QString TAdEditor::ColumnValue(const ColumnSpec& column, bool* include)
{
    const When when = isNew() ? column.onAdd : column.onEdit;
    *include = when != When::Never;
    if (!*include)
        return QString();
    QWidget* c = Control(QString::fromLatin1(column.control));
    auto* combo = qobject_cast<QComboBox*>(c);
    const int index = combo ? combo->currentIndex() : -1;
    QString value;
    switch (column.kind) {
    case ColumnKind::Text:
        value = SavedText(c);
        break;
    case ColumnKind::ComboText:
        value = combo ? combo->currentText() : QString();
        break;
    case ColumnKind::ItemIndex:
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
        value = used && used->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    }
    case ColumnKind::Presence:
        value = QString::number(CheckedRadioTag({Box(QString::fromLatin1(kPresenceNames[0])),
                                                 Box(QString::fromLatin1(kPresenceNames[1])),
                                                 Box(QString::fromLatin1(kPresenceNames[2]))}));
        break;
    case ColumnKind::OptionMask:
        value = QString::number(CheckedOptions());
        break;
    case ColumnKind::Custom:
        return SaveCustom(column, include);
    }
    switch (when) {
    case When::Always:
    case When::Never:
        break;
    case When::NotEmpty:
        *include = !FieldText(c).isEmpty();
        break;
    case When::ZeroWhenEmpty:
        value = value.trimmed();
        if (value.isEmpty())
            value = QStringLiteral("0");
        break;
    case When::PositiveIndex:
        *include = index >= 1;
        break;
    }
    return value;
}

AdFields TAdEditor::CollectFields()
{
    AdFields fields;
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
    if (isNew()) {
        const QString contact = SavedText(Control(QStringLiteral("fCON1"))) + QLatin1Char(' ')
                                + SavedText(Control(QStringLiteral("fCON2"))) + QLatin1Char(' ')
                                + SavedText(Control(QStringLiteral("fCON3")));
        if (contact != QLatin1String("  "))
            fields.push_back({QStringLiteral("contact"), contact});
    } else {
        const QString contact = SavedText(Control(QStringLiteral("fCON1")));
        if (!contact.trimmed().isEmpty())
            fields.push_back({QStringLiteral("contact"), contact});
    }
    const QString mainContact = SavedText(Control(QStringLiteral("fMAINCON")));
    if (!mainContact.isEmpty())
        fields.push_back({QStringLiteral("maincontact"), mainContact});
}

void TAdEditor::WriteRemembered(Settings& settings)
{
    // A settings file that cannot be written loses the remembered choices, never the ad.
    WriteSettingsOrReport([&] { WriteRememberedValues(settings); });
}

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

bool TAdEditor::SavePhotosInto(AdFields& fields, bool* changed)
{
    *changed = false;
    if (!m_photos)
        return true;
    try {
        if (isNew()) {
            const QString photos = m_photos->SavePhotos(QString());
            if (!photos.isEmpty())
                fields.push_back({QStringLiteral("photo"), photos});
            return true;
        }
        const QString stored = m_photos->StoredToPaths(AdStore::Program().GetAdField(section(), m_adId, QStringLiteral("photo")));
        if (m_photos->GetPhotoText() == stored)
            return true;
        *changed = true;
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
    return false;
}

bool TAdEditor::SaveClick()
{
    if (!m_box)
        return false;   // the form is not showing
    const bool isNewAd = isNew();
    if (!HasRight(QString::fromLatin1(isNewAd ? right::AdvAdd : right::AdvEdit), true))
        return false;
    QObject::disconnect(m_pasteRefusal);   // the check says what it finds
    if (!m_box->Validate()) {
        if (EditorHint)
            ShowPriceHint(false);   // moved off the messages it would cover
        return false;
    }
    if (!CheckBeforeSave())
        return false;
    AdStore& store = AdStore::Program();
    // The form saves the ad it was opened on, whatever row of the list is
    // current by now; an ad that is no longer in the table is not written
    // (and no photo is copied for it).
    if (!isNewAd && !store.CheckAdToUpdate(section(), m_adId))
        return false;
    AdFields fields = CollectFields();
    Settings settings = Settings::Program();
    WriteRemembered(settings);
    if (isNewAd)
        WriteSettingsOrReport([&] { WriteExtraSettings(settings); });
    WriteSettingsOrReport([&] { WriteChoiceSettings(settings); });
    bool photosChanged = false;
    if (!SavePhotosInto(fields, &photosChanged))
        return false;
    const AdStore::AlsoWrite alsoWrite = [this](Database& db, qint64 adId, const QString& hash) {
        AfterStore(db, adId, hash);
    };
    if (isNewAd) {
        QString hash;
        if (!store.AddAd(section(), fields, &hash, alsoWrite))
            return false;
        ClearForm();
        AfterStored();
        return true;
    }
    if (!store.UpdateAd(section(), m_adId, fields, photosChanged, alsoWrite))
        return false;
    accept();
    AfterStored();
    return true;
}

} // namespace kt
