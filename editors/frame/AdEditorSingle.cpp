// The editor frame: what the single add-or-edit forms add to it. One form
// serves both modes; the main window sets the mode before each showing, and
// the caption, the buttons and the contacts tab follow it. In add mode the
// contacts are a name, an e-mail and an additional information (name and
// information make the ad's contact); in edit mode the name is hidden and the
// information memo, labelled "Contacts", holds the stored contact. Also here:
// the dependent lists (a list refilled for the id chosen in another) and the
// forms that act on Enter and Esc only in some fields.

#include "editors/frame/AdEditor.h"

#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/ErrorBox.h"
#include "editors/frame/AdEditorShared.h"
#include "editors/frame/EditorRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kt {

using namespace editor_frame;

namespace {

const QString kNecessarily = QStringLiteral("necessarily for filling");
const QString kIncorrect = QStringLiteral("incorrect value");

// The widget's top in add mode, remembered the first time it is laid out.
int AddModeTop(QWidget* w)
{
    QVariant top = w->property("kt_addTop");
    if (!top.isValid()) {
        top = w->y();
        w->setProperty("kt_addTop", top);
    }
    return top.toInt();
}

void PlaceAt(QWidget* w, int top)
{
    if (w)
        w->move(w->x(), top);
}

} // namespace

void TAdEditor::ApplyModeLayout()
{
    if (!m_traits.singleForm)
        return;
    const bool add = isNew();
    const char* caption = add || !m_traits.editCaption ? m_traits.caption : m_traits.editCaption;
    setWindowTitle(QString::fromUtf8(caption));
    // The memo takes the additional information in add mode and the whole
    // contact the add mode joined (name and information) in edit mode.
    SetRoom(Control(QStringLiteral("fCON3")), add ? kContactMemoRoom : kSingleContactRoom);

    QWidget* name = Control(QStringLiteral("fCON1"));
    QWidget* email = Control(QStringLiteral("fCON2"));
    QWidget* extra = Control(QStringLiteral("fCON3"));
    QLabel* nameLabel = Label(QStringLiteral("fCON1_lbl"));
    QLabel* emailLabel = Label(QStringLiteral("fCON2_lbl"));
    QLabel* extraLabel = Label(QStringLiteral("fCON3_lbl"));
    QLabel* hint = Label(QStringLiteral("lCtrlEnter"));
    if (!name || !email || !extra || !nameLabel || !emailLabel || !extraLabel || !hint)
        return;
    // Edit mode closes the gap of the hidden name: everything under it moves
    // up one row, and the name's label, now "Contacts", labels the memo.
    const int row = AddModeTop(email) - AddModeTop(name);
    const int up = add ? 0 : row;
    for (QWidget* w : {static_cast<QWidget*>(email), static_cast<QWidget*>(emailLabel), static_cast<QWidget*>(extra),
                       static_cast<QWidget*>(extraLabel), static_cast<QWidget*>(hint)})
        PlaceAt(w, AddModeTop(w) - up);
    AddModeTop(nameLabel);
    PlaceAt(nameLabel, add ? AddModeTop(nameLabel) : AddModeTop(extraLabel) - up);
    nameLabel->setText(add ? QStringLiteral("Name") : QStringLiteral("Contacts"));
    nameLabel->adjustSize();
    name->setVisible(add);
    extraLabel->setVisible(add);
}

void TAdEditor::ContactsFromSettings()
{
    const Settings settings = Settings::Program();
    SetFieldText(Control(QStringLiteral("fCON1")), settings.ReadIniValue(sk::ClName));
    SetFieldText(Control(QStringLiteral("fMAINCON")), settings.ReadIniValue(sk::ClMainName));
    SetFieldText(Control(QStringLiteral("fCON2")), settings.ReadIniValue(sk::ClEmail));
    SetFieldText(Control(QStringLiteral("fCON3")), settings.ReadIniValue(sk::ClRem));
}

void TAdEditor::SingleContacts(AdFields& fields)
{
    const QString name = FieldText(Control(QStringLiteral("fCON1")));
    const QString email = FieldText(Control(QStringLiteral("fCON2")));
    const QString extra = FieldText(Control(QStringLiteral("fCON3")));
    const QString main = FieldText(Control(QStringLiteral("fMAINCON")));
    if (isNew()) {
        // The name and the additional information; the information alone
        // when no name is given (it is not dropped).
        if (!name.isEmpty())
            fields.push_back({QStringLiteral("contact"), name + QLatin1Char(' ') + extra});
        else if (!extra.trimmed().isEmpty())
            fields.push_back({QStringLiteral("contact"), extra});
        if (!main.isEmpty())
            fields.push_back({QStringLiteral("maincontact"), main});
        if (!email.isEmpty())
            fields.push_back({QStringLiteral("contact_email"), email});
        return;
    }
    // An edit writes what the fields show, an emptied field included (the
    // frame leaves out what the user did not change).
    fields.push_back({QStringLiteral("contact"), extra});
    fields.push_back({QStringLiteral("maincontact"), main});
    fields.push_back({QStringLiteral("contact_email"), email});
}

void TAdEditor::LoadSingleContacts(const RowValues& row)
{
    SetFieldText(Control(QStringLiteral("fCON1")), QString());
    SetFieldText(Control(QStringLiteral("fCON3")), row.value(QStringLiteral("contact")));
    SetFieldText(Control(QStringLiteral("fCON2")), row.value(QStringLiteral("contact_email")));
    SetFieldText(Control(QStringLiteral("fMAINCON")), row.value(QStringLiteral("maincontact")));
}

void TAdEditor::SingleContactRules(TErrorBox& box)
{
    const std::initializer_list<ValidationRule> inGroup{{kNecessarily, QStringLiteral("null"), true},
                                                        {kIncorrect, QStringLiteral("incorrect_value")}};
    Rules(box, "fMAINCON", "fMAINCON_lbl", 0,
          {{kNecessarily, QStringLiteral("null")}, {kIncorrect, QStringLiteral("incorrect_value")}});
    if (isNew()) {
        Rules(box, "fCON1", "fCON1_lbl", 1, inGroup);
        Rules(box, "fCON2", "fCON2_lbl", 1, inGroup);
        Rules(box, "fCON3", "fCON3_lbl", 1, inGroup);
    } else {
        Rules(box, "fCON2", "fCON2_lbl", 1, inGroup);
        Rules(box, "fCON3", "fCON1_lbl", 1, inGroup);   // the memo's label in edit mode
    }
}

bool TAdEditor::FormKeysAct(const QWidget* target) const
{
    if (!m_traits.formKeysIn)
        return true;
    // A memo's viewport or a list's edit stands for its control.
    const QStringList names = QString::fromLatin1(m_traits.formKeysIn).split(QLatin1Char('|'));
    for (const QWidget* w = target; w && w != this; w = w->parentWidget())
        if (names.contains(w->objectName(), Qt::CaseInsensitive))
            return true;
    return false;
}

const FieldSpec* TAdEditor::SpecOf(const QWidget* control) const
{
    if (!control)
        return nullptr;
    for (const FieldSpec& spec : m_fields)
        if (Control(QString::fromLatin1(spec.name)) == control)
            return &spec;
    return nullptr;
}

void TAdEditor::LoadDependent(QComboBox* child)
{
    const FieldSpec* spec = SpecOf(child);
    if (!spec || spec->kind != FieldKind::DependentCombo || !spec->items)
        return;
    const int parentId = ComboSelectedId(Combo(QString::fromLatin1(spec->items)));
    // Read packed, once per parent for every form, and given to the list in
    // one piece: a list may be long. Not while the dictionaries load: the
    // form reads it when it is next loaded or shown.
    const bool later = DictionariesLoading();
    if (later)
        m_unread.insert(child);
    else
        m_unread.remove(child);
    std::shared_ptr<const DictionaryRows> rows;
    if (parentId > 0 && spec->sql && !later) {
        try {
            rows = DictionaryModels::Program().followingRows(TDtModMain::Instance().DB1, QString::fromLatin1(spec->sql),
                                                             parentId, spec->plainNames);
        } catch (const DbError&) {
            // A list that cannot be read stays empty; its rule asks for a choice.
        }
    }
    ShowListRows(child, std::move(rows), spec->lead == DictLead::Any ? DictLead::Any : DictLead::None);
    child->setEnabled(!spec->needsParent || (parentId > 0 && child->count() > 0));
    // An editable list starts without a choice (its placeholder shows);
    // the others select their first item.
    child->setCurrentIndex(spec->editable || child->count() == 0 ? -1 : 0);
    if (spec->editable)
        child->setEditText(QString());
}

} // namespace kt
