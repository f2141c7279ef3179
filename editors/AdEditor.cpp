/*
 * A modal dialog for adding or editing one ad, built from tables of field specs: the constructor
 * makes three tab pages, the buttons and the contacts tab, and BuildFields then lays out the
 * section's fields, the photo row and the dialog's size. Controls are found by case-insensitive
 * name through m_controls, and each typed control gets a FieldRuntime in m_runtime that drives
 * KeyPress. Each opening (FormShow, FormActivate) makes a fresh photo list and error box. LoadAd
 * fills an edit form from a stored row. SaveClick validates, collects the column values and adds
 * or updates the ad through AdStore. An event filter on every child widget handles keys, focus and
 * the shared price hint.
 */
#include "editors/AdEditor.h"

#include "core/DataModule.h"
#include "core/HintWindow.h"
#include "core/KeyboardLayout.h"
#include "core/PhotoFiles.h"
#include "core/PhotoList.h"
#include "core/RadioTags.h"
#include "core/Rights.h"
#include "core/Settings.h"
#include "core/SkinMessageDlg.h"
#include "core/TextHelpers.h"
#include "editors/EditorCombo.h"
#include "editors/EditorRegistry.h"
#include "platform/Skin.h"
#include "sections/SectionRegistry.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>

namespace kt {

// The price hint window that every editor shares. It is null while no hint exists; ShowPriceHint
// creates it and FreeHintWindow releases it.
TMyHintWindow* EditorHint = nullptr;

namespace {

// Where fields go on a tab: two columns of label and control.
constexpr int kLabelX[2] = {8, 346};
// Control columns start 124 px right of their label columns (8 → 132, 346 → 470); labels and
// fields of a row share the same y.
constexpr int kControlX[2] = {132, 470};
constexpr int kControlWidth = 190;
// Vertical step of one row; a spec with rows = n takes n * 27 px of its column.
constexpr int kRowHeight = 27;
constexpr int kFieldHeight = 21;
constexpr int kTop = 10;
// The dialog's width is kPageWidth + 12, and the Save and Cancel buttons are placed from its right
// end.
constexpr int kPageWidth = 680;
// Six photo rows and the video row under them.
constexpr int kPhotoBlockHeight = 6 * (kFieldHeight + 4) + 56;

// Captions indexed like m_tabs; the padding with spaces widens the tabs.
const char* const kTabCaptions[3] = {"  Basic information", "        Additional parameters      ",
                                     "         Contacts"};
// Names of the three presence radios. Their tags are set in MakeField: present 1, byorder 2,
// ontheway 3. This array order is not the tag order, so each caller lists the boxes itself.
const char* const kPresenceNames[3] = {"rb_present", "rb_ontheway", "rb_byorder"};
// Shown under the contacts and as the tooltip of every memo, because a plain Enter saves the form.
const char* const kCtrlEnterHint = "Press [Ctrl] + [Enter] for new line";

// Messages of the validation rules added through Rules.
const QString kNecessarily = QStringLiteral("necessarily for filling");
const QString kIncorrect = QStringLiteral("incorrect value");

// m_controls and m_labels are keyed by lower-case names, so all lookups by name ignore case.
QString Lower(const char* name)
{
    return QString::fromLatin1(name).toLower();
}

// KeyPress may get an event for a memo's viewport rather than the memo itself; this tells the two
// apart.
bool IsMemo(const QWidget* w)
{
    return qobject_cast<const QPlainTextEdit*>(w) != nullptr;
}

} // namespace

// --- Construction ------------------------------------------------------------------

TAdEditor::TAdEditor(const EditorTraits& traits, QWidget* parent)
    : QDialog(parent)
    , m_traits(traits)
{
    // Control lookups, validation and layout all go by object names, so the dialog and its parts
    // take their names from the traits.
    setObjectName(QString::fromLatin1(traits.objectName));
    setWindowTitle(QString::fromUtf8(traits.caption));
    // A title bar without the window's own buttons: the form is closed through Cancel, Escape or a
    // successful save.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // The three pages hold every field; fields address them by index 0 to 2 through m_tabs.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QString::fromLatin1(traits.pageControl));
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(traits.tabs[static_cast<size_t>(i)]));
        m_pages->addTab(page, QString::fromLatin1(kTabCaptions[i]));
        m_tabs[static_cast<size_t>(i)] = page;
        m_tabBottom[static_cast<size_t>(i)] = kTop;
        // The page filter sees ChildAdded, which gives later children the key filter, and mouse
        // presses, which close the hint on the first page.
        page->installEventFilter(this);
    }

    // No button is autoDefault or default, so Enter reaches KeyPress, which saves from any field,
    // instead of QDialog pressing a default button.
    auto makeButton = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    // The caption follows the mode at construction; SetMode changes it and the Clear button's
    // visibility later.
    m_save = makeButton(traits.saveButton, isNew() ? QStringLiteral("Add") : QStringLiteral("Save"));
    m_cancel = makeButton(traits.cancelButton, QStringLiteral("Cancel"));
    m_clear = makeButton(traits.clearButton, QStringLiteral("Clear"));
    m_clear->setVisible(isNew());
    // The lambda drops SaveClick's bool result.
    connect(m_save, &QAbstractButton::clicked, this, [this] { SaveClick(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &TAdEditor::CancelClick);
    connect(m_clear, &QAbstractButton::clicked, this, &TAdEditor::ClearForm);

    // The contacts tab depends only on the mode at construction; the other fields come later from
    // BuildFields.
    BuildContacts();
    RegisterEditor(this);
}

// The event filters and connections are cut first, so that no handler runs on a half-destroyed
// form while the children are hidden and deleted.
TAdEditor::~TAdEditor()
{
    // Nothing of the form may answer its controls' signals or events from
    // here on: the hiding and destruction of the children sends some.
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        disconnect(child, nullptr, this, nullptr);
    }
    // The hint is shared by all editors, so it is released only when the window it belongs to is
    // this dialog.
    if (EditorHint && EditorHint->owner() && EditorHint->owner()->window() == this)
        FreeHintWindow(EditorHint);
    // The error box and photo list are released here, while the child widgets still exist; Qt
    // deletes the children after this body.
    m_box.reset();
    m_photos.reset();
    // With m_showing false, the late handlers that check it (PriceChanged, CurrencyCloseUp,
    // moveEvent) do nothing.
    m_showing = false;
    UnregisterEditor(this);
}

// Draws a caption 3 px lower than the field at the same y, so its text lines up with a 21 px
// field. It registers the caption by lower-case name for Label() and for the star labels of
// validation.
QLabel* TAdEditor::MakeLabel(const QString& text, const QString& name, QWidget* page, int x, int y)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(name);
    SetSkinElement(label, QStringLiteral("kt_stdlabel_b"));
    label->move(x, y + 3);
    label->adjustSize();
    m_labels.insert(name.toLower(), label);
    return label;
}

// New forms and single forms get a main contact, name and e-mail lines plus a 4-row memo: y 10,
// 37, 64, memo at 91, end 199, hint at 201, tab bottom 226. Edit forms get the main contact and
// one Contacts memo at 37, with tab bottom 172. The layout is fixed here, so SetMode does not
// change it.
void TAdEditor::BuildContacts()
{
    QWidget* page = m_tabs[2];
    int y = kTop;
    auto addLine = [&](const char* name, const char* caption) {
        MakeLabel(QString::fromLatin1(caption), QString::fromLatin1(name) + QStringLiteral("_lbl"), page, kLabelX[0], y);
        FieldSpec spec;
        spec.name = name;
        spec.filter = KeyFilter::FreeText;
        spec.maxLength = 255;
        // Contact lines are 300 px wide and accept up to 255 characters of any text.
        MakeField(spec, page, kControlX[0], y, 300);
        y += kRowHeight;
    };
    auto addMemo = [&](const char* name, const char* caption) {
        MakeLabel(QString::fromLatin1(caption), QString::fromLatin1(name) + QStringLiteral("_lbl"), page, kLabelX[0], y);
        FieldSpec spec;
        spec.name = name;
        spec.kind = FieldKind::Memo;
        spec.filter = KeyFilter::FreeText;
        spec.maxLength = 4096;
        spec.rows = 4;
        MakeField(spec, page, kControlX[0], y, 420);
        // A memo takes four rows, 108 px; its box is 4 * 27 - 6 = 102 px high.
        y += 4 * kRowHeight;
    };
    addLine("fMAINCON", "Main contact:");
    if (isNew() || m_traits.singleForm) {
        addLine("fCON1", "Name:");
        addLine("fCON2", "E-mail:");
        addMemo("fCON3", "Additional information:");
    } else {
        addMemo("fCON1", "Contacts:");
    }
    auto* hint = new QLabel(QString::fromLatin1(kCtrlEnterHint), page);
    hint->move(kControlX[0], y + 2);
    hint->adjustSize();
    m_tabBottom[2] = y + kRowHeight;
}

// Makes the control for one spec at (x, y). It records the key rules (filter, maximum length,
// type-ahead, layout switch) that KeyPress applies to that control, and registers the control by
// name.
QWidget* TAdEditor::MakeField(const FieldSpec& spec, QWidget* page, int x, int y, int width)
{
    const QString name = QString::fromLatin1(spec.name);
    QWidget* control = nullptr;
    FieldRuntime rt;
    rt.filter = spec.filter;
    rt.maxLength = spec.maxLength;
    rt.typeAhead = spec.typeAhead;
    rt.latinOnEnter = spec.latinOnEnter;

    auto makeBox = [&](const char* boxName, const char* text, int bx, bool radio) -> QAbstractButton* {
        QAbstractButton* b = radio ? static_cast<QAbstractButton*>(new QRadioButton(page))
                                   : static_cast<QAbstractButton*>(new QCheckBox(page));
        // Radios are not auto-exclusive: ExclusiveToggle and ExclusiveClick keep each group to at
        // most one checked box. This lets a cleared group have none, which the presence rules then
        // report.
        if (auto* r = qobject_cast<QRadioButton*>(b))
            r->setAutoExclusive(false);
        b->setObjectName(QString::fromLatin1(boxName));
        b->setText(text ? QString::fromUtf8(text) : QString());
        // Boxes sit 2 px lower than the field at the same y.
        b->move(bx, y + 2);
        b->adjustSize();
        m_controls.insert(Lower(boxName), b);
        return b;
    };

    switch (spec.kind) {
    case FieldKind::Edit: {
        auto* e = new QLineEdit(page);
        e->setGeometry(x, y, width, kFieldHeight);
        SetSkinElement(e, QStringLiteral("kt_edit"));
        control = e;
        break;
    }
    case FieldKind::Memo: {
        auto* m = new QPlainTextEdit(page);
        m->setGeometry(x, y, width, spec.rows * kRowHeight - 6);
        m->setToolTip(QString::fromLatin1(kCtrlEnterHint));
        m->setTabChangesFocus(true);
        rt.memo = true;
        // A memo's runtime is stored under its viewport here and under the memo itself below.
        // KeyPress finds the memo rules whichever of the two gets the event; with no limit set, a
        // memo allows 4096 characters.
        if (rt.maxLength == 0)
            rt.maxLength = 4096;
        m_runtime.insert(m->viewport(), rt);
        control = m;
        break;
    }
    case FieldKind::Combo:
    case FieldKind::DictCombo:
    case FieldKind::YearCombo:
    case FieldKind::MarksCombo: {
        auto* c = new TEditorCombo(page);
        // Combos are 22 px high, one more than the edits.
        c->setGeometry(x, y, width, kFieldHeight + 1);
        SetSkinElement(c, QStringLiteral("kt_combobox"));
        if (spec.placeholder)
            c->setPlaceholderText(QString::fromUtf8(spec.placeholder));
        // spec.items means something different for each kind: "|"-separated items for Combo, the
        // dictionary name for DictCombo, and the name of the make combo for MarksCombo.
        if (spec.kind == FieldKind::Combo && spec.items)
            c->addItems(QString::fromUtf8(spec.items).split(QLatin1Char('|')));
        else if (spec.kind == FieldKind::DictCombo)
            BindDictionary(c, QString::fromLatin1(spec.items), spec.lead);
        else if (spec.kind == FieldKind::YearCombo)
            RebuildYears(c);
        else if (spec.kind == FieldKind::MarksCombo) {
            // The marks combo uses this model, which LoadMarks refills whenever the make changes.
            m_marks = new QStandardItemModel(this);
            c->setModel(m_marks);
        }
        // KeyPress treats a choice field as never typed into: keys only move the selection.
        rt.choice = true;
        control = c;
        break;
    }
    case FieldKind::Check:
        control = makeBox(spec.name, spec.text, x, false);
        break;
    // Two check boxes 90 px apart that act as an either-or pair while still allowing neither.
    case FieldKind::Pair: {
        const QStringList group{name, QString::fromLatin1(spec.name2)};
        QAbstractButton* a = makeBox(spec.name, spec.text, x, false);
        QAbstractButton* b = makeBox(spec.name2, spec.text2, x + 90, false);
        for (QAbstractButton* box : {a, b}) {
            connect(box, &QAbstractButton::toggled, this, [this, box, group](bool on) { ExclusiveToggle(box, on, group); });
            connect(box, &QAbstractButton::clicked, this, [this, box, group](bool on) { ExclusiveClick(box, on, group); });
        }
        control = a;
        break;
    }
    // Three radios laid out left to right as present, by order, on the way. Their tags 1, 2, 3 are
    // what the Presence column loads and saves.
    case FieldKind::Presence: {
        const QStringList group{QString::fromLatin1(kPresenceNames[0]), QString::fromLatin1(kPresenceNames[1]),
                                QString::fromLatin1(kPresenceNames[2])};
        QAbstractButton* present = makeBox("rb_present", "now in a stock", x, true);
        QAbstractButton* byorder = makeBox("rb_byorder", "by order", x + 125, true);
        QAbstractButton* ontheway = makeBox("rb_ontheway", "on the way", x + 230, true);
        SetTag(present, 1);
        SetTag(byorder, 2);
        SetTag(ontheway, 3);
        for (QAbstractButton* box : {present, byorder, ontheway}) {
            connect(box, &QAbstractButton::toggled, this, [this, box, group](bool on) { ExclusiveToggle(box, on, group); });
            connect(box, &QAbstractButton::clicked, this, [this, box, group](bool on) { ExclusiveClick(box, on, group); });
        }
        control = present;
        break;
    }
    }
    // Check, Pair and Presence boxes are already registered under their own box names by makeBox.
    // For Presence, spec.name itself never becomes a control.
    if (spec.kind != FieldKind::Check && spec.kind != FieldKind::Pair && spec.kind != FieldKind::Presence) {
        control->setObjectName(name);
        m_controls.insert(name.toLower(), control);
    }
    // For Pair and Presence only the first box, the one returned, gets the runtime.
    m_runtime.insert(control, rt);
    return control;
}

// Lays out fields with one y cursor per tab and column, starting at 10. For example, with column 0
// at 64 and column 1 at 37, a fullRow spec with rows 2 goes to y = 64 at x 132 and moves both
// cursors to 118. A sameRow spec goes 6 px right of the previous control and advances no cursor.
void TAdEditor::BuildFields(std::span<const FieldSpec> fields)
{
    int cursor[3][2];
    for (int t = 0; t < 3; ++t)
        cursor[t][0] = cursor[t][1] = kTop;
    QWidget* previous = nullptr;
    for (const FieldSpec& spec : fields) {
        m_fields.push_back(spec);
        // Out-of-range tab or column values are clamped to the nearest page or column.
        const int t = std::clamp(spec.tab, 0, 2);
        const int c = std::clamp(spec.column, 0, 1);
        QWidget* page = m_tabs[static_cast<size_t>(t)];
        int x = kControlX[c];
        int y = cursor[t][c];
        int width = spec.width > 0 ? spec.width : kControlWidth;
        if (spec.sameRow && previous) {
            x = previous->x() + previous->width() + 6;
            y = previous->y();
        } else if (spec.fullRow) {
            y = std::max(cursor[t][0], cursor[t][1]);
            x = kControlX[0];
            cursor[t][0] = cursor[t][1] = y + spec.rows * kRowHeight;
        } else {
            cursor[t][c] = y + spec.rows * kRowHeight;
        }
        QLabel* label = nullptr;
        if (spec.caption) {
            const QString labelName = spec.label ? QString::fromLatin1(spec.label)
                                                 : QString::fromLatin1(spec.name) + QStringLiteral("_lbl");
            label = MakeLabel(QString::fromUtf8(spec.caption), labelName, page,
                              spec.fullRow ? kLabelX[0] : kLabelX[c], y);
            // The caption's kt_toggles property names its box; eventFilter toggles the box when
            // the caption is clicked.
            if (spec.kind == FieldKind::Check)
                label->setProperty("kt_toggles", QString::fromLatin1(spec.name));   // a click on the caption toggles the box
        }
        previous = MakeField(spec, page, x, y, width);
        // A check box whose caption is longer than the caption column stands
        // right after its caption instead of under it.
        if (label && spec.kind == FieldKind::Check) {
            // For example, a caption at 8 that is 150 px wide ends at 164, which is past the
            // control column at 132, so the box moves to x 164.
            const int captionEnd = label->x() + label->sizeHint().width() + 6;
            if (captionEnd > previous->x())
                previous->move(captionEnd, previous->y());
        }
        // The make combo is looked up now, so it must come before its marks combo in the spec
        // list; otherwise the marks never reload.
        if (spec.kind == FieldKind::MarksCombo && spec.items)
            if (QComboBox* parent = Combo(QString::fromLatin1(spec.items)))
                connect(parent, &QComboBox::currentIndexChanged, this, [this] { LoadMarks(); });
    }
    // A tab's bottom is the larger of its cursors and what the contacts or check grids reached
    // earlier.
    for (int t = 0; t < 3; ++t)
        m_tabBottom[static_cast<size_t>(t)] =
            std::max(m_tabBottom[static_cast<size_t>(t)], std::max(cursor[t][0], cursor[t][1]));
    // The photo block goes 4 px under the first tab's fields and takes 6 * 25 + 56 = 206 px.
    BuildPhotoRow(m_tabBottom[0] + 4);
    m_tabBottom[0] += 4 + kPhotoBlockHeight;

    // Price hint: the price field and its currency list.
    if (m_traits.priceField)
        if (QWidget* price = Control(QString::fromLatin1(m_traits.priceField))) {
            // Every edit of the price text refreshes the hint, through PriceChanged.
            if (auto* e = qobject_cast<QLineEdit*>(price))
                connect(e, &QLineEdit::textChanged, this, &TAdEditor::PriceChanged);
        }
    if (m_traits.currencyField)
        if (auto* currency = Control<TEditorCombo>(QString::fromLatin1(m_traits.currencyField))) {
            connect(currency, &QComboBox::currentIndexChanged, this, &TAdEditor::PriceChanged);
            connect(currency, &TEditorCombo::closeUp, this, &TAdEditor::CurrencyCloseUp);
            // The hint hides while the currency list is open; CurrencyCloseUp shows it again.
            connect(currency, &TEditorCombo::dropDown, this, [] {
                if (EditorHint)
                    EditorHint->hide();
            });
        }

    // Size: the pages hold their fields, the buttons go under them.
    const int pageHeight = std::max({m_tabBottom[0], m_tabBottom[1], m_tabBottom[2]}) + 8;
    // The page widget's height adds the tab bar's own height to the content.
    m_pages->setGeometry(4, 4, kPageWidth + 4, pageHeight + m_pages->tabBar()->sizeHint().height() + 4);
    const int by = m_pages->geometry().bottom() + 8;
    m_clear->setGeometry(8, by, 90, 25);
    m_save->setGeometry(kPageWidth - 190, by, 90, 25);
    m_cancel->setGeometry(kPageWidth - 92, by, 90, 25);
    // The fixed size is 692 px wide and reaches 8 px below the button row.
    setFixedSize(kPageWidth + 12, by + 25 + 8);
    // Installs the key filter on every widget built so far; widgets added later get it through
    // ChildAdded in eventFilter.
    WatchTree(this);
}

// Builds the first photo line: a read-only path field and the Browse, View, X and Add buttons
// placed from x 438 on. Each button is as wide as its minimum (64, 52, 24, 48) or its size hint,
// whichever is larger, with gaps of 4, 4 and 6 px. With minimum widths, Add lands at 592.
void TAdEditor::BuildPhotoRow(int top)
{
    QWidget* page = m_tabs[0];
    MakeLabel(QStringLiteral("Photo:"), QStringLiteral("Photo_lbl"), page, kLabelX[0], top);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("fPHOTO_1"));
    field->setReadOnly(true);
    field->setGeometry(kControlX[0], top, 300, kFieldHeight);
    FieldRuntime rt;
    rt.filter = KeyFilter::FreeText;
    // A runtime with no length limit (0) for the read-only path field.
    m_runtime.insert(field, rt);
    // Each button at least as wide as the skin needs for its caption, one after the other.
    int x = kControlX[0] + 306;
    auto button = [&](const char* name, const QString& text, int w, int gap) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        w = std::max(w, b->sizeHint().width());
        b->setGeometry(x, top - 1, w, kFieldHeight + 2);
        x += w + gap;
        return b;
    };
    button("ReView_1", QStringLiteral("Browse"), 64, 4)->setToolTip(QStringLiteral("Add photo"));
    button("View_1", QStringLiteral("View"), 52, 4);
    button("DelPhoto_1", QStringLiteral("X"), 24, 6);
    QPushButton* add = button("Add", QStringLiteral("Add"), 48, 0);
    add->move(add->x(), top + 3);
}

// Lays out check boxes column by column. For example, 7 names in 3 columns give columns (680 - 16)
// / 3 = 221 px wide and (7 + 2) / 3 = 3 rows. Box 4 then sits in column 1, row 1, at x 229 and top
// + 24, and the tab bottom becomes top + 72. An empty list makes no boxes.
void TAdEditor::AddCheckGrid(int tab, int top, const QStringList& names, const QStringList& captions, int columns)
{
    QWidget* page = m_tabs[static_cast<size_t>(std::clamp(tab, 0, 2))];
    const int colWidth = (kPageWidth - 16) / std::max(columns, 1);
    const int rowsPerColumn = (static_cast<int>(names.size()) + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new QCheckBox(captions.value(i), page);
        box->setObjectName(names[i]);
        box->move(8 + (i / rowsPerColumn) * colWidth, top + (i % rowsPerColumn) * 24);
        box->adjustSize();
        m_controls.insert(names[i].toLower(), box);
    }
    m_tabBottom[static_cast<size_t>(tab)] = std::max(m_tabBottom[static_cast<size_t>(tab)], top + rowsPerColumn * 24);
}

// The kt_keys property marks widgets that already have the filter, so repeated calls from
// BuildFields, FormShow and ChildAdded skip them.
void TAdEditor::WatchTree(QWidget* root)
{
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (w->property("kt_keys").toBool())
            continue;
        w->setProperty("kt_keys", true);
        w->installEventFilter(this);
    }
}

// --- Controls ----------------------------------------------------------------------

QWidget* TAdEditor::Control(const QString& name) const
{
    // First the registry, then any child with that object name ignoring case, returning the first
    // match found; null when nothing has the name.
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
    // Only captions made through MakeLabel can be found here.
    return m_labels.value(name.toLower());
}

QWidget* TAdEditor::Page(int index) const
{
    // Null for any index outside 0 to 2.
    return index >= 0 && index < 3 ? m_tabs[static_cast<size_t>(index)] : nullptr;
}

// Memo line breaks become CRLF ("a\nb" gives "a\r\nb"); SetFieldText turns them back. Buttons,
// null and unknown widgets give an empty string.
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

// Only edits and memos are written; combos, boxes and null are left as they are.
void TAdEditor::SetFieldText(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m->setPlainText(t);
    }
}

// --- Life cycle --------------------------------------------------------------------

void TAdEditor::showEvent(QShowEvent* event)
{
    // FormShow and FormActivate run once per opening. A spontaneous hide leaves m_showing true, so
    // showing the window again after it, as when it is restored from the taskbar, does not refill
    // the form.
    QDialog::showEvent(event);
    if (!m_showing) {
        m_showing = true;
        FormShow();
        FormActivate();
    }
}

void TAdEditor::hideEvent(QHideEvent* event)
{
    // Only a hide by the program closes the form.
    if (m_showing && !event->spontaneous())
        FormClose();
    QDialog::hideEvent(event);
}

// Each opening builds a new photo list for the section's photo directory and prefix. The widgets
// that list adds then get the key filter. A new form is cleared; an edit form takes its photos and
// video from the row given to LoadAd, which must come first. FormReady is set true here or, with
// readyAtActivate, in FormActivate.
void TAdEditor::FormShow()
{
    FormReady = false;
    const int s = section();
    m_photos = std::make_unique<TPhotoList>(this, 1, QStringLiteral("classic"),
                                            PhotoPlace{ToQString(PhotoDirs[s]), ToQString(PhotoPrefixes[s])});
    WatchTree(this);
    if (isNew()) {
        ClearForm();
        // ClearForm leaves FormReady true, so it is reset and the end of FormShow decides when the
        // form is ready.
        FormReady = false;
    } else {
        m_photos->LoadFromStored(m_row.value(QStringLiteral("photo")));
        SetFieldText(m_photos->VideoField(), m_row.value(QStringLiteral("video_url")).trimmed());
    }
    ShowExtra();
    // A new error box each opening; SaveClick refuses to run without one.
    m_box = std::make_unique<TErrorBox>();
    m_box->Name = QStringLiteral("ErrorBox !!!");
    BuildRules(*m_box);
    if (!m_traits.readyAtActivate)
        FormReady = true;
}

// Each opening starts on the first tab with the traits' focus field focused.
void TAdEditor::FormActivate()
{
    m_pages->setCurrentIndex(0);
    if (m_traits.focusOnActivate)
        if (QWidget* w = Control(QString::fromLatin1(m_traits.focusOnActivate)))
            w->setFocus(Qt::OtherFocusReason);
    if (!isNew())
        m_clear->hide();
    if (m_traits.readyAtActivate)
        FormReady = true;
}

// Dropping the error box and photo list makes SaveClick refuse until the next opening.
void TAdEditor::FormClose()
{
    m_showing = false;
    FreeHintWindow(EditorHint);
    m_pages->setCurrentIndex(0);
    m_box.reset();
    m_photos.reset();
    if (m_traits.readyAtActivate)
        FormReady = false;
}

void TAdEditor::CancelClick()
{
    // reject hides the dialog, and that hide runs FormClose.
    reject();
}

// --- New forms: defaults -----------------------------------------------------------

void TAdEditor::PrefillContacts(const Settings& settings)
{
    // Only new forms take the remembered contacts and town.
    if (!isNew())
        return;
    SetFieldText(Control(QStringLiteral("fCON1")), settings.ReadIniValue(sk::ClName));
    SetFieldText(Control(QStringLiteral("fMAINCON")), settings.ReadIniValue(sk::ClMainName));
    SetFieldText(Control(QStringLiteral("fCON2")), settings.ReadIniValue(sk::ClEmail));
    SetFieldText(Control(QStringLiteral("fCON3")), settings.ReadIniValue(sk::ClRem));
    if (QComboBox* town = Combo(QStringLiteral("CBTown"))) {
        // The cars form has no default town; the others start at Vladivostok.
        const QString last = settings.ReadIniValue(section() == 0 ? sk::LastTownMain : sk::LastTown);
        town->setCurrentIndex(IndexOfText(town, last));
    }
}

void TAdEditor::RebuildYears(QComboBox* combo)
{
    // Signals are blocked so that refilling the years fires no change handlers; the list ends with
    // nothing selected.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(YearItems(CurrentYear()));
    combo->setCurrentIndex(-1);
}

// Resets each spec's control to its default. Pair and Presence find their boxes by name because c
// is only the first box, or not a control at all for Presence. Marks are left out because they
// follow the make through LoadMarks.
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
            static_cast<QComboBox*>(c)->setCurrentIndex(spec.defaultIndex);
            break;
        case FieldKind::YearCombo:
            RebuildYears(static_cast<QComboBox*>(c));
            static_cast<QComboBox*>(c)->setCurrentIndex(spec.defaultIndex);
            break;
        case FieldKind::DictCombo: {
            auto* combo = static_cast<QComboBox*>(c);
            if (spec.defaultId != 0)
                SelectById(combo, spec.defaultId, spec.defaultIndex);
            else
                combo->setCurrentIndex(spec.defaultIndex < combo->count() ? spec.defaultIndex : -1);
            break;
        }
        case FieldKind::MarksCombo:
            break;   // follows the make
        case FieldKind::Check:
            static_cast<QAbstractButton*>(c)->setChecked(false);
            break;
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

// Each remembered combo gets its stored index, or the fallback when the key can't be read as a
// number. An index outside the list gives no selection; for example, a stored 5 with 3 items gives
// -1.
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
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

// With FormReady false, the clicks and price changes this causes are ignored by the handlers that
// check it.
void TAdEditor::ClearForm()
{
    FormReady = false;
    if (m_photos)
        m_photos->Clear();
    ClearFields();
    ApplyRemembered();
    if (QComboBox* town = Combo(QStringLiteral("CBTown"))) {
        // The town goes back to the last one used, else the first town, else none.
        const int i = IndexOfText(town, Settings::Program().ReadIniValue(sk::LastTown));
        town->setCurrentIndex(i >= 0 ? i : (town->count() > 0 ? 0 : -1));
    }
    if (m_photos)
        SetFieldText(m_photos->VideoField(), QString());
    ClearExtra();
    FormReady = true;
}

// Selects the first item only in dictionary combos that still have no selection and have items.
void TAdEditor::DictionariesLoaded()
{
    for (const FieldSpec& spec : m_fields)
        if (spec.kind == FieldKind::DictCombo)
            if (QComboBox* c = Combo(QString::fromLatin1(spec.name)); c && c->currentIndex() < 0 && c->count() > 0)
                c->setCurrentIndex(0);
}

// Refills the marks model with the models of the make selected in the make combo, each item
// carrying a TDataEnum of id and name in Qt::UserRole. With several MarksCombo specs, only the
// last one is served. The first model ends up selected, or none when the list is empty.
void TAdEditor::LoadMarks()
{
    const FieldSpec* marksSpec = nullptr;
    for (const FieldSpec& spec : m_fields)
        if (spec.kind == FieldKind::MarksCombo)
            marksSpec = &spec;
    if (!marksSpec || !m_marks)
        return;
    QComboBox* marks = Combo(QString::fromLatin1(marksSpec->name));
    QComboBox* makes = Combo(QString::fromLatin1(marksSpec->items));
    m_marks->clear();
    const int makeId = ComboSelectedId(makes);
    try {
        Query q(TDtModMain::Instance().DB1);
        q.open(QStringLiteral("SELECT id, name FROM s_marks WHERE id_s_firms = ? ORDER BY name"), {makeId});
        for (int r = 0; r < q.recordCount(); ++r) {
            const TDataEnum row{q.text(r, 0).toInt(), DecodeCharRefs(q.text(r, 1))};
            auto* item = new QStandardItem(row.Name);
            item->setData(QVariant::fromValue(row), Qt::UserRole);
            m_marks->appendRow(item);
        }
    } catch (const DbError&) {
        // No models: the list stays empty and its rule asks for one.
    }
    marks->setCurrentIndex(marks->count() > 0 ? 0 : -1);
}

// --- Edit forms: loading -----------------------------------------------------------

void TAdEditor::LoadAd(qint64 adId, const RowValues& row)
{
    // LoadAd does not set FormReady back; the next opening does.
    FormReady = false;
    m_adId = adId;
    m_row = row;
    // What the ad does not set must not keep the previous ad's choice.
    for (const FieldSpec& spec : m_fields)
        if (spec.kind == FieldKind::Presence)
            for (const char* n : kPresenceNames)
                Box(QString::fromLatin1(n))->setChecked(false);
    // Each column's value is read from the row by its lower-case column name.
    for (const ColumnSpec& column : Columns())
        LoadColumn(column, row.value(Lower(column.column)));
    LoadContacts(row);
}

// The row's contact goes whole into fCON1, whichever contacts layout the form has.
void TAdEditor::LoadContacts(const RowValues& row)
{
    SetFieldText(Control(QStringLiteral("fCON1")), row.value(QStringLiteral("contact")));
    SetFieldText(Control(QStringLiteral("fMAINCON")), row.value(QStringLiteral("maincontact")));
}

// Only single forms change mode, and only while closed; the contacts layout stays as the
// constructor built it.
void TAdEditor::SetMode(EditorMode mode)
{
    if (!m_traits.singleForm || m_showing)
        return;
    m_traits.mode = mode;
    m_save->setText(isNew() ? QStringLiteral("Add") : QStringLiteral("Save"));
    m_clear->setVisible(isNew());
}

// Sets a control from one stored value by column kind. For ItemIndexPlus1, "3" selects item 2,
// while "0", text or any value above the item count selects nothing. ComboText needs an exact text
// match, and DictId selects the item whose id equals the value.
void TAdEditor::LoadColumn(const ColumnSpec& column, const QString& value)
{
    QWidget* c = Control(QString::fromLatin1(column.control));
    auto* combo = qobject_cast<QComboBox*>(c);
    int number = 0;
    const bool isNumber = ParseProgramInt(value, &number);
    switch (column.kind) {
    case ColumnKind::Text:
        SetFieldText(c, value);
        break;
    case ColumnKind::ComboText:
        if (combo) {
            bool year = false;
            for (const FieldSpec& spec : m_fields)
                if (spec.kind == FieldKind::YearCombo && c == Control(QString::fromLatin1(spec.name)))
                    year = true;
            // Year lists are rebuilt first so the value is matched against the current years.
            if (year)
                RebuildYears(combo);
            combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly));
        }
        break;
    case ColumnKind::ItemIndex:
        if (combo)
            combo->setCurrentIndex(isNumber && number < combo->count() ? number : -1);
        break;
    case ColumnKind::ItemIndexPlus1:
        if (combo)
            combo->setCurrentIndex(isNumber && number - 1 < combo->count() ? std::max(number - 1, -1) : -1);
        break;
    case ColumnKind::DictId:
        if (combo) {
            bool parentOfMarks = false;
            for (const FieldSpec& spec : m_fields)
                if (spec.kind == FieldKind::MarksCombo && spec.items
                    && QString::fromLatin1(spec.items).compare(QString::fromLatin1(column.control), Qt::CaseInsensitive) == 0)
                    parentOfMarks = true;
            // The make combo is set with its signals blocked, then its marks are loaded once.
            // LoadMarks selects the first model, so a marks column must come after the make column
            // in Columns() to keep its stored value.
            if (parentOfMarks) {
                {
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
            // The id is turned into a name from column.table, and the name is then matched against
            // the combo's texts.
            const QString name = GetFieldById(TDtModMain::Instance().DB1, value, QString::fromLatin1(column.table),
                                              QStringLiteral("name"));
            combo->setCurrentIndex(name.isEmpty() ? -1 : IndexOfText(combo, name));
        }
        break;
    case ColumnKind::Condition:
        // The control is the "used" box; "0" is new, anything else used.
        if (auto* used = qobject_cast<QAbstractButton*>(c)) {
            if (value == QLatin1String("0"))
                Box(QStringLiteral("cb_use_new"))->setChecked(true);
            else
                used->setChecked(true);
        }
        break;
    case ColumnKind::Presence:
        // Boxes are listed in the order present, by order, on the way; CheckRadioByTag matches the
        // value against their tags.
        CheckRadioByTag({Box(QString::fromLatin1(kPresenceNames[0])), Box(QString::fromLatin1(kPresenceNames[2])),
                         Box(QString::fromLatin1(kPresenceNames[1]))},
                        value);
        break;
    case ColumnKind::OptionMask:
        // A value that is not a number clears every option box.
        CheckOptions(isNumber ? number : 0);
        break;
    case ColumnKind::Custom:
        LoadCustom(column, value);
        break;
    }
}

// Does nothing: a Custom column's value is not loaded here.
void TAdEditor::LoadCustom(const ColumnSpec&, const QString&) {}

// Adds the bit of every checked option box 1 to kOptionCount; missing boxes add nothing.
int TAdEditor::CheckedOptions() const
{
    int mask = 0;
    for (int n = 1; n <= kOptionCount; ++n)
        if (QAbstractButton* b = Box(OptionBoxName(n)); b && b->isChecked())
            mask += OptionBit(n);
    return mask;
}

void TAdEditor::CheckOptions(int mask)
{
    // Box n is checked only when every bit of OptionBit(n) is set in the mask.
    for (int n = 1; n <= kOptionCount; ++n)
        if (QAbstractButton* b = Box(OptionBoxName(n)))
            b->setChecked((mask & OptionBit(n)) == OptionBit(n));
}

// --- Saving ------------------------------------------------------------------------

QString TAdEditor::SaveCustom(const ColumnSpec&, bool* include)
{
    *include = false;
    // Custom columns are left out of the saved fields here.
    return QString();
}

// Writes no extra settings.
void TAdEditor::WriteExtraSettings(Settings&) {}

// Gives a column's saved value and whether it is saved at all, from onAdd or onEdit by mode. An
// unselected combo saves "0" for ItemIndex and "0" for ItemIndexPlus1 (-1 + 1). Custom columns
// return before the When rules apply.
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
        value = FieldText(c);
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
    case ColumnKind::Condition: {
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

// Columns come in Columns() order, then video_url whenever a video field exists, even when empty,
// and then the contacts.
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
    if (isNew()) {
        // For example, "Ann", "" and "" give "Ann  ", which is saved; all three empty give "  ",
        // which is dropped.
        const QString contact = FieldText(Control(QStringLiteral("fCON1"))) + QLatin1Char(' ')
                                + FieldText(Control(QStringLiteral("fCON2"))) + QLatin1Char(' ')
                                + FieldText(Control(QStringLiteral("fCON3")));
        if (contact != QLatin1String("  "))
            fields.push_back({QStringLiteral("contact"), contact});
    } else {
        const QString contact = FieldText(Control(QStringLiteral("fCON1")));
        if (!contact.trimmed().isEmpty())
            fields.push_back({QStringLiteral("contact"), contact});
    }
    // The main contact is saved unless it is empty; a text of spaces counts as not empty.
    const QString mainContact = FieldText(Control(QStringLiteral("fMAINCON")));
    if (!mainContact.isEmpty())
        fields.push_back({QStringLiteral("maincontact"), mainContact});
}

// Each remembered combo's index is stored as a number, -1 when nothing is selected, along with the
// town's text. Contacts are stored only from new forms.
void TAdEditor::WriteRemembered(Settings& settings)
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

// Adds the photo field and reports whether it changed. A new ad saves its photos and adds them
// only when there are any. An edit compares the current photo text with the stored paths and adds
// a new value only when they differ. A copy or database error is shown, and false stops the save.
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
        SkinMessageDlg(QStringLiteral("The photos could not be copied: %1").arg(e.message()), MsgDlgType::Error, mbOK);
    } catch (const DbError& e) {
        SkinMessageDlg(QStringLiteral("The photos could not be copied: %1").arg(e.message()), MsgDlgType::Error, mbOK);
    }
    return false;
}

// The steps run in this order: form open, right to add or edit, validation, CheckBeforeSave, and
// the section's current ad still being m_adId. Then fields are collected, settings written, photos
// saved and the ad added or updated. Settings are written before the store is called, so they stay
// written when the add or update fails. A new ad clears the form, which stays open for the next
// ad; an update closes the dialog.
bool TAdEditor::SaveClick()
{
    if (!m_box)
        return false;   // the form is not showing
    const bool isNewAd = isNew();
    if (!HasRight(QString::fromLatin1(isNewAd ? right::AdvAdd : right::AdvEdit), true))
        return false;
    if (!m_box->Validate())
        return false;
    if (!CheckBeforeSave())
        return false;
    AdStore& store = AdStore::Program();
    if (!isNewAd && store.currentAdId(section()) != m_adId) {
        SkinMessageDlg(QStringLiteral("Record is not updated"), MsgDlgType::Error, mbOK);
        return false;
    }
    AdFields fields = CollectFields();
    Settings settings = Settings::Program();
    WriteRemembered(settings);
    if (isNewAd)
        WriteExtraSettings(settings);
    bool photosChanged = false;
    if (!SavePhotosInto(fields, &photosChanged))
        return false;
    if (isNewAd) {
        QString hash;
        if (!store.AddAd(section(), fields, &hash))
            return false;
        ClearForm();
        return true;
    }
    if (!store.UpdateAd(section(), fields, photosChanged))
        return false;
    accept();
    return true;
}

// --- Validation helpers ----------------------------------------------------------------

TErrorHandler* TAdEditor::Rules(TErrorBox& box, const char* control, const char* starLabel, int group,
                                std::initializer_list<ValidationRule> rules)
{
    // The control and its optional star label are found by name; the handler comes from AddChecks.
    return AddChecks(box, Control(QString::fromLatin1(control)), starLabel ? Label(QString::fromLatin1(starLabel)) : nullptr,
                     rules, group);
}

void TAdEditor::ContactRules(TErrorBox& box)
{
    // The main contact is checked in group 0; the other contact fields in group 1.
    Rules(box, "fMAINCON", "fMAINCON_lbl", 0, {{kNecessarily, QStringLiteral("null")}, {kIncorrect, QStringLiteral("incorrect_value")}});
    if (isNew()) {
        for (const char* name : {"fCON1", "fCON2", "fCON3"})
            Rules(box, name, (QByteArray(name) + "_lbl").constData(), 1,
                  {{kNecessarily, QStringLiteral("null"), true}, {kIncorrect, QStringLiteral("incorrect_value")}});
    } else {
        Rules(box, "fCON1", "fCON1_lbl", 1,
              {{kNecessarily, QStringLiteral("null"), true}, {kIncorrect, QStringLiteral("incorrect_value")}});
    }
}

void TAdEditor::PairRules(TErrorBox& box, const char* first, const char* second, const char* starLabel, int group,
                          const QString& message)
{
    // Only the first box carries the message and the star; the second's message is a single space.
    Rules(box, first, starLabel, group, {{message, QStringLiteral("null"), true}});
    Rules(box, second, nullptr, group, {{QStringLiteral(" "), QStringLiteral("null"), true}});
}

void TAdEditor::PresenceRules(TErrorBox& box, int group)
{
    // The message and the lbl_presence star go with rb_ontheway; the other two radios carry a
    // single space.
    Rules(box, "rb_ontheway", "lbl_presence", group, {{QStringLiteral("specify one of variants"), QStringLiteral("null"), true}});
    Rules(box, "rb_present", nullptr, group, {{QStringLiteral(" "), QStringLiteral("null"), true}});
    Rules(box, "rb_byorder", nullptr, group, {{QStringLiteral(" "), QStringLiteral("null"), true}});
}

// Adds one handler for each of fPhoto_1 to fPhoto_6 and fVideo, found by name on the first page. A
// control that AddControl does not return gets no rule.
void TAdEditor::PhotoRules(TErrorBox& box)
{
    QStringList names;
    for (int i = 1; i <= 6; ++i)
        names << QStringLiteral("fPhoto_%1").arg(i);
    names << QStringLiteral("fVideo");
    for (const QString& name : names) {
        TErrorHandler* h = box.AddHandler();
        if (TErrorHandlerList* entry = h->AddControl(nullptr, nullptr, m_tabs[0], name))
            entry->AddRule(kIncorrect, QStringLiteral("incorrect_value"), false);
    }
}

// --- Paired boxes ------------------------------------------------------------------------

void TAdEditor::ExclusiveToggle(QAbstractButton* box, bool checked, const QStringList& group)
{
    // Checking a box unchecks the rest of its group; unchecking does nothing, so a group may have
    // none checked.
    if (!checked)
        return;
    for (const QString& name : group)
        if (QAbstractButton* other = Box(name); other && other != box)
            other->setChecked(false);
}

// Once the form is ready, a click that unchecks the group's only checked box checks it again, so a
// click can't empty the group.
void TAdEditor::ExclusiveClick(QAbstractButton* box, bool checked, const QStringList& group)
{
    if (checked || !FormReady)
        return;
    for (const QString& name : group)
        if (QAbstractButton* other = Box(name); other && other != box && other->isChecked())
            return;
    box->setChecked(true);
}

// --- Price hint --------------------------------------------------------------------------

void TAdEditor::ShowPriceHint(bool create)
{
    // The hint text comes from the price and the currency. Without a hint window, create decides
    // whether to make one next to the price field.
    QWidget* price = m_traits.priceField ? Control(QString::fromLatin1(m_traits.priceField)) : nullptr;
    if (!price)
        return;
    QComboBox* currency = m_traits.currencyField ? Combo(QString::fromLatin1(m_traits.currencyField)) : nullptr;
    const QString text = PriceHintText(FieldText(price), currency ? currency->currentText() : QString());
    if (!EditorHint) {
        if (!create)
            return;
        EditorHint = ShowControlHint(price);
    }
    EditorHint->ShowText(text);
}

void TAdEditor::PriceChanged()
{
    // Loading and clearing happen while the form is not ready, so they never show the hint.
    if (FormReady && m_showing)
        ShowPriceHint(true);
}

void TAdEditor::CurrencyCloseUp()
{
    if (m_showing)
        ShowPriceHint(true);
}

void TAdEditor::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // When the traits say so, the hint moves with the dialog.
    if (m_traits.hintFollowsMove && m_showing && EditorHint)
        EditorHint->FollowOwner();
}

void TAdEditor::mousePressEvent(QMouseEvent* event)
{
    // With hintFollowsMove any press closes the hint. Otherwise a left press while a hint exists
    // only moves the hint, and the dialog never sees the press.
    if (m_traits.hintFollowsMove) {
        FreeHintWindow(EditorHint);
    } else if (EditorHint && event->button() == Qt::LeftButton) {
        EditorHint->FollowOwner();
        return;
    }
    QDialog::mousePressEvent(event);
}

// --- Keys ----------------------------------------------------------------------------------

bool TAdEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Watches every widget of the dialog: it gives new child widgets the filter, sends key presses
    // in this window to KeyPress, switches the keyboard layout on focus, and manages the hint.
    auto* w = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A child added later, such as a photo row, gets the filter, and through it its own later
        // children too.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            child && !child->property("kt_keys").toBool()) {
            child->setProperty("kt_keys", true);
            child->installEventFilter(this);
        }
        break;
    case QEvent::KeyPress:
        // Popup lists are other windows, so their keys are left alone. A false result from
        // KeyPress lets the widget take the key.
        if (w && w->window() == this)
            return KeyPress(w, static_cast<QKeyEvent*>(event));
        break;
    case QEvent::FocusIn:
        if (w && m_runtime.value(w).latinOnEnter)
            LeaveRussianLayout();
        if (m_traits.priceField && w && w->objectName().compare(QLatin1String(m_traits.priceField), Qt::CaseInsensitive) == 0
            && m_showing) {
            FreeHintWindow(EditorHint);
            ShowPriceHint(true);
        }
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to a popup or to another window keeps the hint, so it survives the currency
        // list opening or a window switch.
        if (w && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
            && ((m_traits.priceField && w->objectName().compare(QLatin1String(m_traits.priceField), Qt::CaseInsensitive) == 0)
                || (m_traits.currencyField
                    && w->objectName().compare(QLatin1String(m_traits.currencyField), Qt::CaseInsensitive) == 0)))
            FreeHintWindow(EditorHint);
        break;
    }
    case QEvent::MouseButtonPress:
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->property("kt_toggles").isValid()) {
            // The caption of a check box toggles it.
            if (QAbstractButton* box = Box(label->property("kt_toggles").toString()); box && box->isVisible()) {
                box->toggle();
                return true;
            }
        }
        // A press on the first page or the tab bar closes the hint.
        if (watched == m_tabs[0] || watched == m_pages->tabBar())
            FreeHintWindow(EditorHint);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Ctrl+Enter in a memo inserts a line break while the text stays within its limit: 4095 characters
// in a 4096 memo may grow, 4096 can't. Any other Enter saves. Escape closes the hint first, else
// cancels the form. Control characters and keys with Ctrl, Alt or Meta pass through. Typed
// characters pass through FilterTypedChar.
bool TAdEditor::KeyPress(QWidget* target, QKeyEvent* event)
{
    const int key = event->key();
    const FieldRuntime rt = m_runtime.value(target);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (rt.memo && (event->modifiers() & Qt::ControlModifier)) {
            // The event may come from the memo's viewport, whose parent is the memo.
            QWidget* memoWidget = IsMemo(target) ? target : target->parentWidget();
            if (auto* memo = qobject_cast<QPlainTextEdit*>(memoWidget);
                memo && memo->toPlainText().size() + 1 <= rt.maxLength)
                memo->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        SaveClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (EditorHint)
            FreeHintWindow(EditorHint);
        else
            CancelClick();
        return true;
    }
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127
        || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar ch = text.at(0);
    if (m_traits.dropBarAtFormLevel && ch == QLatin1Char('|'))
        return true;
    if (rt.choice) {
        auto* combo = qobject_cast<QComboBox*>(target);
        if (combo && rt.typeAhead != TypeAhead::None) {
            if (rt.typeAhead == TypeAhead::Latin)
                LeaveRussianLayout();
            else
                SelectRussianLayout();
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // FireCharIndex picks the next item for the typed character, starting from the current
            // one; -1 leaves the selection as it is.
            const int found = FireCharIndex(items, combo->currentIndex(), ch);
            if (found >= 0)
                combo->setCurrentIndex(found);
        }
        return true;   // a choice list is never typed into
    }
    if (rt.filter == KeyFilter::None && rt.maxLength == 0)
        return false;
    // Memo keys seen on the viewport are applied to the memo that owns it.
    QWidget* field = rt.memo && !IsMemo(target) ? target->parentWidget() : target;
    int selected = 0;
    QString current;
    if (auto* e = qobject_cast<QLineEdit*>(field)) {
        current = e->text();
        selected = static_cast<int>(e->selectedText().size());
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(field)) {
        current = m->toPlainText();
        selected = static_cast<int>(m->textCursor().selectedText().size());
    }
    // The filter returns what to insert: nothing swallows the key; the same single character lets
    // the field take the key itself; anything else is inserted in its place.
    const QString typed = FilterTypedChar(rt.filter, ch, current, selected, rt.maxLength);
    if (typed.isEmpty())
        return true;
    if (typed == text.left(1) && text.size() == 1)
        return false;   // the field takes the key itself
    if (auto* e = qobject_cast<QLineEdit*>(field))
        e->insert(typed);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(field))
        m->insertPlainText(typed);
    return true;
}

} // namespace kt
