/*
 * Builds and runs the small filter editor that sits under a list's header cell, and turns a
 * column's choices to and from stored criteria. OpenFilterEditor picks an edit or a drop-down from
 * the column's RConvert FilterEditor, places it on the grid and fills it from the section's
 * extSearchValues. Enter or a pick writes the column's entry back there, and ApplyFilterRow
 * reloads the section through the load callback. The drop-down's items come after the AnyText
 * item: either a fixed array chosen by LookupSource and indexed by LookupColumn, or one column
 * read from a lookup table. Both editors are held through QPointer, so a grid that deletes them
 * leaves the pointers null.
 */
#include "mainwin/lists/ColumnFilterEditors.h"

#include "core/db/Database.h"
#include "core/db/RowReader.h"
#include "core/text/PackedTexts.h"
#include "core/text/TextHelpers.h"
#include "core/widgets/ChoiceCombo.h"
#include "core/widgets/FieldEntry.h"
#include "core/widgets/TextListModel.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/Skin.h"
#include "sections/CellFormatter.h"
#include "sections/DictTables.h"
#include "sections/ListColumns.h"
#include "store/FilterRow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace kt {

namespace {

QString Text(std::string_view s)
{
    // A string_view need not end in a null character, so its size is passed along with its data.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool SourceIs(const RConvert& c, std::string_view name)
{
    // The source name is compared without regard to case, so "yesnoarray" and "YesNoArray" name
    // the same list.
    return Text(c.LookupSource).compare(Text(name), Qt::CaseInsensitive) == 0;
}

int ListIndex(const RConvert& c)
{
    // For a fixed list, LookupColumn holds the list's index as digits; text that is not a number
    // gives 0.
    return Text(c.LookupColumn).toInt();
}

bool IsIdentifier(const QString& name)
{
    // Blank names are refused, and the trimmed name may hold only letters, digits and underscores,
    // because table and field are put into the query text as they stand.
    if (name.trimmed().isEmpty())
        return false;
    for (QChar ch : name.trimmed())
        if (!(ch.isLetterOrNumber() || ch == QLatin1Char('_')))
            return false;
    return true;
}

bool IsFixedList(const RConvert& c)
{
    return SourceIs(c, kYesNoArrayName) || SourceIs(c, kNTCBArrayName) || SourceIs(c, kLikeArrayName);
}

// The choices of FilterChoices, packed (none past what PackedTexts holds).
PackedTexts ReadFilterChoices(Database& db, int section, int column)
{
    PackedTexts texts;
    // The AnyText item goes in first, so a failed or empty lookup still leaves one choice, and
    // item 0 always means "no criterion".
    const RConvert& c = ColumnConvert(section, column);
    texts.append(Text(c.AnyText));
    if (SourceIs(c, kYesNoArrayName)) {
        // An index outside the array adds nothing, and the combo then offers only the "any" item.
        const int list = ListIndex(c);
        if (list >= 0 && list < static_cast<int>(YesNoArray.size()))
            for (const RYesNoValues& v : YesNoArray[static_cast<std::size_t>(list)]) {
                texts.append(Text(v.NoText));
                texts.append(Text(v.YesText));
            }
    } else if (SourceIs(c, kNTCBArrayName)) {
        const int list = ListIndex(c);
        if (list >= 0 && list < static_cast<int>(NTCBArray.size()))
            for (const RNTCBValues& v : NTCBArray[static_cast<std::size_t>(list)])
                texts.append(Text(v.Text));
    } else if (SourceIs(c, kLikeArrayName)) {
        const int list = ListIndex(c);
        if (list >= 0 && list < static_cast<int>(LikeArray.size()))
            for (const RLikeValues& v : LikeArray[static_cast<std::size_t>(list)])
                texts.append(Text(v.Text));
    } else {
        // Names from the constant column table only, read one at a time: a
        // dictionary's names are held once, packed.
        const QString table = Text(c.LookupSource).trimmed();
        const QString field = Text(c.LookupColumn).trimmed();
        if (IsIdentifier(table) && IsIdentifier(field)) {
            try {
                // Example: table "Colors" and field "Name" give "SELECT Name from Colors", and
                // each row's first cell is passed through DecodeCharRefs before it is added.
                ReadEachRow(db, QStringLiteral("SELECT ") + field + QStringLiteral(" from ") + table, {},
                            [&texts](const std::vector<QString>& cells) { texts.append(DecodeCharRefs(cells[0])); });
            } catch (const DbError&) {
                // Rows read before the failure are dropped, and only the "any" item is kept.
                texts.truncate(1);   // no choices but "any"
            }
        }
    }
    texts.fit();
    return texts;
}

} // namespace

QStringList FilterChoices(Database& db, int section, int column)
{
    const PackedTexts texts = ReadFilterChoices(db, section, column);
    QStringList items;
    for (int r = 0; r < texts.size(); ++r)
        items << texts.at(r);
    return items;
}

void SetFilterChoices(QComboBox* combo, Database& db, int section, int column)
{
    // A dictionary the program holds whole already is shown as it is held
    // (in the order the editors' lists show it): not read again.
    const RConvert& c = ColumnConvert(section, column);
    // The hook may be empty, or may return null for a table it does not hold; either way the
    // choices are read below. Fixed lists never go through the hook.
    if (const auto& held = MainHooks().heldDictionary; held && !IsFixedList(c))
        if (QAbstractItemModel* names = held(Text(c.LookupSource).trimmed(), Text(c.LookupColumn).trimmed(),
                                             Text(c.AnyText), combo)) {
            combo->setModel(names);
            return;
        }
    // The model is parented to the combo, so it is deleted along with the combo.
    auto* model = new TextListModel(combo);
    model->setTexts(ReadFilterChoices(db, section, column));
    combo->setModel(model);
}

QString CriterionOfChoice(int section, int column, const QString& text)
{
    const RConvert& c = ColumnConvert(section, column);
    // The "any" item stores an empty criterion, which filters nothing. YesNoArray and lookup-table
    // texts are stored as the text itself.
    if (text == Text(c.AnyText))
        return {};
    if (SourceIs(c, kNTCBArrayName))
        return NTCBTextToValue(text, ListIndex(c));
    if (SourceIs(c, kLikeArrayName))
        return LikeTextToValue(text, ListIndex(c));
    return text;
}

QString ChoiceOfCriterion(int section, int column, const QString& criterion)
{
    const RConvert& c = ColumnConvert(section, column);
    if (SourceIs(c, kNTCBArrayName))
        return NTCBValueToText(criterion, ListIndex(c));
    if (SourceIs(c, kLikeArrayName))
        return LikeValueToText(criterion, ListIndex(c));
    return criterion;
}

ColumnFilterEditors::ColumnFilterEditors(SectionStates& states, Database& db, GridFn grid, LoadSectionFn loadSection,
                                         QObject* parent)
    : QObject(parent), m_states(states), m_db(db), m_grid(std::move(grid)), m_load(std::move(loadSection))
{
}

ColumnFilterEditors::~ColumnFilterEditors()
{
    // The editors are children of the grid, not of this object, so they are deleted here. A
    // QPointer whose grid already deleted its editor is null, and deleting null does nothing.
    delete m_edit.data();
    delete m_combo.data();
}

void ColumnFilterEditors::OpenFilterEditor(int section, int column)
{
    // The last list column is the hidden one and never gets an editor. With 5 list columns, only
    // columns 0 to 3 pass this check.
    if (!IsSection(section) || column < 0 || column + 1 >= static_cast<int>(ListColumns(section).size()))
        return;
    const RConvert& c = ColumnConvert(section, column);
    QTableView* grid = m_grid ? m_grid(section) : nullptr;
    if (c.FilterEditor == FilterKind::None || !grid)
        return;

    delete m_edit.data();
    // The grid takes the focus before the old drop-down goes, so the focus is not left on a
    // deleted widget.
    if (m_combo) {
        if (grid->focusPolicy() != Qt::NoFocus)
            grid->setFocus();
        delete m_combo.data();
    }
    // m_open stays false until the new editor shows its criterion, so closeOnClick ignores clicks
    // while the editor is being built.
    m_open = false;
    m_section = section;
    m_column = column;
    // No column sizing while an editor is open.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    SectionState& state = m_states[section];
    // Entries are created up to the caption count, so index `column` is valid in
    // showStoredCriterion and the slots.
    if (state.extSearchValues.size() < column + 1)
        state.extSearchValues.resize(ColumnCaptions(section).size());
    QHeaderView* header = grid->horizontalHeader();
    // The viewport's x is added because the viewport sits to the right of the vertical header,
    // inside the grid.
    const int x = header->sectionViewportPosition(column) + grid->viewport()->x();
    const int width = header->sectionSize(column);
    // At the header's height, the editor lies just under the header cell.
    const int top = header->height();

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    if (c.FilterEditor == FilterKind::Edit) {
        auto* edit = new QLineEdit(grid);
        edit->setObjectName(QStringLiteral("PP"));
        edit->setFont(font);
        edit->setFrame(false);
        edit->setGeometry(x, top, width, 20);
        FieldEntry::Install(edit, kSearchEntry);
        connect(edit, &QLineEdit::returnPressed, this, &ColumnFilterEditors::editEntered);
        edit->show();
        edit->setFocus();
        m_edit = edit;
    } else {
        // Its list is as wide as the items in view need, whatever the
        // dictionary's size (TChoiceCombo).
        auto* combo = new TChoiceCombo(grid);
        combo->setObjectName(QStringLiteral("PP1"));
        SetSkinElement(combo, QStringLiteral("kt_combobox"));
        combo->setFont(font);
        // The drop-down is at least 100 pixels wide and its right edge lines up with the column's.
        // A 60-pixel column at x 200 gives a combo from 160 to 260.
        const int w = std::max(100, width);
        combo->setGeometry(x + width - w, top, w, combo->sizeHint().height());
        SetFilterChoices(combo, m_db, section, column);
        // Every pick applies, the same item again included.
        connect(combo, qOverload<int>(&QComboBox::activated), this, &ColumnFilterEditors::comboPicked);
        combo->show();
        m_combo = combo;
    }
    showStoredCriterion();
    m_open = true;
}

void ColumnFilterEditors::showStoredCriterion()
{
    if (!IsSection(m_section))
        return;
    const QString criterion = m_states[m_section].extSearchValues.value(m_column);
    if (m_edit) {
        if (m_edit->text() != criterion)
            m_edit->setText(criterion);
    } else if (m_combo) {
        // An empty criterion, or one that names no item, shows the "any" text.
        const QString shown = ChoiceOfCriterion(m_section, m_column, criterion);
        // An empty criterion skips the lookup and falls to item 0, the "any" text.
        const int index = criterion.isEmpty() ? -1 : LastItemNamed(m_combo, shown);
        m_combo->setCurrentIndex(std::max(index, 0));
    }
}

void ColumnFilterEditors::showCriterion(int section)
{
    // Only an editor open on this very section is refreshed; any other call does nothing.
    if (m_open && section == m_section)
        showStoredCriterion();
}

void ColumnFilterEditors::CloseFilterEditor()
{
    QTableView* grid = (m_grid && IsSection(m_section)) ? m_grid(m_section) : nullptr;
    // The focus goes back to the grid, if it takes focus, before the editors are deleted.
    if (m_edit || m_combo) {
        if (grid && grid->focusPolicy() != Qt::NoFocus)
            grid->setFocus();
        delete m_edit.data();
        delete m_combo.data();
    }
    m_open = false;
    if (grid) {
        QHeaderView* header = grid->horizontalHeader();
        // Column sizing comes back, except for the hidden last column.
        header->setSectionResizeMode(QHeaderView::Interactive);
        if (header->count() > 0)
            header->setSectionResizeMode(header->count() - 1, QHeaderView::Fixed);   // the hidden column
    }
}

void ColumnFilterEditors::closeOnClick(QObject* target)
{
    if (!m_open)
        return;
    // A click on the editor, on any of its children, or on the drop-down's list keeps the editor
    // open.
    for (QObject* o = target; o; o = o->parent()) {
        if (o == m_edit.data() || o == m_combo.data())
            return;
        if (m_combo && o == m_combo->view())
            return;
    }
    // The drop-down list shows in a popup window of its own, whose widgets are not children of the
    // combo. A click inside that window also keeps the editor open.
    if (m_combo && target && target->isWidgetType() && m_combo->view() &&
        m_combo->view()->window() == static_cast<QWidget*>(target)->window())
        return;   // the drop-down's own list window
    CloseFilterEditor();
}

void ColumnFilterEditors::applyFilterRow(int section)
{
    ApplyFilterRow(m_states[section], m_load);
    if (QTableView* grid = m_grid ? m_grid(section) : nullptr)
        grid->viewport()->update();
}

void ColumnFilterEditors::ClearSearch(int section, const std::function<void()>& clearFindBox)
{
    if (!IsSection(section))
        return;
    // The find box is emptied through the caller's callback, because this object does not hold the
    // box.
    if (clearFindBox)
        clearFindBox();
    SectionState& state = m_states[section];
    state.quickFilter.clear();
    state.extFilter.clear();
    // The entries are emptied but kept, so their count still matches the columns.
    for (QString& v : state.extSearchValues)
        v.clear();
    showCriterion(section);
    // One load for the quick search and the criteria together.
    if (m_load)
        m_load(section);
    if (QTableView* grid = m_grid ? m_grid(section) : nullptr)
        grid->viewport()->update();
}

// Only an open, visible edit that has lost the focus asks for it back; a drop-down never does.
bool ColumnFilterEditors::wantsFocus() const
{
    return m_open && m_edit && m_edit->isVisible() && !m_edit->hasFocus();
}

void ColumnFilterEditors::editEntered()
{
    if (!m_edit || !IsSection(m_section))
        return;
    SectionState& state = m_states[m_section];
    if (state.extSearchValues.size() <= m_column)
        state.extSearchValues.resize(ColumnCaptions(m_section).size());
    state.extSearchValues[m_column] = m_edit->text();
    applyFilterRow(m_section);
}

void ColumnFilterEditors::comboPicked()
{
    if (!m_combo || !IsSection(m_section))
        return;
    SectionState& state = m_states[m_section];
    if (state.extSearchValues.size() <= m_column)
        state.extSearchValues.resize(ColumnCaptions(m_section).size());
    // The combo's text is turned into the stored criterion, so an NTCB or Like text is stored as
    // its value and the "any" text as "".
    state.extSearchValues[m_column] = CriterionOfChoice(m_section, m_column, m_combo->currentText());
    applyFilterRow(m_section);
}

} // namespace kt
