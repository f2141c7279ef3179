/*
 * Implements the frame shared by the ad editors. The constructor builds the three tabs and the
 * Add/Save, Cancel and Clear buttons, then registers the form. Each showing that m_opening counts
 * as an opening runs FormShow then FormActivate, and the matching hiding runs FormClose then
 * Closing. FormShow creates the photo list, the type-ahead selector and the error box for that
 * showing, and FormClose and the destructor free them. The rest serves the one price hint window
 * of all editors (EditorHint) and the exclusive check-box groups.
 */
#include "editors/frame/AdEditor.h"

#include "core/photos/PhotoList.h"
#include "core/widgets/ComboBoxSel.h"
#include "core/widgets/ErrorBox.h"
#include "core/widgets/HintWindow.h"
#include "core/widgets/RadioTags.h"
#include "editors/frame/AdEditorShared.h"
#include "editors/frame/EditorCombo.h"
#include "editors/frame/EditorRegistry.h"
#include "platform/Skin.h"
#include "sections/SectionRegistry.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace kt {

using namespace editor_frame;

namespace {

// Indices 0 to 2 follow FieldSpec::tab: basic information, additional parameters, contacts.
const char* const kTabCaptions[3] = {"  Basic information", "        Additional parameters      ",
                                     "         Contacts"};

} // namespace

// A single pointer serves every editor, so each form checks that the hint's owner lies in its own
// window before acting on it.
TMyHintWindow* EditorHint = nullptr;

TAdEditor::TAdEditor(const EditorTraits& traits, QWidget* parent)
    : QDialog(parent)
    , m_traits(traits)
{
    setObjectName(QString::fromLatin1(traits.objectName));
    setWindowTitle(QString::fromUtf8(traits.caption));
    // With CustomizeWindowHint, only the title bar is shown and the default window buttons are
    // not.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QString::fromLatin1(traits.pageControl));
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(traits.tabs[static_cast<size_t>(i)]));
        m_pages->addTab(page, QString::fromLatin1(kTabCaptions[i]));
        m_tabs[static_cast<size_t>(i)] = page;
        m_tabBottom[static_cast<size_t>(i)] = kTop;
        // Each page's events pass through this form's eventFilter.
        page->installEventFilter(this);
    }
    // The price hint belongs to the price field: another tab never shows it.
    connect(m_pages, &QTabWidget::currentChanged, this, [] { FreeHintWindow(EditorHint); });

    auto makeButton = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Neither button is auto-default or default, so QDialog's own Enter handling clicks no
        // button.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    // The caption, like the Clear button's visibility below, follows the mode at construction;
    // FormActivate hides Clear again for an Edit showing.
    m_save = makeButton(traits.saveButton, isNew() ? QStringLiteral("Add") : QStringLiteral("Save"));
    m_cancel = makeButton(traits.cancelButton, QString::fromUtf8(traits.cancelCaption));
    m_clear = makeButton(traits.clearButton, QStringLiteral("Clear"));
    m_clear->setVisible(isNew());
    // A lambda is used because SaveClick returns a bool, which this connection discards.
    connect(m_save, &QAbstractButton::clicked, this, [this] { SaveClick(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &TAdEditor::CancelClick);
    connect(m_clear, &QAbstractButton::clicked, this, &TAdEditor::ClearForm);

    BuildContacts();
    RegisterEditor(this);
    // The application's switches to and from other programs (the price hint).
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &TAdEditor::ApplicationStateChanged);
}

TAdEditor::~TAdEditor()
{
    // Nothing of the form may answer its controls' signals or events from
    // here on: the hiding and destruction of the children sends some.
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        disconnect(child, nullptr, this, nullptr);
    }
    // The hint is freed only when its owner lies in this form, since another editor may own it.
    if (EditorHint && EditorHint->owner() && EditorHint->owner()->window() == this)
        FreeHintWindow(EditorHint);
    // The owned helpers are destroyed here, while the child widgets still exist; QObject deletes
    // the children only after this body has run.
    m_box.reset();
    m_photos.reset();
    m_typeAhead.reset();
    m_opening = WindowOpening();
    UnregisterEditor(this);
}

// --- Controls ----------------------------------------------------------------------

QWidget* TAdEditor::Control(const QString& name) const
{
    // The table of registered controls is searched first, with case ignored by lowering the key.
    // Only then does a slower search of all children run.
    if (QWidget* w = m_controls.value(name.toLower()))
        return w;
    // Controls made at run time (photo rows, the video field).
    for (QWidget* w : findChildren<QWidget*>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QComboBox* TAdEditor::Combo(const QString& name) const
{
    return Control<QComboBox>(name);
}

QLineEdit* TAdEditor::Edit(const QString& name) const
{
    return Control<QLineEdit>(name);
}

QAbstractButton* TAdEditor::Box(const QString& name) const
{
    return Control<QAbstractButton>(name);
}

QLabel* TAdEditor::Label(const QString& name) const
{
    return m_labels.value(name.toLower());
}

QWidget* TAdEditor::Page(int index) const
{
    // An index outside 0 to 2 gives null.
    return index >= 0 && index < 3 ? m_tabs[static_cast<size_t>(index)] : nullptr;
}

QString TAdEditor::FieldText(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return m->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return QString();
}

void TAdEditor::SetFieldText(QWidget* w, const QString& text)
{
    // A choice list, or any other widget, is left unchanged.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        e->setCursorPosition(0);   // a field too narrow for its text shows its start
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m->setPlainText(t);
    }
}

// --- Life cycle --------------------------------------------------------------------

void TAdEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The set-up runs only for the show event that m_opening counts as the opening, not for every
    // show event.
    if (m_opening.opens(event)) {
        FormShow();
        FormActivate();
    }
}

void TAdEditor::hideEvent(QHideEvent* event)
{
    if (m_opening.hidden(event)) {
        FormClose();
        Closing();
    }
    QDialog::hideEvent(event);
}

void TAdEditor::FormShow()
{
    // FormReady stays false while the controls are filled, which keeps the change handlers quiet.
    FormReady = false;
    ShowDictionaries();
    const int s = section();
    m_photos = std::make_unique<TPhotoList>(this, 1, QStringLiteral("classic"),
                                            PhotoPlace{ToQString(PhotoDirs[s]), ToQString(PhotoPrefixes[s])});
    WatchTree(this);
    if (m_traits.typeAheadSelector)
        m_typeAhead = std::make_unique<TComboBoxSel>(this);
    ApplyModeLayout();
    if (isNew()) {
        ClearForm();
        // FormReady is set false again after ClearForm, so the fill stays quiet until the end of
        // the showing or the activation.
        FormReady = false;
    } else {
        m_photos->LoadFromStored(m_row.value(QStringLiteral("photo")));
        SetFieldText(m_photos->VideoField(), m_row.value(QStringLiteral("video_url")).trimmed());
    }
    // What neither filled of the lists a dictionaries load left unread.
    LoadFollowers();
    ShowExtra();
    // The error box is rebuilt at each showing, after the controls are filled.
    m_box = std::make_unique<TErrorBox>();
    m_box->Name = QStringLiteral("ErrorBox !!!");
    BuildRules(*m_box);
    // This must come after all the loading; otherwise the form's own filling would count as the
    // user's changes when an Edit form saves.
    NoteShownValues();
    // Which of FormShow and FormActivate sets FormReady depends on readyAtActivate.
    if (!m_traits.readyAtActivate)
        FormReady = true;
}

void TAdEditor::FormActivate()
{
    m_pages->setCurrentIndex(0);
    if (m_traits.focusOnActivate)
        if (QWidget* w = Control(QString::fromLatin1(m_traits.focusOnActivate)))
            w->setFocus(Qt::OtherFocusReason);
    // This also covers a form whose mode changed after construction, whose Clear button could
    // still be shown.
    if (!isNew())
        m_clear->hide();
    if (m_traits.readyAtActivate)
        FormReady = true;
}

void TAdEditor::FormClose()
{
    // The notes of what was shown are emptied, so the next showing does not compare against this
    // ad.
    m_showsStored = false;
    m_shownColumns.clear();
    m_shownStates.clear();
    m_shownTexts.clear();
    FreeHintWindow(EditorHint);
    m_pages->setCurrentIndex(0);
    m_box.reset();
    m_photos.reset();
    m_typeAhead.reset();
    if (m_traits.readyAtActivate)
        FormReady = false;
}

void TAdEditor::CancelClick()
{
    // reject closes the modal dialog; the hiding then runs FormClose and Closing.
    reject();
}

// --- Paired boxes ------------------------------------------------------------------------

void TAdEditor::ExclusiveToggle(QAbstractButton* box, bool checked, const QStringList& group)
{
    // Only a check acts: it unchecks the other boxes of the group, so at most one stays checked.
    if (!checked)
        return;
    for (const QString& name : group)
        if (QAbstractButton* other = Box(name); other && other != box)
            other->setChecked(false);
}

void TAdEditor::ExclusiveClick(QAbstractButton* box, bool checked, const QStringList& group)
{
    // While FormReady is false, unchecks made by the form's own filling are left as they are.
    if (checked || !FormReady)
        return;
    for (const QString& name : group)
        if (QAbstractButton* other = Box(name); other && other != box && other->isChecked())
            return;
    // Unchecking the group's only checked box checks it again, so a click never leaves the group
    // empty.
    box->setChecked(true);
}

// --- Price hint --------------------------------------------------------------------------

void TAdEditor::ShowPriceHint(bool create)
{
    QWidget* price = m_traits.priceField ? Control(QString::fromLatin1(m_traits.priceField)) : nullptr;
    // A form without a price field shows no hint.
    if (!price)
        return;
    QComboBox* currency = m_traits.currencyField ? Combo(QString::fromLatin1(m_traits.currencyField)) : nullptr;
    const QString text = PriceHintText(FieldText(price), currency ? currency->currentText() : QString());
    if (!EditorHint) {
        // Made only while the price or its currency is being entered: a
        // change made by the form itself (its defaults, a load, Clear)
        // leaves no hint over the other fields.
        const QWidget* focus = focusWidget();
        if (!create || !focus || (focus != price && focus != currency))
            return;
        EditorHint = ShowControlHint(price);
        EditorHint->SetBoundary(this);   // its text fits between the price's left edge and the form's right edge
    }
    // A refusal's words under the price stay in view: the hint stands below them.
    EditorHint->SetKeepClear(m_box ? m_box->ShownMessage(price) : nullptr);
    EditorHint->ShowText(text);
}

void TAdEditor::ApplicationStateChanged(Qt::ApplicationState state)
{
    // An always-on-top window would otherwise stand over the other
    // program; it comes back as it was when the price is still being entered.
    if (!EditorHint || !EditorHint->owner() || EditorHint->owner()->window() != this)
        return;
    // When the application loses focus the hint is hidden, not freed, so it can come back as it
    // was.
    if (state != Qt::ApplicationActive) {
        EditorHint->hide();
        return;
    }
    const QWidget* focus = focusWidget();
    const QWidget* price = m_traits.priceField ? Control(QString::fromLatin1(m_traits.priceField)) : nullptr;
    const QWidget* currency = m_traits.currencyField ? Control(QString::fromLatin1(m_traits.currencyField)) : nullptr;
    // The hint comes back only while the form is open and the price or the currency has the focus.
    if (m_opening.open() && focus && (focus == price || focus == currency))
        EditorHint->show();
}

void TAdEditor::PriceChanged()
{
    if (FormReady && m_opening.open())
        ShowPriceHint(true);
}

void TAdEditor::CurrencyCloseUp()
{
    // Unlike PriceChanged, this does not wait for FormReady.
    if (m_opening.open())
        ShowPriceHint(true);
}

void TAdEditor::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The hint is moved along with the form only when hintFollowsMove is set.
    if (m_traits.hintFollowsMove && m_opening.open() && EditorHint)
        EditorHint->FollowOwner();
}

void TAdEditor::mousePressEvent(QMouseEvent* event)
{
    if (m_traits.hintFollowsMove) {
        // With hintFollowsMove, a click on the form frees the hint. Otherwise a left click
        // re-places it and returns before the base handler.
        FreeHintWindow(EditorHint);
    } else if (EditorHint && event->button() == Qt::LeftButton) {
        EditorHint->FollowOwner();
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace kt
