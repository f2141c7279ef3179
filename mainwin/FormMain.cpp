#include "mainwin/FormMain.h"

#include "core/activation/StartupChecks.h"
#include "core/db/DataModule.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "core/text/Translate.h"
#include "core/widgets/BringForward.h"
#include "core/widgets/ModalRunForward.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListSearchWiring.h"
#include "mainwin/lists/SectionListModel.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/UserMessage.h"
#include "sections/DictTables.h"
#include "sections/ListColumns.h"
#include "sections/SiteAddress.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include "plugin_api/kt_plugin.h"

namespace kt {

int CurrentSection = 0;
int CurrentGroup = 0;
int PreviousGroup = 0;
QString SkinPath;
QString ExeDateText;
bool MouseOnScrollBar = false;
bool ListsLoaded = false;
TFrmMain* FrmMain = nullptr;

MainWindowHooks& MainHooks()
{
    static MainWindowHooks hooks;
    return hooks;
}

namespace {

// The gateway that tells the program the site's current addresses.
QString GatewayAddress()
{
    return QStringLiteral("http://") + SiteHost() + QStringLiteral("/ktgate/gate.php?for=ktoffline&object=links&ver=")
           + SiteDomain() + QStringLiteral("&type=plain_text");
}

QPushButton* CommandButton(const QString& caption, const char* name, const char* element, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    SetSkinElement(b, QLatin1String(element));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(28);
    return b;
}

} // namespace

TFrmMain::TFrmMain()
{
    // The window class a second copy of the program looks for.
    setObjectName(QStringLiteral("TFrmMain"));
    setWindowTitle(Tr("Ra Duduvez 3.1"));
    setMinimumSize(790, 537);

    buildMenus();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainClient"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildMainPanel();
    buildPages();
    buildStatusLine();
    column->addWidget(MainPanel);
    column->addWidget(PageControl, 1);
    column->addWidget(spSkinPanel1);
    setCentralWidget(central);
    resize(790, 647 + MainMenu1->sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    SetHostWindow(HostWindow::Main, this);
    // The program-wide message hook, the idle hook and the activation watch.
    qApp->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TFrmMain::ApplicationEvents1Idle);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TFrmMain::focusWindowChanged);
    // The title bar's close reaches closeEvent under a modal run too: a run's
    // window may take it as its own (the upload window waiting for a stopped
    // upload); any other run is only brought forward.
    CloseReachesWhileBlocked(*this);

    FormCreate();
}

TFrmMain::~TFrmMain()
{
    qApp->removeEventFilter(this);
    if (HostWindowObject(HostWindow::Main) == this)
        SetHostWindow(HostWindow::Main, nullptr);
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::buildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    SetSkinElement(MainMenu1, QStringLiteral("mainmenubar"));

    N16 = MainMenu1->addMenu(Tr("File"));
    N16->setObjectName(QStringLiteral("N16"));
    N7 = N16->addAction(Tr("Connection setup"));
    N7->setObjectName(QStringLiteral("N7"));
    N5 = N16->addAction(Tr("User management"));
    N5->setObjectName(QStringLiteral("N5"));
    N6 = N16->addAction(Tr("History of changes"));
    N6->setObjectName(QStringLiteral("N6"));
    N20 = N16->addAction(Tr("Exit"));
    N20->setObjectName(QStringLiteral("N20"));
    connect(N20, &QAction::triggered, this, &QWidget::close);

    N18 = MainMenu1->addMenu(Tr("Service"));
    N18->setObjectName(QStringLiteral("N18"));
    N1 = N18->addAction(Tr("Update directories"));
    N1->setObjectName(QStringLiteral("N1"));
    N18->addSeparator()->setObjectName(QStringLiteral("N2"));
    N3 = N18->addAction(Tr("Send ads to Torvane"));
    N3->setObjectName(QStringLiteral("N3"));
    itmMessages = N18->addAction(Tr("View messages"));
    itmMessages->setObjectName(QStringLiteral("itmMessages"));
    N18->addSeparator()->setObjectName(QStringLiteral("N4"));
    N8 = N18->addAction(Tr("Show program ID"));
    N8->setObjectName(QStringLiteral("N8"));
}

void TFrmMain::buildMainPanel()
{
    MainPanel = new QWidget;
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setAutoFillBackground(true);
    SetSkinElement(MainPanel, QStringLiteral("panel"));

    // The six groups, in their places on the panel: cars, motorcycles,
    // machinery, boats, tuning, tyres. One of them is always down.
    const auto group = [&](const char* caption, const char* name, const char* element) {
        auto* b = CommandButton(Tr(caption), name, element, MainPanel);
        b->setCheckable(true);
        b->setMinimumHeight(30);
        return b;
    };
    AutoButton = group("Cars", "AutoButton", "auto_button");
    MotoButton = group("Motorcycles", "MotoButton", "moto_button");
    SpecButton = group("Machinery", "SpecButton", "spec_button");
    WaterButton = group("Boats", "WaterButton", "water_button");
    TuningButton = group("Tuning", "TuningButton", "tuning_button");
    TyreButton = group("Tires", "TyreButton", "tyre_button");
    GroupButtonGroup = new QButtonGroup(this);
    GroupButtonGroup->setExclusive(true);
    const auto buttons = GroupButtons();
    for (int i = 0; i < kGroupCount; ++i)
        GroupButtonGroup->addButton(buttons[static_cast<size_t>(i)], i);
    AutoButton->setChecked(true);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(4);
    for (QPushButton* b : {AutoButton, MotoButton, SpecButton, WaterButton, TuningButton, TyreButton})
        groups->addWidget(b);
    groups->addStretch(1);

    // The caption line: the group's caption and, for a group with several
    // sub-sections, the sub-section combo placed right after it.
    auto* captionLine = new QWidget(MainPanel);
    captionLine->setObjectName(QStringLiteral("CaptionLine"));
    captionLine->setFixedHeight(28);
    MainLabel = new QLabel(captionLine);
    MainLabel->setObjectName(QStringLiteral("MainLabel"));
    SetSkinElement(MainLabel, QStringLiteral("kt_stdlabel"));
    QFont captionFont = MainLabel->font();
    captionFont.setPixelSize(15);
    captionFont.setBold(true);
    MainLabel->setFont(captionFont);
    // The caption of the group shown until the section model names it.
    MainLabel->setText(AutoButton->text());
    MainLabel->adjustSize();
    MainLabel->move(1, 5);
    MainBox = new QComboBox(captionLine);
    MainBox->setObjectName(QStringLiteral("MainBox"));
    SetSkinElement(MainBox, QStringLiteral("kt_combobox"));
    MainBox->setEditable(false);
    MainBox->setGeometry(72, 2, 116, 24);
    MainBox->hide();

    AddNoticeBtn = CommandButton(Tr("Create new ad"), "AddNoticeBtn", "kt_newbutton", MainPanel);
    EditNoticeBtn = CommandButton(Tr("Edit current ad"), "EditNoticeBtn", "kt_editbutton", MainPanel);
    SeldNoticeBtn = CommandButton(Tr("Sold"), "SeldNoticeBtn", "kt_sldbutton", MainPanel);
    DeleteNoticeBtn = CommandButton(Tr("Delete"), "DeleteNoticeBtn", "kt_delbutton", MainPanel);
    TransferDataBtn = CommandButton(Tr("Move data"), "TransferDataBtn", "transfer_button", MainPanel);
    TransferDataBtn->hide();
    TransferDataBtn->setEnabled(false);
    towwwBtn = CommandButton(Tr("Upload ads to Torvane"), "towwwBtn", "kt_towwwbutton", MainPanel);
    UpdateNoticeBtn = CommandButton(Tr("Update"), "UpdateNoticeBtn", "kt_updbutton", MainPanel);
    UpdateNoticeBtn->hide();

    auto* commands = new QHBoxLayout;
    commands->setSpacing(8);
    for (QPushButton* b : {AddNoticeBtn, EditNoticeBtn, SeldNoticeBtn, DeleteNoticeBtn, TransferDataBtn, UpdateNoticeBtn})
        commands->addWidget(b);
    commands->addStretch(1);
    commands->addWidget(towwwBtn);

    auto* rows = new QVBoxLayout(MainPanel);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(6);
    rows->addLayout(groups);
    rows->addWidget(captionLine);
    rows->addLayout(commands);
}

void TFrmMain::buildPages()
{
    PageControl = new QStackedWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    SetSkinElement(PageControl, QStringLiteral("tab"));
    for (int s = 0; s < kSectionCount; ++s) {
        Pages[static_cast<size_t>(s)] = new TSectionPage(s, PageControl);
        PageControl->addWidget(Pages[static_cast<size_t>(s)]);
    }
    PageControl->setCurrentIndex(0);
}

void TFrmMain::buildStatusLine()
{
    spSkinPanel1 = new QWidget;
    spSkinPanel1->setObjectName(QStringLiteral("spSkinPanel1"));
    spSkinPanel1->setAutoFillBackground(true);
    SetSkinElement(spSkinPanel1, QStringLiteral("panel"));
    spSkinPanel1->setFixedHeight(22);
    spSkinStatusPanel2 = new QLabel(spSkinPanel1);
    spSkinStatusPanel2->setObjectName(QStringLiteral("spSkinStatusPanel2"));
    SetSkinElement(spSkinStatusPanel2, QStringLiteral("kt_status_panel"));
    spSkinStatusPanel1 = new QLabel(spSkinPanel1);
    spSkinStatusPanel1->setObjectName(QStringLiteral("spSkinStatusPanel1"));
    SetSkinElement(spSkinStatusPanel1, QStringLiteral("kt_status_panel"));
    spSkinStatusPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* line = new QHBoxLayout(spSkinPanel1);
    line->setContentsMargins(8, 0, 8, 0);
    line->addWidget(spSkinStatusPanel2, 1);
    line->addWidget(spSkinStatusPanel1, 1);
}

void TFrmMain::FormCreate()
{
    ExeDateText = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(QStringLiteral("dd.MM.yy"));
    SkipSendPrompt = false;
    LoggedInFlag = false;
    DictionaryCheckDone = false;

    Settings settings = Settings::Program();
    Plugs = CreatePlugHost();
    SkinPath = ProgramFilePath(settings.ReadIniValue(sk::Skin));

    Plugs->AddMask(QStringLiteral("*.ktp"));
    Plugs->Load({ProgramFilePath(QStringLiteral("Plug-ins\\"))});

    // The skin: ".ini" or ".skn", exactly so written; anything else, or a
    // file that cannot be read, ends the program.
    if (spSkinData1.loadFromFile(SkinPath) != SkinData::LoadError::None) {
        SkinMessageDlg(Tr("The file of the graphics shell is damaged, or not found. The program will be closed."),
                       MsgDlgType::Error, mbOK, 0, &spSkinData1);
        m_terminate = true;
    } else {
        spSkinData1.applyTo(*qApp);
    }

    // The site's current addresses are asked for from this gateway; the
    // address is written at every start, over what an update stored.
    WriteSettingsOrReport([&] { settings.WriteIniValue(sk::DispatherPath, GatewayAddress()); });

    StartupDone = false;
    ListsLoaded = false;
}

void TFrmMain::FormShow()
{
    // The "Extensions" menu: the second top menu when there are two or more.
    ExtensionsMenu = Plugs->BuildMenu(Tr("Extensions"), MainMenu1);
    ExtensionsMenu->setObjectName(QStringLiteral("ExtensionsMenu"));
    const QList<QAction*> top = MainMenu1->actions();
    if (top.size() >= 2)
        MainMenu1->insertMenu(top.at(1), ExtensionsMenu);
    else
        MainMenu1->addMenu(ExtensionsMenu);

    // The section tables, then every grid with its columns and their widths.
    Lists = std::make_unique<ListEngine>(*this, States, TDtModMain::Instance());
    Lists->attach();
    const ColumnWidths widths = BuildSectionTables(States, Settings::Program(), [this](int section, int column) {
        // A column no stored width sizes: its caption, and its values once they are loaded.
        Lists->fitColumnToValues(section, column);
        QTableView* grid = SectionGrid(section);
        const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
        return grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption);
    });
    for (int s = 0; s < kSectionCount; ++s)
        Lists->model(s)->refresh();
    applyColumnWidths(widths);
    hookGrids(true);
    // Header clicks, column sizing, the search bars and their hooks.
    AttachListWiring(*this);

    WriteSettingsOrReport([] { Settings::Program().WriteIniValue(sk::Timeout, QStringLiteral("0")); });
}

void TFrmMain::FormActivate()
{
    const auto& hook = MainHooks().formActivate;
    if (!hook)
        return;
    if (m_activating) {
        hook(*this);
        return;
    }
    m_activating = true;
    const int offersBefore = SendOffersShown;
    {
        const auto activated = qScopeGuard([this] { m_activating = false; });
        hook(*this);
    }
    if (!m_closeAfterActivation)
        return;
    // The close the activation held back, now that it has run; its offer of
    // the unsent ads, when it made one, was the close's question too.
    m_closeAfterActivation = false;
    const bool answered = SendOffersShown != offersBefore;
    QMetaObject::invokeMethod(this, [this, answered] {
        if (m_closed)
            return;
        const bool skipped = SkipSendPrompt;
        if (answered)
            SkipSendPrompt = true;
        close();
        if (!m_closed)
            SkipSendPrompt = skipped;   // refused: a later close asks as ever
    }, Qt::QueuedConnection);
}

void TFrmMain::FormClose()
{
    MainWindowHooks& hooks = MainHooks();
    if (hooks.releaseRestoreRules)
        hooks.releaseRestoreRules(*this);
    if (!SkipSendPrompt && hooks.offerUnsentUpload)
        hooks.offerUnsentUpload(*this);
    if (hooks.writeHeldNumbers)
        hooks.writeHeldNumbers(*this);
    MainPanel->repaint();
    PageControl->repaint();

    // The section shown now is the one shown at the next start. A new row
    // starts at "0"; the next close sets it. A run that showed no lists (a
    // login refused or cancelled) showed no section: the stored one stays.
    TDtModMain& dm = TDtModMain::Instance();
    if (ListsLoaded && dm.OpenSql3(QStringLiteral("select value_ from def where name = \"active_vol\""))) {
        if (dm.SQ3->recordCount() > 0)
            dm.ExecSql3(QStringLiteral("UPDATE def SET value_ = ? WHERE name = \"active_vol\""),
                        {QString::number(CurrentSection)});
        else
            dm.ExecSql3(QStringLiteral("INSERT INTO def (name, value_) VALUES(\"active_vol\",\"0\")"));
    }

    dm.ReleaseSlots();
    if (hooks.releaseFilterEditors)
        hooks.releaseFilterEditors(*this);
    hookGrids(false);

    Settings settings = Settings::Program();
    try {
        WriteColumnWidths(settings, currentColumnWidths());
    } catch (const IniWriteError& e) {
        ReportSettingsWriteFailure(e);
    }

    if (Plugs) {
        Plugs->Shutdown();
        Plugs.reset();
    }
}

void TFrmMain::WMUser(UserMessageEvent& message)
{
    switch (message.lParam()) {
    case KT_CODE_RESTORE_VERSION:
        if (const auto& hook = MainHooks().restoreAdVersion)
            hook(*this, CurrentSection, static_cast<qint64>(message.wParam()));
        break;
    case KT_CODE_HISTORY_ERROR:
        PlainMessage(Tr("Error ocurred"));
        break;
    case KT_CODE_STATUS_CHANGED: {
        // Shown while the splash is there; afterwards nobody looks.
        QString status;
        if (Splash && Plugs && Plugs->RestructStatus(QStringLiteral("DbWatcher"), &status))
            Splash->ShowStatus(status);
        break;
    }
    case KT_CODE_SHOW_MAIN:
        // Restored; active only when no modal window of the program stands
        // over it: asked of a minimised window, the activation waits until
        // the window manager has mapped it again, and would then take the
        // focus from the modal window activated below.
        if (isMinimized())
            setWindowState((windowState() & ~Qt::WindowMinimized)
                           | (QApplication::activeModalWidget() ? Qt::WindowNoState : Qt::WindowActive));
        if (!isVisible())
            show();
        // In front; a modal window of the program (its question, its upload
        // window) in front of it, restored when it was minimised, with the
        // focus, as a click on the main window brings it.
        if (QApplication::activeModalWidget())
            BringModalRunForward();
        else
            BringForward(*this, true);
        break;
    case KT_CODE_MINIMIZE:
        showMinimized();
        break;
    default:
        break;
    }
}

void TFrmMain::ApplicationEvents1Idle()
{
    if (m_closed)
        return;
    if (Plugs)
        Plugs->Idle();
    if (const auto& hook = MainHooks().idle)
        hook(*this);
}

void TFrmMain::ApplicationEvents1Message(QObject* target, QEvent* event)
{
    if (event->type() == UserMessageEvent::EventType()) {
        if (Plugs)
            Plugs->AppMessage(target, static_cast<const UserMessageEvent&>(*event));
        return;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return;
    if (const auto& hook = MainHooks().closeFilterEditorOnClick)
        hook(*this, target);
    bool onBar = false;
    for (const TSectionPage* page : Pages)
        if (page && (target == page->VsBar || target == page->HSBar))
            onBar = true;
    MouseOnScrollBar = onBar;
}

int TFrmMain::ShowConfirm(const QString& mode, const QString& adNumber)
{
    // Asked again while the window's run ends (a command queued behind its
    // answer): the operation is not done, and the ending run keeps its question.
    if (ModalRunUnderWay(FrmMes))
        return TFrmMes::No;
    ConfirmMode = mode;
    ConfirmAdNumber = adNumber;
    if (!FrmMes)
        FrmMes = new TFrmMes;
    const std::optional<int> result = ShowModal(*FrmMes);
    return result == TFrmMes::Yes ? TFrmMes::Yes : TFrmMes::No;
}

bool TFrmMain::NeedHandbookUpdate()
{
    return kt::NeedHandbookUpdate(TDtModMain::Instance());
}

bool TFrmMain::CheckDictionaries()
{
    QStringList tables;
    for (const RDict& d : DictTables)
        if (d.Check)
            tables << ToQString(d.Table);
    return kt::CheckDictionaries(TDtModMain::Instance(), tables);
}

void TFrmMain::RepaintSectionButtons()
{
    MainPanel->repaint();
    for (QPushButton* b : {AutoButton, MotoButton, SpecButton, WaterButton, TuningButton, TyreButton})
        b->repaint();
}

QTableView* TFrmMain::SectionGrid(int section) const
{
    return IsSection(section) ? Pages[static_cast<size_t>(section)]->Grid : nullptr;
}

std::array<QTableView*, kSectionCount> TFrmMain::SectionGrids() const
{
    std::array<QTableView*, kSectionCount> grids{};
    for (int s = 0; s < kSectionCount; ++s)
        grids[static_cast<size_t>(s)] = SectionGrid(s);
    return grids;
}

std::array<QPushButton*, kGroupCount> TFrmMain::GroupButtons() const
{
    return {AutoButton, SpecButton, MotoButton, WaterButton, TuningButton, TyreButton};
}

void TFrmMain::applyColumnWidths(const ColumnWidths& widths)
{
    for (int s = 0; s < kSectionCount; ++s) {
        QTableView* grid = SectionGrid(s);
        const std::vector<int>& w = widths[static_cast<size_t>(s)];
        for (int c = 0; c < int(w.size()) && c < grid->model()->columnCount(); ++c)
            grid->setColumnWidth(c, w[static_cast<size_t>(c)]);
    }
}

ColumnWidths TFrmMain::currentColumnWidths() const
{
    ColumnWidths widths;
    for (int s = 0; s < kSectionCount; ++s) {
        const QTableView* grid = SectionGrid(s);
        const int columns = grid->model() ? grid->model()->columnCount() : 0;
        std::vector<int>& w = widths[static_cast<size_t>(s)];
        for (int c = 0; c < columns; ++c)
            w.push_back(grid->columnWidth(c));
    }
    return widths;
}

void TFrmMain::hookGrids(bool on)
{
    m_gridsHooked = on;
}

int TFrmMain::gridSectionOf(QObject* watched) const
{
    for (int s = 0; s < kSectionCount; ++s) {
        const QTableView* grid = Pages[static_cast<size_t>(s)]->Grid;
        const QHeaderView* header = grid->horizontalHeader();
        if (watched == grid || watched == grid->viewport() || watched == header
            || (header && watched == header->viewport()))
            return s;
    }
    return -1;
}

bool TFrmMain::event(QEvent* e)
{
    if (e->type() == UserMessageEvent::EventType()) {
        WMUser(static_cast<UserMessageEvent&>(*e));
        return true;
    }
    return QMainWindow::event(e);
}

namespace {

// The user's input that gives a command: a press (a click's release acts
// only on a press the widget took), a double click, a key, a context menu.
bool GivesACommand(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TFrmMain::eventFilter(QObject* watched, QEvent* e)
{
    // A command given to this window while one of the program's modal runs
    // is under way was queued behind the end of a run whose window has gone
    // (the answer and the next click in one batch on a busy machine): it is
    // not given inside that run, whose answer is still to be carried out;
    // the run's window, where one is on screen, comes forward.
    if (GivesACommand(e) && watched->isWidgetType() && ModalRunsUnderWay() > 0
        && static_cast<const QWidget*>(watched)->window() == this) {
        BringModalRunForwardLater();
        return true;
    }
    ApplicationEvents1Message(watched, e);
    if (m_gridsHooked) {
        if (const auto& hook = MainHooks().gridMessage) {
            const int section = gridSectionOf(watched);
            if (section >= 0 && hook(*this, section, watched, e))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFrmMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!m_opening.opens(e) || m_opening.openings() > 1)
        return;
    FormShow();
    // The first showing is the first activation; it runs once the window is up.
    QMetaObject::invokeMethod(this, &TFrmMain::FormActivate, Qt::QueuedConnection);
}

void TFrmMain::hideEvent(QHideEvent* e)
{
    m_opening.hidden(e);
    QMainWindow::hideEvent(e);
}

void TFrmMain::focusWindowChanged(QWindow* window)
{
    if (!window) {
        // Another program took the focus: coming back from it is no activation.
        m_focusFromOwnWindow = false;
        return;
    }
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return;
    if (window == windowHandle()) {
        const bool activate = m_focusFromOwnWindow && m_opening.openings() > 0 && !m_closed;
        m_focusFromOwnWindow = false;
        if (activate)
            FormActivate();
        return;
    }
    // A modal window handing the focus back is no activation either; nor is
    // a window that closed before its focus was read (a modal one's run has
    // ended by then and given its modality back).
    m_focusFromOwnWindow = window->modality() == Qt::NonModal && window->isVisible();
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
    // The main window does not close under a plug-in's window: that window
    // runs from the main window's own command, and its library's code is
    // on the stack until it ends (as with Qt's own refusal of a close that
    // a modal window blocks, whichever way the close came).
    if (!m_closed && Plugs && Plugs->Running()) {
        e->ignore();
        BringModalRunForwardLater();
        return;
    }
    // Nor while any of the program's modal runs is under way (a dialog's, a
    // message box's, the activation's with its start questions): the close
    // that reaches the main window then is the title bar's (handed on under
    // the run, CloseReachesWhileBlocked), one queued behind the end of a run
    // whose window has gone and which has not returned yet, or one that
    // came while the activation holds the window disabled. Acted on there,
    // the close would offer the upload inside that run, before its answer
    // is carried out and told, and over a window still disabled: the close
    // does nothing but bring the run's window forward, and a later one asks
    // as ever. A close the program makes on its own, with nothing to offer,
    // goes on. The run's window may take the close as its own (the upload
    // window waiting for a stopped upload).
    if (!SkipSendPrompt && ModalRunsUnderWay() > 0) {
        e->ignore();
        BringModalRunForwardLater();
        if (CloseUnderModalRun)
            CloseUnderModalRun();
        return;
    }
    // Nor inside an activation (one the click that brought the focus back
    // from another window of the program started, its close read with it):
    // acted on there, the close would offer the upload and close the window
    // under the activation, which would then offer it again with no main
    // window. The close is carried out once the activation has run.
    if (!SkipSendPrompt && m_activating) {
        e->ignore();
        m_closeAfterActivation = true;
        return;
    }
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    e->accept();
    // The main window closing ends the program (the message loop, when one runs).
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void TFrmMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        MainLabel->repaint();
}

} // namespace kt
