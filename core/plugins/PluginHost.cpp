/*
 * Implements the dlopen-based plug-in host TKTPlug. Load gathers folders, and Scan opens each
 * matching file that passes the ELF check, copies its GetInfo block, closes it and files it under
 * Other, Exec, Struct or Info. RemoveDuplicates then keeps the highest version of each kind, name
 * and group. RunPlugin reopens a chosen entry, builds the data block through OnGetInitData,
 * records the library in Loaded and calls Initalize, then Run. FreeModule postpones unloading
 * while Run is on the stack, and Shutdown and the destructor cut the callbacks through which menus
 * and messages reach the host.
 */
#include "core/plugins/PluginHost.h"

#include "core/plugins/PluginFile.h"

#include "core/activation/SectionModel.h"
#include "core/db/Database.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/ProgramPaths.h"
#include "platform/UserMessage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <dlfcn.h>

#include <deque>
#include <optional>

namespace kt {
namespace {

// Shows the hourglass while a plug-in starts; the cursor before it comes back.
class WaitCursor {
public:
    // Only a GUI application has a cursor to change; in a core application nothing is set, and the
    // destructor restores nothing.
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

// Loads a library whose file passes the check; a file that fails it is
// never handed to the loader, and problem says why.
void* OpenLibrary(const QString& path, QString* problem)
{
    *problem = PluginFileProblem(path);
    if (!problem->isEmpty())
        return nullptr;
    // Local: every plug-in exports the same names.
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

// All skipped files go into one warning, one line each, so a scan with many damaged files shows a
// single dialog; an empty list shows nothing.
void TellSkippedFiles(const QStringList& lines)
{
    if (!lines.isEmpty())
        SkinMessageDlg(lines.join(QLatin1Char('\n')), MsgDlgType::Warning, mbOK);
}

// Looks up an export by name and casts it to the plug-in's function type. A null module or a
// missing symbol gives null, which every caller tests before calling.
template <typename Fn>
Fn Export(void* module, const char* name)
{
    return module ? reinterpret_cast<Fn>(dlsym(module, name)) : nullptr;
}

QString InfoText(const kt_info_block& block, int slot)
{
    const char* s = block.slot[slot];
    return s ? QString::fromUtf8(s) : QString();
}

// The window a number of the interface names.
QObject* WindowObject(kt_handle window)
{
    switch (window) {
    case KT_WINDOW_APP:
        return HostWindowObject(HostWindow::Application);
    case KT_WINDOW_MAIN:
        return HostWindowObject(HostWindow::Main);
    default:
        return nullptr;
    }
}

int HostPostMessage(kt_handle window, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    try {
        // Only the user message is forwarded; every other message number is answered with 0
        // without reaching any window.
        if (msg != KT_WM_USER)
            return 0;
        return PostUserMessage(WindowObject(window), wparam, lparam) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

intptr_t HostSendMessage(kt_handle window, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    try {
        if (msg != KT_WM_USER)
            return 0;
        return SendUserMessage(WindowObject(window), wparam, lparam);
    } catch (...) {
        // Nothing the host throws may reach the plug-in.
        return 0;
    }
}

void* HostWindowWidget(kt_handle window)
{
    return qobject_cast<QWidget*>(WindowObject(window));
}

// The table handed to every plug-in in its data block: its own size and the ABI version come
// first, then the three host callbacks.
const kt_host_api g_hostApi{sizeof(kt_host_api), KT_PLUGIN_ABI_VERSION, &HostPostMessage, &HostSendMessage,
                            &HostWindowWidget};

QString ModuleKey(void* module)
{
    return QString::number(reinterpret_cast<quintptr>(module));
}

bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The data of every run stays where the plug-ins were told it is, also
// after the host has gone (a library still loaded may hold its addresses).
std::vector<std::unique_ptr<TKTPlug::RunData>>& KeptRunData()
{
    // A function-local static, built on first use. Because the destructor moves each RunData in
    // here, no data block a plug-in was given is freed before the program ends.
    static std::vector<std::unique_ptr<TKTPlug::RunData>> kept;
    return kept;
}

} // namespace

PlugHostHooks& PlugHooks()
{
    static PlugHostHooks hooks;
    return hooks;
}

// A deque never moves its elements when one is appended, so each returned pointer stays valid as
// more strings are added.
const char* StrNewCopy(const QString& text)
{
    // Never freed while the program runs: a plug-in may keep the address.
    static std::deque<QByteArray> strings;
    strings.push_back(text.toUtf8());
    return strings.back().constData();
}

PlugVersion ParseVersion(const QString& text)
{
    PlugVersion v;
    const QStringList parts = text.split(QLatin1Char('.'));
    std::uint32_t* fields[] = {&v.major, &v.minor, &v.release, &v.build};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        // Digits only: a sign makes the part no unsigned number.
        const QString part = parts.at(i).trimmed();
        const uint n = part.startsWith(QLatin1Char('-')) || part.startsWith(QLatin1Char('+')) ? 0 : part.toUInt(&ok);
        *fields[i] = ok ? n : 0;
    }
    return v;
}

int CompareInfo(const TKTInfoObj& a, const TKTInfoObj& b)
{
    // 8 means the entries are different plug-ins (kind, name or group differ, case ignored), so
    // their versions are not compared.
    if (!SameText(a.Kind, b.Kind) || !SameText(a.Name, b.Name) || !SameText(a.Group, b.Group))
        return 8;
    const PlugVersion va = ParseVersion(a.Version);
    const PlugVersion vb = ParseVersion(b.Version);
    const std::uint32_t na[] = {va.major, va.minor, va.release, va.build};
    const std::uint32_t nb[] = {vb.major, vb.minor, vb.release, vb.build};
    const int smaller[] = {4, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        if (na[i] < nb[i])
            return smaller[i];
        if (na[i] > nb[i])
            return 6;
    }
    return 0;
}

// Compares every pair of the same kind, name and group and marks the older one dropped; with equal
// versions the later index is dropped. A dropped entry stops its own inner loop and is skipped as
// a partner. The survivors are then moved out in their original order.
void RemoveDuplicates(TKTPlugList& list)
{
    const size_t n = list.size();
    std::vector<bool> dropped(n, false);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n && !dropped[i]; ++j) {
            if (j == i || dropped[j])
                continue;
            const int r = CompareInfo(list[i].Info, list[j].Info);
            if (r == 8)
                continue;
            if (r == 6)
                dropped[j] = true;
            else if (r == 0)
                dropped[std::max(i, j)] = true;   // equal versions: the one found first stays
            else
                dropped[i] = true;
        }
    }
    TKTPlugList kept;
    for (size_t i = 0; i < n; ++i)
        if (!dropped[i])
            kept.push_back(std::move(list[i]));
    list = std::move(kept);
}

// The three callbacks start bound to this host's own handlers; m_self is the shared cell that menu
// items check before calling in.
TKTPlug::TKTPlug()
    : m_run(std::make_unique<RunData>())
    , m_self(std::make_shared<TKTPlug*>(this))
{
    OnGetInitData = [this](int kind, const QString& name, int index, const TKTPlugList& list, void* module) {
        return PlugInitData(kind, name, index, list, module);
    };
    OnAppMessage = [this](QObject* receiver, const UserMessageEvent& message) { PlugAppMessage(receiver, message); };
    OnIdle = [this] { PlugIdle(); };
}

// Clearing the cell turns any menu items still around into no-ops; the run data joins the kept
// list instead of being freed.
TKTPlug::~TKTPlug()
{
    *m_self = nullptr;
    KeptRunData().push_back(std::move(m_run));
}

const kt_host_api& TKTPlug::HostApi()
{
    return g_hostApi;
}

void TKTPlug::AddMask(const QString& mask)
{
    Masks << mask;
}

void TKTPlug::Load(const QStringList& folders)
{
    // The program's own folders first, then PATH. An empty or relative
    // PATH entry would name whatever the current directory is: skipped.
    QStringList list;
    // Accepts only existing folders, compared by canonical path, so a folder reached through a
    // link, or named twice in PATH, is scanned once.
    const auto add = [&list](const QString& folder) {
        if (folder.isEmpty())
            return;
        const QFileInfo info(folder);
        if (!info.isDir())
            return;
        const QString path = info.canonicalFilePath();
        if (!list.contains(path))
            list << path;
    };
    for (const QString& folder : folders)
        add(folder);
    add(ProgramFolder());
    for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(folder))
            add(folder);
    // Duplicates are removed within each list separately, so entries filed under different lists
    // never displace each other.
    Scan(list);
    RemoveDuplicates(Other);
    RemoveDuplicates(Exec);
    RemoveDuplicates(Struct);
    RemoveDuplicates(Info);
}

void TKTPlug::Scan(const QStringList& folders)
{
    m_scanned = folders;
    QStringList candidates;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // Whatever bears a plug-in's name is listed, of any kind: one that
        // is no regular file (a named pipe, a device, a folder) is told as
        // what it is, never opened to wait on.
        for (const QString& mask : std::as_const(Masks))
            for (const QString& name : dir.entryList(
                     {mask}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
                candidates << dir.filePath(name);
    }
    QStringList skipped;
    for (const QString& path : std::as_const(candidates)) {
        QString problem;
        void* module = OpenLibrary(path, &problem);
        if (!problem.isEmpty())
            skipped << PluginFileSkippedText(path, problem);
        // A file that fails the check has a problem and no module. A file that passes but that
        // dlopen refuses has neither, and is skipped silently.
        if (!module)
            continue;
        bool described = false;
        TKTInfoObj info;
        try {
            if (const auto getInfo = Export<kt_GetInfo_fn>(module, "GetInfo")) {
                if (const kt_info_block* block = getInfo()) {
                    info.Name = InfoText(*block, KT_INFO_PLUG_NAME);
                    info.Group = InfoText(*block, KT_INFO_PLUG_GROUP);
                    info.Version = InfoText(*block, KT_INFO_PLUG_VERSION);
                    info.Kind = InfoText(*block, KT_INFO_PLUG_KIND);
                    info.Ident = InfoText(*block, KT_INFO_PLUG_IDENT);
                    info.Spare1 = InfoText(*block, KT_INFO_PLUG_SPARE1);
                    info.Spare2 = InfoText(*block, KT_INFO_PLUG_SPARE2);
                    described = true;
                }
            }
        } catch (...) {
            described = false;
        }
        // Here the library is only read for its description and closed at once; it is opened again
        // when it is run.
        dlclose(module);
        // A library without GetInfo, or whose GetInfo returns null or throws, is left out of every
        // list.
        if (!described)
            continue;
        const QString exec = QStringLiteral("exec");
        TKTPlugList* target = &Other;
        // Exec wins when either the kind or the group is "exec". Otherwise the kind alone picks
        // Struct or Info, and anything else goes to Other.
        if (SameText(info.Kind, exec) || SameText(info.Group, exec))
            target = &Exec;
        else if (SameText(info.Kind, QStringLiteral("struct")))
            target = &Struct;
        else if (SameText(info.Kind, QStringLiteral("info")))
            target = &Info;
        target->push_back({path, std::move(info)});
    }
    // Damaged files are skipped, never loaded, and the user learns which.
    TellSkippedFiles(skipped);
}

const TKTPlugList* TKTPlug::KindList(int kind) const
{
    switch (kind) {
    case kPlugListOther:
        return &Other;
    case kPlugListInfo:
        return &Info;
    case kPlugListExec:
        return &Exec;
    default:
        return nullptr;
    }
}

bool TKTPlug::RunByName(const QString& name, PlugKind kind)
{
    return RunByName(name, static_cast<int>(kind));
}

// Runs the last entry whose name matches, case ignored. The list is copied first, so RunPlugin
// works on a snapshot that clearing the host's lists cannot change.
bool TKTPlug::RunByName(const QString& name, int kind)
{
    const TKTPlugList* source = KindList(kind);
    if (!source)
        return false;
    const TKTPlugList list = *source;
    int index = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (SameText(list[static_cast<size_t>(i)].Info.Name, name))
            index = i;
    if (index < 0)
        return false;
    RunPlugin(index, list, kind);
    return true;
}

bool TKTPlug::RunByIndex(int index, int kind)
{
    const TKTPlugList* source = KindList(kind);
    if (!source || index < 0 || index >= static_cast<int>(source->size()))
        return false;
    const TKTPlugList list = *source;
    RunPlugin(index, list, kind);
    return true;
}

// A plug-in counts as running while its library is in Loaded under the same index and kind, so a
// second start does nothing until it is freed.
bool TKTPlug::IsRunning(int index, int kind) const
{
    for (const auto& [key, loaded] : Loaded)
        if (loaded.Index == index && loaded.Kind == kind)
            return true;
    return false;
}

std::vector<std::pair<QString, TLoadedPlugInfo>>::iterator TKTPlug::FindLoaded(void* module)
{
    const QString key = ModuleKey(module);
    return std::find_if(Loaded.begin(), Loaded.end(), [&key](const auto& e) { return e.first == key; });
}

void TKTPlug::RunPlugin(int index, const TKTPlugList& list, int kind)
{
    if (IsRunning(index, kind))
        return;
    // Whoever owns the host may let go of it while the plug-in's window
    // runs (the main window closing in its event loop): the host then goes
    // once this run has ended, never under it.
    const std::shared_ptr<PlugHost> self = weak_from_this().lock();
    // m_runs is raised for exactly as long as this call lasts, also when it returns early or an
    // exception passes through.
    struct RunCount {
        int& runs;
        explicit RunCount(int& r) : runs(r) { ++runs; }
        ~RunCount() { --runs; }
        RunCount(const RunCount&) = delete;
        RunCount& operator=(const RunCount&) = delete;
    } counted(m_runs);
    // The plug-in's window is one of the program's modal runs.
    const ModalRunScope modalRun;
    // The hourglass covers the loading and Initalize; the plug-in's own
    // windows then show the normal cursor for as long as Run lasts.
    std::optional<WaitCursor> wait(std::in_place);
    // entry refers into the caller's copy of the list, not into the host's lists, so it stays
    // valid if Shutdown clears them during Run.
    const TKTPlugEntry& entry = list[static_cast<size_t>(index)];
    QString problem;
    void* module = OpenLibrary(entry.Path, &problem);
    if (!module) {
        // The file was damaged or replaced after the scan.
        if (!problem.isEmpty()) {
            wait.reset();
            TellSkippedFiles({PluginFileSkippedText(entry.Path, problem)});
        }
        return;
    }
    // Stays null when no OnGetInitData is set or when it throws; Initalize is then never called.
    void*** data = nullptr;
    try {
        if (OnGetInitData)
            data = OnGetInitData(kind, entry.Info.Name, index, list, module);
    } catch (...) {
        data = nullptr;
    }
    TLoadedPlugInfo loaded;
    loaded.Module = module;
    loaded.Index = index;
    loaded.Kind = kind;
    // From here to the end of Run the library's code may be on the stack.
    loaded.InRun = true;
    // Recorded before Initalize, so IsRunning refuses a second start, and FreeModule called from
    // inside Run only marks the library for later.
    Loaded.emplace_back(ModuleKey(module), loaded);

    bool keep = false;
    try {
        const auto initialize = Export<kt_Initalize_fn>(module, "Initalize");
        // Run is called only when Initalize exists, the data block was built and Initalize returns
        // nonzero. The hourglass is removed before Run whatever the outcome.
        const bool started = initialize && data && initialize(data) != 0;
        wait.reset();
        if (started) {
            if (const auto run = Export<kt_Run_fn>(module, "Run")) {
                run();
                keep = true;
            }
        }
    } catch (...) {
        keep = false;
    }
    const auto it = FindLoaded(module);
    if (it == Loaded.end())
        return;   // the host let go of its lists meanwhile: the library stays loaded
    it->second.InRun = false;
    // A library stays loaded only after a completed Run with no unload asked for meanwhile;
    // otherwise it is closed now that none of its code is on the stack.
    if (!keep || it->second.UnloadPending)
        FreeModule(module);
}

// Looks among Exec only and takes the first matching name, then a Loaded entry of that index and
// kind; false when that plug-in is not loaded.
bool TKTPlug::FindModule(const QString& name, void** module) const
{
    *module = nullptr;
    int index = -1;
    for (int i = 0; i < static_cast<int>(Exec.size()); ++i)
        if (SameText(Exec[static_cast<size_t>(i)].Info.Name, name)) {
            index = i;
            break;
        }
    if (index < 0)
        return false;
    for (const auto& [key, loaded] : Loaded)
        if (loaded.Kind == kPlugListExec && loaded.Index == index)
            *module = loaded.Module;
    return *module != nullptr;
}

// A library not in Loaded is left alone. One inside Run is only marked, and RunPlugin closes it
// when Run returns.
void TKTPlug::FreeModule(void* module)
{
    const auto it = FindLoaded(module);
    if (it == Loaded.end())
        return;
    if (it->second.InRun) {
        // Unloading now would pull the code out from under Run.
        it->second.UnloadPending = true;
        return;
    }
    Loaded.erase(it);
    if (dlclose(module) != 0)
        PlainMessage(QStringLiteral("a-a-a-a-a-a"));
}

// Each slot gets a lasting UTF-8 copy, so the block stays valid after the list entry is gone;
// unused slots are null.
bool TKTPlug::GetInfoBlock(int kind, int index, kt_info_block* block) const
{
    const TKTPlugList* list = KindList(kind);
    if (!list || index < 0 || index >= static_cast<int>(list->size()))
        return false;
    const TKTInfoObj& info = (*list)[static_cast<size_t>(index)].Info;
    *block = kt_info_block{};
    block->slot[KT_INFO_PLUG_NAME] = StrNewCopy(info.Name);
    block->slot[KT_INFO_PLUG_GROUP] = StrNewCopy(info.Group);
    block->slot[KT_INFO_PLUG_VERSION] = StrNewCopy(info.Version);
    block->slot[KT_INFO_PLUG_KIND] = StrNewCopy(info.Kind);
    block->slot[KT_INFO_PLUG_IDENT] = StrNewCopy(info.Ident);
    block->slot[KT_INFO_PLUG_SPARE1] = StrNewCopy(info.Spare1);
    block->slot[KT_INFO_PLUG_SPARE2] = StrNewCopy(info.Spare2);
    return true;
}

// Fills the host's RunData in place and returns the address of dataBlock, which points to the slot
// array: the plug-in receives a pointer to a pointer to the slots.
void*** TKTPlug::PlugInitData(int kind, const QString& name, int index, const TKTPlugList&, void* module)
{
    try {
        RunData& run = *m_run;
        run.appHandle = KT_WINDOW_APP;
        run.moduleHandle = reinterpret_cast<kt_handle>(module);
        run.mainHandle = KT_WINDOW_MAIN;
        // An index outside the kind's list gives no data block, and the plug-in is then not
        // initialised.
        if (!GetInfoBlock(kind, index, &run.info))
            return nullptr;
        const QString skinPath = ProgramFilePath(Settings::Program().ReadIniValue(sk::Skin));
        run.info.slot[KT_INFO_SKIN_FILE] = StrNewCopy(skinPath);
        run.info.slot[KT_INFO_CURRENT_USER_ID] = StrNewCopy(SharedUserId);
        run.info.slot[KT_INFO_PROGRAM_FOLDER] = StrNewCopy(ProgramFolder());

        run.userIdents[0] = StrNewCopy(LoggedUserIdent);
        run.userIdents[1] = StrNewCopy(LoggedDiskIdent);
        run.userIdents[2] = StrNewCopy(LoggedUserId);
        run.database = TDtModMain::Instance().DB1.handle();
        const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        run.skin.size = sizeof(kt_skin_data);
        run.skin.skin_file = run.info.slot[KT_INFO_SKIN_FILE];
        run.skin.style_sheet = StrNewCopy(app ? app->styleSheet() : QString());

        const PlugHostHooks& hooks = PlugHooks();
        // Unset hooks give -1 for the row and volume and null for the grid; the history grid goes
        // only to a plug-in named HISTORY, in any letter case.
        run.currentRowId = hooks.currentRowId ? hooks.currentRowId() : -1;
        run.historyGrid = nullptr;
        if (name.toUpper() == QLatin1String("HISTORY") && hooks.historyGrid)
            run.historyGrid = hooks.historyGrid();

        // The s_debris row of the selected sub-section of the current group.
        run.currentVolumeId = -1;
        if (!VolumGroups.empty()) {
            const int group = hooks.currentGroup ? hooks.currentGroup() : -1;
            if (group >= 0 && group < static_cast<int>(VolumGroups.size())) {
                const auto& subs = VolumGroups[static_cast<size_t>(group)];
                const int sub = CurrentVolumIndex(VolumGroups, group);
                if (sub >= 0 && sub < static_cast<int>(subs.size())) {
                    const RVolum& volum = subs[static_cast<size_t>(sub)];
                    QString code = volum.GroupCode;
                    // The looked-up value is the group code alone, or the group code, "2" and the
                    // sub-code when a sub-code exists; group "A" with sub "7" looks up "A27".
                    if (!volum.SubCode.isEmpty())
                        code += QLatin1Char('2') + volum.SubCode;
                    Query query(TDtModMain::Instance().DB1);
                    query.open(QStringLiteral("select id from s_debris where value_ = ?"), {code});
                    if (query.recordCount() > 0)
                        run.currentVolumeId = query.fieldAsText(QStringLiteral("id")).toInt();
                }
            }
        }

        // Slots without a value stay null; each filled slot points into RunData or at the fixed
        // host API table.
        std::fill(std::begin(run.block), std::end(run.block), nullptr);
        run.block[KT_SLOT_HOST_APP_HANDLE] = &run.appHandle;
        run.block[KT_SLOT_MODULE_HANDLE] = &run.moduleHandle;
        run.block[KT_SLOT_INFO_BLOCK] = &run.info;
        run.block[KT_SLOT_HOST_DATABASE] = &run.database;
        run.block[KT_SLOT_USER_IDENTS] = run.userIdents;
        run.block[KT_SLOT_HOST_SKIN_DATA] = &run.skin;
        run.block[KT_SLOT_CURRENT_ROW_ID] = &run.currentRowId;
        run.block[KT_SLOT_SECTION_HISTORY_GRID] = const_cast<void*>(run.historyGrid);
        run.block[KT_SLOT_HOST_API] = const_cast<kt_host_api*>(&g_hostApi);
        run.block[KT_SLOT_HOST_MAIN_WINDOW] = &run.mainHandle;
        run.block[KT_SLOT_CURRENT_VOLUME_ID] = &run.currentVolumeId;
        run.dataBlock = run.block;
        return &run.dataBlock;
    } catch (...) {
        // A failure leaves the library uncalled.
        return nullptr;
    }
}

// Only a loaded Exec plug-in is asked; a null text gives an empty status but still returns true.
bool TKTPlug::RestructStatus(const QString& moduleName, QString* status)
{
    void* module = nullptr;
    if (!FindModule(moduleName, &module))
        return false;
    const auto get = Export<kt_get_restruct_status_fn>(module, "get_restruct_status");
    if (!get)
        return false;
    const char* text = get();
    *status = text ? QString::fromUtf8(text) : QString();
    return true;
}

// Groups appear in the order first met, compared case-insensitively. Each item stores its index in
// Other as data, the tag MenuItemClick reads back.
QMenu* TKTPlug::BuildMenu(const QString& caption, QWidget* parent)
{
    auto* root = new QMenu(caption, parent);
    QStringList groups;
    for (const TKTPlugEntry& entry : Other) {
        const QString& group = entry.Info.Group;
        if (std::any_of(groups.cbegin(), groups.cend(), [&](const QString& g) { return SameText(g, group); }))
            continue;
        groups << group;
        QMenu* sub = root->addMenu(group);
        for (int i = 0; i < static_cast<int>(Other.size()); ++i) {
            if (!SameText(Other[static_cast<size_t>(i)].Info.Group, group))
                continue;
            QAction* item = sub->addAction(Other[static_cast<size_t>(i)].Info.Name);
            item->setData(i);
            // The menu may outlive the host: its items then do nothing.
            const std::weak_ptr<TKTPlug*> self = m_self;
            QObject::connect(item, &QAction::triggered, item, [self, item] {
                if (const auto host = self.lock(); host && *host)
                    (*host)->MenuItemClick(item);
            });
        }
    }
    return root;
}

void TKTPlug::MenuItemClick(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    if (!item)
        return;
    const int tag = item->data().toInt();
    // A tag past the end of a list that has shrunk since the menu was built is ignored; RunByIndex
    // also rejects negative tags.
    if (tag < static_cast<int>(Other.size()))
        RunByIndex(tag, kPlugListOther);
}

void TKTPlug::AppMessage(QObject* receiver, const UserMessageEvent& message)
{
    if (OnAppMessage)
        OnAppMessage(receiver, message);
}

void TKTPlug::PlugAppMessage(QObject* receiver, const UserMessageEvent& message)
{
    if (message.message() != WM_USER || !receiver || receiver != HostWindowObject(HostWindow::Application))
        return;
    const PlugHostHooks& hooks = PlugHooks();
    switch (message.lParam()) {
    case KT_CODE_PLUGIN_CLOSED:
        if (hooks.repaintSectionButtons)
            hooks.repaintSectionButtons();
        // wParam is taken as a library handle; the section buttons are repainted both before and
        // after that library is unloaded.
        UnloadModule(reinterpret_cast<void*>(message.wParam()));
        if (hooks.repaintSectionButtons)
            hooks.repaintSectionButtons();
        break;
    case KT_CODE_REFRESH_LISTS:
        if (hooks.reloadLists)
            hooks.reloadLists();
        break;
    default:
        break;
    }
}

void TKTPlug::Idle()
{
    if (OnIdle)
        OnIdle();
}

void TKTPlug::PlugIdle()
{
    // The handles are copied first because a MyIdle call may lead to libraries being unloaded,
    // which changes Loaded while the loop runs.
    std::vector<void*> modules;
    modules.reserve(Loaded.size());
    for (const auto& [key, loaded] : Loaded)
        modules.push_back(loaded.Module);
    for (void* module : modules) {
        // A library unloaded by an earlier MyIdle is no longer asked.
        if (FindLoaded(module) == Loaded.end())
            continue;
        if (const auto idle = Export<kt_MyIdle_fn>(module, "MyIdle")) {
            try {
                idle();
            } catch (...) {
            }
        }
    }
}

// Clears every list and Loaded without calling dlclose, and cuts the callbacks and the menu cell,
// so later messages, idle calls and menu clicks do nothing.
void TKTPlug::Shutdown()
{
    // Libraries still loaded stay loaded; none of their exports is called again.
    Other.clear();
    Exec.clear();
    Struct.clear();
    Info.clear();
    Masks.clear();
    Loaded.clear();
    OnGetInitData = nullptr;
    OnAppMessage = nullptr;
    OnIdle = nullptr;
    *m_self = nullptr;
}

std::unique_ptr<PlugHost> MakeKtPlugHost()
{
    return std::make_unique<TKTPlug>();
}

} // namespace kt
