// The editor frame: building a form from its field table (fields and their
// labels in two columns per tab, the contacts tab, the photo block).

#include "editors/frame/AdEditor.h"

#include "core/photos/PhotoList.h"
#include "core/photos/PhotoUploader.h"
#include "core/widgets/HintWindow.h"
#include "core/widgets/RadioTags.h"
#include "editors/frame/AdEditorShared.h"
#include "editors/frame/EditorCombo.h"
#include "platform/Skin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <vector>

namespace kt {

using namespace editor_frame;

namespace {

// Where fields go on a tab: two columns of label and control.
constexpr int kLabelX[2] = {8, 346};
constexpr int kControlX[2] = {132, 470};
constexpr int kControlWidth = 190;
constexpr int kFieldHeight = 21;
// The pitch of the lines of a memo, and of a row: a field with the room for
// its validation message under it (the message stands 2 pixels below the
// field, in a 10-pixel font), so that a message never covers the next row.
constexpr int kLinePitch = 27;
constexpr int kMessageRoom = 15;
constexpr int kRowHeight = kFieldHeight + 2 + kMessageRoom;
// What the price hint (6 pixels under its field, one line of its 30-pixel
// font high) needs beyond a row.
constexpr int kPriceHintRoom = 26;

// The height a field of this many lines takes with its message room, for
// a form whose rows are rowHeight apart (0: the frame's row height).
int RowsHeight(int rows, int rowHeight)
{
    return (std::max(rows, 1) - 1) * kLinePitch + (rowHeight > 0 ? rowHeight : kRowHeight);
}
constexpr int kPageWidth = 680;
// Six photo rows and the video row under them.
constexpr int kPhotoBlockHeight = 6 * (kFieldHeight + 4) + 56;

const char* const kCtrlEnterHint = "Press [Ctrl] + [Enter] for new line";

} // namespace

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

void TAdEditor::BuildContacts()
{
    QWidget* page = m_tabs[2];
    const bool separate = isNew() || m_traits.singleForm;
    // The fields stand right of the longest caption and its mark of a required field.
    int controlX = kControlX[0];
    for (const char* caption : {"Main contact:", "Name:", "E-mail:", "Additional information:", "Contacts:"})
        controlX = std::max(controlX, kLabelX[0] + page->fontMetrics().horizontalAdvance(QString::fromLatin1(caption)) + 24);
    int y = kTop;
    auto addLine = [&](const char* name, const char* caption) {
        MakeLabel(QString::fromLatin1(caption), QString::fromLatin1(name) + QStringLiteral("_lbl"), page, kLabelX[0], y);
        FieldSpec spec;
        spec.name = name;
        spec.filter = KeyFilter::FreeText;
        spec.maxLength = kContactLineRoom;
        MakeField(spec, page, controlX, y, 300);
        y += RowsHeight(1, m_traits.rowHeight);
    };
    auto addMemo = [&](const char* name, const char* caption, int textRoom) {
        QLabel* label = MakeLabel(QString::fromLatin1(caption), QString::fromLatin1(name) + QStringLiteral("_lbl"), page,
                                  kLabelX[0], y);
        // A long caption breaks into lines rather than run under the memo
        // (its validation mark goes after it).
        const int room = kControlX[0] - kLabelX[0] - 14;
        if (label->width() > room) {
            label->setWordWrap(true);
            label->setFixedWidth(room);
            label->setFixedHeight(label->heightForWidth(room));
        }
        FieldSpec spec;
        spec.name = name;
        spec.kind = FieldKind::Memo;
        spec.filter = KeyFilter::FreeText;
        spec.maxLength = textRoom;
        spec.rows = 4;
        MakeField(spec, page, controlX, y, 420);
        y += RowsHeight(4, m_traits.rowHeight);
    };
    addLine("fMAINCON", "Main contact:");
    if (separate) {
        addLine("fCON1", "Name:");
        addLine("fCON2", "E-mail:");
        // A single form's memo holds the contact in edit mode (ApplyModeLayout).
        addMemo("fCON3", "Additional information:", kContactMemoRoom);
    } else {
        addMemo("fCON1", "Contacts:", kPairContactRoom);
    }
    auto* hint = new QLabel(QString::fromLatin1(kCtrlEnterHint), page);
    hint->setObjectName(QStringLiteral("lCtrlEnter"));
    m_labels.insert(QStringLiteral("lctrlenter"), hint);
    hint->move(controlX, y);
    hint->adjustSize();
    m_tabBottom[2] = y + RowsHeight(1, m_traits.rowHeight);
}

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
        if (auto* r = qobject_cast<QRadioButton*>(b))
            r->setAutoExclusive(false);
        b->setObjectName(QString::fromLatin1(boxName));
        b->setText(text ? QString::fromUtf8(text) : QString());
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
        if (spec.placeholder)
            e->setPlaceholderText(QString::fromUtf8(spec.placeholder));
        control = e;
        break;
    }
    case FieldKind::Memo: {
        auto* m = new QPlainTextEdit(page);
        m->setGeometry(x, y, width, spec.rows * kLinePitch - 6);
        m->setToolTip(QString::fromLatin1(kCtrlEnterHint));
        m->setTabChangesFocus(true);
        rt.memo = true;
        if (rt.maxLength == 0)
            rt.maxLength = 4096;
        m_runtime.insert(m->viewport(), rt);
        // The memo hands its viewport's mouse events (its menu, drops) to
        // itself in a filter of its own: the form's must come before it.
        m->viewport()->removeEventFilter(this);
        m->viewport()->installEventFilter(this);
        m->viewport()->setProperty("kt_keys", true);
        control = m;
        break;
    }
    case FieldKind::Combo:
    case FieldKind::DictCombo:
    case FieldKind::YearCombo:
    case FieldKind::DependentCombo:
    case FieldKind::MarksCombo: {
        auto* c = new TEditorCombo(page);
        c->setGeometry(x, y, width, kFieldHeight + 1);
        SetSkinElement(c, QStringLiteral("kt_combobox"));
        if (spec.placeholder)
            c->setPlaceholderText(QString::fromUtf8(spec.placeholder));
        if (spec.kind == FieldKind::Combo && spec.items)
            c->addItems(QString::fromUtf8(spec.items).split(QLatin1Char('|')));
        else if (spec.kind == FieldKind::DictCombo)
            BindDictionary(c, QString::fromLatin1(spec.items), spec.lead);
        else if (spec.kind == FieldKind::YearCombo)
            RebuildYears(c, spec.items);
        if (spec.editable) {
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
            if (spec.placeholder)
                c->lineEdit()->setPlaceholderText(QString::fromUtf8(spec.placeholder));
            m_runtime.insert(c->lineEdit(), FieldRuntime{.choice = true});
        }
        else if (spec.kind == FieldKind::MarksCombo) {
            m_marks = new DictionaryModel(DictLead::None, this);
            c->setModel(m_marks);
        }
        // Another list opening over the form takes the price hint away.
        if (!m_traits.currencyField || qstricmp(spec.name, m_traits.currencyField) != 0)
            connect(c, &TEditorCombo::dropDown, this, [] { FreeHintWindow(EditorHint); });
        rt.choice = true;
        control = c;
        break;
    }
    case FieldKind::Check:
        control = makeBox(spec.name, spec.text, x, false);
        break;
    case FieldKind::Pair: {
        const QStringList group{name, QString::fromLatin1(spec.name2)};
        QAbstractButton* a = makeBox(spec.name, spec.text, x, false);
        QAbstractButton* b = makeBox(spec.name2, spec.text2, x + 90, false);
        for (QAbstractButton* box : {a, b}) {
            connect(box, &QAbstractButton::toggled, this, [this, box, group](bool on) { ExclusiveToggle(box, on, group); });
            if (!spec.clearable)
                connect(box, &QAbstractButton::clicked, this, [this, box, group](bool on) { ExclusiveClick(box, on, group); });
        }
        control = a;
        break;
    }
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
    if (spec.kind != FieldKind::Check && spec.kind != FieldKind::Pair && spec.kind != FieldKind::Presence) {
        control->setObjectName(name);
        m_controls.insert(name.toLower(), control);
    }
    m_runtime.insert(control, rt);
    return control;
}

void TAdEditor::BuildFields(std::span<const FieldSpec> fields)
{
    int cursor[3][2];
    for (int t = 0; t < 3; ++t)
        cursor[t][0] = cursor[t][1] = kTop;
    QWidget* previous = nullptr;
    for (const FieldSpec& spec : fields) {
        m_fields.push_back(spec);
        const int t = std::clamp(spec.tab, 0, 2);
        const int c = std::clamp(spec.column, 0, 1);
        QWidget* page = m_tabs[static_cast<size_t>(t)];
        int x = kControlX[c];
        int y = cursor[t][c];
        int width = spec.width > 0 ? spec.width : kControlWidth;
        if (spec.sameRow && previous) {
            x = previous->x() + previous->width() + 6;
            y = previous->y();
            if (spec.width == kRestOfRow)
                width = (c == 0 ? kLabelX[1] : kPageWidth) - 8 - x;
        } else if (spec.fullRow) {
            y = std::max(cursor[t][0], cursor[t][1]);
            x = kControlX[0];
            cursor[t][0] = cursor[t][1] = y + RowsHeight(spec.rows, m_traits.rowHeight);
        } else {
            cursor[t][c] = y + RowsHeight(spec.rows, m_traits.rowHeight);
            // The price hint stands under the price field: the row below
            // starts under the hint.
            if (m_traits.priceField && qstrcmp(spec.name, m_traits.priceField) == 0)
                cursor[t][c] += kPriceHintRoom;
        }
        QLabel* label = nullptr;
        if (spec.caption) {
            const QString labelName = spec.label ? QString::fromLatin1(spec.label)
                                                 : QString::fromLatin1(spec.name) + QStringLiteral("_lbl");
            label = MakeLabel(QString::fromUtf8(spec.caption), labelName, page,
                              spec.fullRow ? kLabelX[0] : kLabelX[c], y);
            if (spec.kind == FieldKind::Check)
                label->setProperty("kt_toggles", QString::fromLatin1(spec.name));   // a click on the caption toggles the box
            // A caption longer than its column breaks into lines rather than
            // run under the control (its validation mark goes after it).
            const int room = kControlX[c] - label->x() - 14;
            if (spec.kind != FieldKind::Check && !spec.fullRow && label->width() > room) {
                label->setWordWrap(true);
                label->setFixedWidth(room);
                label->setFixedHeight(label->heightForWidth(room));
                label->move(label->x(), y - 2);
            }
        }
        previous = MakeField(spec, page, x, y, width);
        // The memo of the Additional tab says under it how a line is broken.
        if (spec.kind == FieldKind::Memo && t == 1 && m_traits.noteLineBreakLabel) {
            const int bottom = y + RowsHeight(spec.rows, m_traits.rowHeight);
            auto* hint = new QLabel(QString::fromLatin1(kCtrlEnterHint), page);
            hint->setObjectName(QStringLiteral("lNoteCtrlEnter"));
            m_labels.insert(QStringLiteral("lnotectrlenter"), hint);
            hint->move(x, bottom);
            hint->adjustSize();
            const int below = bottom + hint->height() + 6;
            for (int col = 0; col < 2; ++col)
                if (spec.fullRow || col == c)
                    cursor[t][col] = std::max(cursor[t][col], below);
        }
        // A check box whose caption is longer than the caption column stands
        // right after its caption instead of under it.
        if (label && spec.kind == FieldKind::Check) {
            const int captionEnd = label->x() + label->sizeHint().width() + 6;
            if (captionEnd > previous->x())
                previous->move(captionEnd, previous->y());
        }
        if (spec.kind == FieldKind::MarksCombo && spec.items)
            if (QComboBox* parent = Combo(QString::fromLatin1(spec.items)))
                connect(parent, &QComboBox::currentIndexChanged, this, [this] { LoadMarks(); });
        if (spec.kind == FieldKind::DependentCombo && spec.items)
            if (QComboBox* parent = Combo(QString::fromLatin1(spec.items)))
                connect(parent, &QComboBox::currentIndexChanged, this,
                        [this, child = static_cast<QComboBox*>(previous)] { LoadDependent(child); });
    }
    for (int t = 0; t < 3; ++t)
        m_tabBottom[static_cast<size_t>(t)] =
            std::max(m_tabBottom[static_cast<size_t>(t)], std::max(cursor[t][0], cursor[t][1]));
    // The note on the photos' size stands over the photo rows.
    if (m_traits.photoSizeNote) {
        auto* note = new QLabel(QStringLiteral("(all photos can't exceed 2.5 MB)"), m_tabs[0]);
        note->setObjectName(QStringLiteral("lPhotoSize"));
        SetSkinElement(note, QStringLiteral("kt_stdlabel_g"));
        m_labels.insert(QStringLiteral("lphotosize"), note);
        note->move(kControlX[0], m_tabBottom[0]);
        note->adjustSize();
        m_tabBottom[0] += note->height();
    }
    BuildPhotoRow(m_tabBottom[0] + 4);
    m_tabBottom[0] += 4 + kPhotoBlockHeight;

    // Price hint: the price field and its currency list.
    if (m_traits.priceField)
        if (QWidget* price = Control(QString::fromLatin1(m_traits.priceField))) {
            if (auto* e = qobject_cast<QLineEdit*>(price))
                connect(e, &QLineEdit::textChanged, this, &TAdEditor::PriceChanged);
        }
    if (m_traits.currencyField)
        if (auto* currency = Control<TEditorCombo>(QString::fromLatin1(m_traits.currencyField))) {
            connect(currency, &QComboBox::currentIndexChanged, this, &TAdEditor::PriceChanged);
            connect(currency, &TEditorCombo::closeUp, this, &TAdEditor::CurrencyCloseUp);
            connect(currency, &TEditorCombo::dropDown, this, [] {
                if (EditorHint)
                    EditorHint->hide();
            });
        }

    // Size: the pages hold their fields, the buttons go under them.
    const int pageHeight = std::max({m_tabBottom[0], m_tabBottom[1], m_tabBottom[2]}) + 8;
    m_pages->setGeometry(4, 4, kPageWidth + 4, pageHeight + m_pages->tabBar()->sizeHint().height() + 4);
    const int by = m_pages->geometry().bottom() + 8;
    m_clear->setGeometry(8, by, 90, 25);
    m_save->setGeometry(kPageWidth - 190, by, 90, 25);
    m_cancel->setGeometry(kPageWidth - 92, by, 90, 25);
    setFixedSize(kPageWidth + 12, by + 25 + 8);
    WatchTree(this);
}

void TAdEditor::BuildPhotoRow(int top)
{
    QWidget* page = m_tabs[0];
    MakeLabel(QStringLiteral("Photo:"), QStringLiteral("Photo_lbl"), page, kLabelX[0], top);
    auto* field = new QLineEdit(page);
    field->setObjectName(QStringLiteral("fPHOTO_1"));
    field->setReadOnly(true);
    FieldRuntime rt;
    rt.filter = KeyFilter::FreeText;
    m_runtime.insert(field, rt);
    // Each button at least as wide as the skin needs for its caption, one
    // after the other and in line, with the skin elements of the rows the
    // photo list adds (so that those rows are as wide as this one); the field takes what is left of the
    // row (at most 270 pixels), so that "Add" ends inside the tab.
    struct Spec { const char* name; const char* text; int width; int gap; const char* element; };
    constexpr Spec specs[] = {{"ReView_1", "Browse", 64, 4, "kt_stdbutton"},
                              {"View_1", "View", 52, 4, "kt_simple_button"},
                              {"DelPhoto_1", "X", 24, 6, "kt_minus_button"},
                              {"Add", "Add", 48, 0, nullptr}};
    std::vector<QPushButton*> buttons;
    int used = 0;
    for (const Spec& spec : specs) {
        auto* b = new QPushButton(QString::fromLatin1(spec.text), page);
        b->setObjectName(QString::fromLatin1(spec.name));
        b->setAutoDefault(false);
        if (spec.element)
            SetSkinElement(b, QString::fromLatin1(spec.element));
        b->resize(std::max(spec.width, b->sizeHint().width()), kFieldHeight + 2);
        used += b->width() + spec.gap;
        buttons.push_back(b);
    }
    buttons.front()->setToolTip(QStringLiteral("Add photo"));
    const int fieldWidth = std::clamp(kPageWidth - 12 - kControlX[0] - 6 - used, 120, 270);
    field->setGeometry(kControlX[0], top, fieldWidth, kFieldHeight);
    int x = kControlX[0] + fieldWidth + 6;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->move(x, top - 1);
        x += buttons[i]->width() + specs[i].gap;
    }
}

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

} // namespace kt
