#include "mainwin/lists/ListSearchWiring.h"

#include "core/db/DataModule.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ColumnFilterEditors.h"
#include "mainwin/lists/FrmExSearch.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListHeaderInput.h"
#include "mainwin/lists/ListScrollBars.h"
#include "mainwin/lists/ListSort.h"
#include "mainwin/lists/QuickSearch.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "store/FilterRow.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace kt {

namespace {

// The hooks this wiring puts in front of the ones it found. Each is a named
// type, so that a second wiring (a second main window in one run) replaces
// the first one's hook instead of running the lists' handling twice.
struct GridHook {
    std::function<bool(TFrmMain&, int, QObject*, QEvent*)> next;
    bool operator()(TFrmMain& w, int section, QObject* target, QEvent* event) const
    {
        bool swallow = false;
        if (ListWiring* lists = ListWiringOf(w))
            swallow = lists->gridMessage(section, target, event);
        if (next && next(w, section, target, event))
            swallow = true;
        return swallow;
    }
};

struct ClickHook {
    std::function<void(TFrmMain&, QObject*)> next;
    void operator()(TFrmMain& w, QObject* target) const
    {
        if (ListWiring* lists = ListWiringOf(w))
            lists->closeFilterEditorOnClick(target);
        if (next)
            next(w, target);
    }
};

struct IdleHook {
    std::function<void(TFrmMain&)> next;
    void operator()(TFrmMain& w) const
    {
        if (ListWiring* lists = ListWiringOf(w))
            lists->idle();
        if (next)
            next(w);
    }
};

struct ReleaseHook {
    std::function<void(TFrmMain&)> next;
    void operator()(TFrmMain& w) const
    {
        if (ListWiring* lists = ListWiringOf(w))
            lists->releaseFilterEditors();
        if (next)
            next(w);
    }
};

// The hook found, without a hook of ours in front of it.
template <typename Hook, typename Fn>
Fn Unwrapped(const Fn& hook)
{
    if (const Hook* ours = hook.template target<Hook>())
        return ours->next;
    return hook;
}

} // namespace

ListWiring::ListWiring(TFrmMain& window)
    : QObject(&window), w(window)
{
    setObjectName(QStringLiteral("ListWiring"));
    const auto load = [this](int section) { return this->load(section); };
    m_editors = std::make_unique<ColumnFilterEditors>(
        w.States, TDtModMain::Instance().DB1, [this](int section) { return w.SectionGrid(section); }, load);

    for (int s = 0; s < kSectionCount; ++s) {
        QTableView* grid = w.SectionGrid(s);
        // The bars move by whole rows and columns: the vertical bar's value
        // is the top row, the horizontal one's the left column.
        grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
        QHeaderView* header = grid->horizontalHeader();
        if (grid->model() && grid->model()->columnCount() > 0)
            header->setSectionResizeMode(grid->model()->columnCount() - 1, QHeaderView::Fixed);

        ListHeaderInput::Actions actions;
        actions.sort = [this, s](int column, bool shift) { SortByColumn(s, column, shift); };
        actions.openFilterEditor = [this, s](int column) { m_editors->OpenFilterEditor(s, column); };
        actions.closeFilterEditor = [this] { m_editors->CloseFilterEditor(); };
        actions.filterEditorOpen = [this] { return m_editors->isOpen(); };
        m_inputs[static_cast<std::size_t>(s)] = new ListHeaderInput(s, grid, std::move(actions), this);
        connectPage(s);
    }
}

ListWiring::~ListWiring() = default;

bool ListWiring::load(int section)
{
    return w.Lists && w.Lists->LoadSection(section);
}

void ListWiring::connectPage(int s)
{
    TSectionPage* page = w.Page(s);
    connect(page->EditFind, &QLineEdit::returnPressed, this, [this, s] { QuickSearch(s); });
    connect(page->Find, &TLinkLabel::clicked, this, [this, s] { QuickSearch(s); });
    connect(page->ClearLbl, &TLinkLabel::clicked, this, [this] { ClearSearch(); });
    connect(page->FindEx, &TLinkLabel::clicked, this, [this, s] { ShowExSearch(s); });
    // Every pick loads the list once, the item already shown included.
    connect(page->Filter, &QComboBox::activated, this, [this, s](int index) { SetStateFilter(s, index); });
    page->Filter->installEventFilter(this);
}

bool ListWiring::eventFilter(QObject* watched, QEvent* event)
{
    // Typing into a view-mode box changes nothing (the arrow keys still do).
    if (event->type() == QEvent::KeyPress && qobject_cast<QComboBox*>(watched)) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

TFrmExSearch& ListWiring::exSearch()
{
    if (!m_exSearch)
        m_exSearch = new TFrmExSearch(w.States, TDtModMain::Instance().DB1,
                                      [this](int section) { return load(section); }, &w);
    return *m_exSearch;
}

bool ListWiring::SortByColumn(int section, int column, bool shift)
{
    if (!IsSection(section) || column < 0 || column >= ListColumnCounts[section] - 1)
        return false;
    SectionState& state = w.States[section];
    const QStringList previousList = state.sortList;
    const QString previousOrder = state.sortOrder.OrderText;
    ClickSortColumn(state.sortList, column, shift);
    state.sortOrder.OrderText = BuildOrderText(section, state.sortList);
    const bool loaded = load(section);
    if (!loaded) {
        // The list keeps its rows, and with them the order they are in.
        state.sortList = previousList;
        state.sortOrder.OrderText = previousOrder;
    }
    QTableView* grid = w.SectionGrid(section);
    grid->viewport()->update();
    grid->horizontalHeader()->viewport()->update();
    return loaded;
}

void ListWiring::QuickSearch(int section)
{
    if (!IsSection(section))
        return;
    kt::QuickSearch(w.States[section], w.Page(section)->EditFind->text(),
                    [this](int s) { return load(s); });
    w.SectionGrid(section)->viewport()->update();
}

void ListWiring::ClearSearch()
{
    const int section = CurrentSection;
    if (!IsSection(section))
        return;
    TSectionPage* page = w.Page(section);
    m_editors->ClearSearch(section, [page] { page->EditFind->clear(); });
}

void ListWiring::ShowExSearch(int section)
{
    if (!IsSection(section))
        return;
    exSearch().ShowExSearch(section);
    // The window may have changed or removed the criterion of an open editor.
    m_editors->showCriterion(section);
}

void ListWiring::SetStateFilter(int section, int mode)
{
    if (w.Lists)
        w.Lists->SetStateFilter(section, mode);
}

bool ListWiring::gridMessage(int section, QObject* target, QEvent* event)
{
    if (!IsSection(section))
        return false;
    return m_inputs[static_cast<std::size_t>(section)]->handle(target, event);
}

void ListWiring::closeFilterEditorOnClick(QObject* target)
{
    // Clicks elsewhere close the editor once a data row of the list on
    // screen has been pressed since the header was; while the main window
    // is not the active one they leave it alone.
    if (!m_editors->isOpen() || !IsSection(CurrentSection) || !w.isActiveWindow())
        return;
    if (m_inputs[static_cast<std::size_t>(CurrentSection)]->downRow() == 0)
        return;
    m_editors->closeOnClick(target);
}

void ListWiring::idle()
{
    if (!m_editors->wantsFocus() || !w.isActiveWindow() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return;
    QLineEdit* edit = m_editors->edit();
    QTableView* grid = w.SectionGrid(m_editors->filterSection());
    // The edit takes the focus back from its grid, not from the find box or
    // any other control the user went to.
    QWidget* focus = QApplication::focusWidget();
    if (focus && grid && focus != grid && !grid->isAncestorOf(focus))
        return;
    if (edit && edit->isEnabled())
        edit->setFocus();
}

void ListWiring::releaseFilterEditors()
{
    if (m_editors->isOpen() || m_editors->edit() || m_editors->combo())
        m_editors->CloseFilterEditor();
}

ListWiring* ListWiringOf(TFrmMain& window)
{
    return window.findChild<ListWiring*>(QStringLiteral("ListWiring"), Qt::FindDirectChildrenOnly);
}

ListWiring* AttachListWiring(TFrmMain& window)
{
    if (ListWiring* existing = ListWiringOf(window))
        return existing;
    // Text searches fold every alphabet with kt_lower, on this connection
    // and every one opened after it.
    RegisterTextFunctions(TDtModMain::Instance().DB1);
    auto* wiring = new ListWiring(window);
    AttachListScrollBars(window);

    MainWindowHooks& hooks = MainHooks();
    hooks.gridMessage = GridHook{Unwrapped<GridHook>(hooks.gridMessage)};
    hooks.closeFilterEditorOnClick = ClickHook{Unwrapped<ClickHook>(hooks.closeFilterEditorOnClick)};
    hooks.idle = IdleHook{Unwrapped<IdleHook>(hooks.idle)};
    hooks.releaseFilterEditors = ReleaseHook{Unwrapped<ReleaseHook>(hooks.releaseFilterEditors)};
    return wiring;
}

} // namespace kt
