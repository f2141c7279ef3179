#pragma once
// The plug-in host: finds the plug-in libraries (*.ktp), describes and files
// them by kind, drops older duplicates, builds the "Extensions" menu from the
// libraries of other kind, runs a plug-in by name or list index with the data
// block the interface defines, keeps every loaded library until it reports
// "plug-in closed", and calls MyIdle of the loaded ones on every idle.
//
// Every file is checked before it is loaded (PluginFile.h): a truncated or
// foreign file is skipped, at the scan and at a run, and a message names
// the file and what is wrong with it.
//
// A library is never unloaded while its Initalize or Run is on the stack: a
// "plug-in closed" handled by an event loop inside Run is carried out once
// Run has returned. Libraries still loaded when the host shuts down stay
// loaded and no export of theirs is called. Nor is the host itself freed
// under a run: a host held by a shared_ptr holds itself from the start of a
// run to its end (PlugHost.h).
//
// What the host needs of the main window (the current ad, the current
// group, the history grid, the reload of the lists) comes through
// PlugHooks(); an empty hook gives the "nothing" value (-1, null, no action).

#include "core/plugins/PlugHost.h"
#include "plugin_api/kt_plugin.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace kt {

// Kind numbers of a run: which list RunByName/RunByIndex look in. Any
// other number selects an empty list (struct-kind plug-ins are never run).
inline constexpr int kPlugListOther = 0;
inline constexpr int kPlugListInfo = 1;
inline constexpr int kPlugListExec = 2;

// What a library says of itself (slots 2, 0, 1, 3, 4, 5, 6 of its block).
struct TKTInfoObj {
    QString Version, Name, Group, Kind, Ident, Spare1, Spare2;
};

// One found library: its full path and its description.
struct TKTPlugEntry {
    QString Path;
    TKTInfoObj Info;
};
using TKTPlugList = std::vector<TKTPlugEntry>;

// One loaded library.
struct TLoadedPlugInfo {
    void* Module = nullptr;   // the dlopen handle, also the module id of its messages
    int Index = -1;           // position in the kind list it was run from
    int Kind = 3;
    bool InRun = false;           // its Initalize or Run is on the stack
    bool UnloadPending = false;   // "plug-in closed" arrived while InRun
};

struct PlugHostHooks {
    // Code 7: reload every section list.
    std::function<void()> reloadLists;
    // Around the unload of code 1: repaint the section buttons.
    std::function<void()> repaintSectionButtons;
    // The id of the current ad of the current section, -1 when there is none
    // (or nobody has logged in).
    std::function<std::int32_t()> currentRowId;
    // The index of the current group in VolumGroups (-1: none).
    std::function<int()> currentGroup;
    // The history grid configuration of the current section, for a plug-in
    // named "History" (slot 8).
    std::function<const void*()> historyGrid;
};
PlugHostHooks& PlugHooks();

// "a.b.c.d" as four unsigned numbers; a missing or non-numeric part is 0.
struct PlugVersion {
    std::uint32_t major = 0, minor = 0, release = 0, build = 0;
};
PlugVersion ParseVersion(const QString& text);

// 8 when kind, name or group differ (case ignored); 0 when the versions are
// equal; else the first component that differs decides: a smaller there
// gives 4 (major), 2 (minor), 3 (release), 5 (build); a larger gives 6.
int CompareInfo(const TKTInfoObj& a, const TKTInfoObj& b);
// Of several entries of one plug-in (kind, name and group alike) the one
// with the greatest version stays, and of several with that version the one
// found first (the scan looks in the program's own folders first). The
// others leave the list; the order of those that stay is kept.
void RemoveDuplicates(TKTPlugList& list);

class TKTPlug : public PlugHost {
public:
    TKTPlug();
    ~TKTPlug() override;
    TKTPlug(const TKTPlug&) = delete;
    TKTPlug& operator=(const TKTPlug&) = delete;

    // PlugHost.
    void AddMask(const QString& mask) override;
    // Scans the folders of the list (the program passes its "Plug-ins/"),
    // then the program folder, then every absolute folder of PATH; files
    // every library that exports GetInfo and removes duplicates by version.
    void Load(const QStringList& folders) override;
    bool RunByName(const QString& name, PlugKind kind) override;
    bool RestructStatus(const QString& moduleName, QString* status) override;
    QMenu* BuildMenu(const QString& caption, QWidget* parent) override;
    void AppMessage(QObject* receiver, const UserMessageEvent& message) override;
    void Idle() override;
    void Shutdown() override;
    bool Running() const override { return m_runs > 0; }

    // The rest of the host.
    bool RunByName(const QString& name, int kind);
    bool RunByIndex(int index, int kind);
    bool IsRunning(int index, int kind) const;
    // The module of the loaded exec-kind library of that name (the first
    // Exec entry of that name decides); false when it is not loaded.
    bool FindModule(const QString& name, void** module) const;
    void UnloadModule(void* module) { FreeModule(module); }
    // Unloads a library that Loaded knows, or, while its code is on the
    // stack, marks it to be unloaded as soon as Run has returned.
    void FreeModule(void* module);
    // Click handler of the "Extensions" items: runs the other-kind entry
    // whose position the item carries.
    void MenuItemClick(QObject* sender);
    // Slots 0-6 of entry index of the kind list; false when there is none.
    bool GetInfoBlock(int kind, int index, kt_info_block* block) const;

    // The main window's handlers of the host's events (the defaults).
    void*** PlugInitData(int kind, const QString& name, int index, const TKTPlugList& list, void* module);
    void PlugAppMessage(QObject* receiver, const UserMessageEvent& message);
    void PlugIdle();

    // Events; the constructor connects the handlers above.
    std::function<void***(int kind, const QString& name, int index, const TKTPlugList& list, void* module)>
        OnGetInitData;
    std::function<void(QObject* receiver, const UserMessageEvent& message)> OnAppMessage;
    std::function<void()> OnIdle;

    TKTPlugList Other, Exec, Struct, Info;
    QStringList Masks;
    // In load order; the key is the module handle as unsigned decimal text.
    std::vector<std::pair<QString, TLoadedPlugInfo>> Loaded;

    // The folders the last Load scanned, in order.
    const QStringList& ScannedFolders() const { return m_scanned; }
    // The data of the last run (what the data block's slots point to).
    struct RunData;
    const RunData& LastRun() const { return *m_run; }

    // The host-services table handed to every run in slot 10.
    static const kt_host_api& HostApi();

private:
    const TKTPlugList* KindList(int kind) const;
    void RunPlugin(int index, const TKTPlugList& list, int kind);
    void Scan(const QStringList& folders);
    std::vector<std::pair<QString, TLoadedPlugInfo>>::iterator FindLoaded(void* module);

    std::unique_ptr<RunData> m_run;
    QStringList m_scanned;
    int m_runs = 0;   // runs on the stack (a run's event loop may start another)
    std::shared_ptr<TKTPlug*> m_self;   // the menu's items reach the host through it
};

struct TKTPlug::RunData {
    kt_handle appHandle = KT_WINDOW_APP;
    kt_handle moduleHandle = 0;
    kt_handle mainHandle = KT_WINDOW_MAIN;
    std::int32_t currentRowId = -1;
    std::int32_t currentVolumeId = -1;
    kt_info_block info{};
    struct sqlite3* database = nullptr;
    const char* userIdents[3] = {nullptr, nullptr, nullptr};
    kt_skin_data skin{};
    const void* historyGrid = nullptr;
    void* block[KT_DATA_SLOTS] = {};
    void** dataBlock = nullptr;   // the variable whose address Initalize receives
};

// A fresh NUL-terminated UTF-8 copy of text that is never freed while the
// program runs (the host's strings handed to plug-ins).
const char* StrNewCopy(const QString& text);

// The host the program uses (registered with SetPlugHostFactory).
std::unique_ptr<PlugHost> MakeKtPlugHost();

} // namespace kt
