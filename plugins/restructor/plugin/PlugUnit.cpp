// The exports of Restructor.ktp, the plug-in "DbWatcher", and its state for
// one run. Nothing thrown leaves an export.

#include "plugin_api/kt_plugin.h"
#include "plugins/common/PlugExports.h"
#include "plugins/restructor/plugin/RestForm.h"

#include <cstring>
#include <memory>

namespace kt::restructor {
namespace {

// What Initalize copied from the data block, and the run's worker.
struct PlugState {
    bool CloseFlag = false;
    PlugLink Link;
    sqlite3* Connection = nullptr;
    const kt_skin_data* Skin = nullptr;
    kt_info_block Info{};
    const char* UserIdents[3] = {nullptr, nullptr, nullptr};
    std::int32_t CurrentRowId = -1;
    void* HistoryGrid = nullptr;   // slot 8, kept unused
    void* Reserved9 = nullptr;     // slot 9, kept unused
    const std::int32_t* CurrentVolumeId = nullptr;
    std::unique_ptr<TRestFrm> Form;
};

PlugState& State()
{
    static PlugState state;
    return state;
}

template <typename T>
const T* SlotAs(void** block, int slot)
{
    return static_cast<const T*>(block[slot]);
}

// Copies what the run needs from the data block and makes the worker:
// false when the block lacks one of the values it cannot do without.
bool StartRun(void*** data_block_var)
{
    PlugState& s = State();
    s = PlugState{};
    if (!data_block_var || !*data_block_var)
        return false;
    void** block = *data_block_var;
    const auto* app = SlotAs<kt_handle>(block, KT_SLOT_HOST_APP_HANDLE);
    const auto* module = SlotAs<kt_handle>(block, KT_SLOT_MODULE_HANDLE);
    const auto* info = SlotAs<kt_info_block>(block, KT_SLOT_INFO_BLOCK);
    const auto* database = static_cast<sqlite3* const*>(block[KT_SLOT_HOST_DATABASE]);
    const auto* host = SlotAs<kt_host_api>(block, KT_SLOT_HOST_API);
    const auto* mainWindow = SlotAs<kt_handle>(block, KT_SLOT_HOST_MAIN_WINDOW);
    if (!app || !module || !info || !database || !*database || !host || !mainWindow
        || host->size < sizeof(kt_host_api) || !host->post_message || !host->send_message)
        return false;

    s.Link.Id = *module;
    s.Link.HostApp = *app;
    s.Link.HostMain = mainWindow;
    s.Link.Host = host;
    s.Connection = *database;
    s.Skin = SlotAs<kt_skin_data>(block, KT_SLOT_HOST_SKIN_DATA);
    std::memcpy(&s.Info, info, sizeof(kt_info_block));
    if (const auto* idents = static_cast<const char* const*>(block[KT_SLOT_USER_IDENTS]))
        for (int i = 0; i < 3; ++i)
            s.UserIdents[i] = idents[i];
    if (const auto* row = SlotAs<std::int32_t>(block, KT_SLOT_CURRENT_ROW_ID))
        s.CurrentRowId = *row;
    s.HistoryGrid = block[KT_SLOT_SECTION_HISTORY_GRID];
    s.Reserved9 = block[KT_SLOT_RESERVED9];
    s.CurrentVolumeId = SlotAs<std::int32_t>(block, KT_SLOT_CURRENT_VOLUME_ID);

    s.Form = std::make_unique<TRestFrm>(s.Link, s.Connection);
    s.CloseFlag = false;
    return true;
}

} // namespace
} // namespace kt::restructor

using namespace kt::restructor;

extern "C" {

KT_EXPORT const kt_info_block* GetInfo(void)
{
    static const kt_info_block block = kt::plug::ExecInfoBlock("DbWatcher");
    return &block;
}

KT_EXPORT int32_t Initalize(void*** data_block_var)
{
    return kt::plug::GuardedInitalize(
        [&] { return StartRun(data_block_var); },
        [] { State().Form.reset(); });
}

KT_EXPORT void Run(void)
{
    PlugState& s = State();
    if (!s.Form)
        return;
    try {
        s.Form->DoWork();
    } catch (...) {
        // A failed upgrade or post-update: the program learns of nothing but
        // the statuses, and is told once that the plug-in has finished.
        try {
            s.Form->FormClose();
        } catch (...) {
        }
    }
}

KT_EXPORT const char* get_restruct_status(void)
{
    const PlugState& s = State();
    return s.Form ? s.Form->StatusText() : "";
}

KT_PLUG_IDLE_AND_UNUSED_EXPORTS

} // extern "C"
