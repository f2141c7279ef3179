// The exports of History.ktp, the plug-in "History", and its state for one
// run. Nothing thrown leaves an export.

#include "plugin_api/kt_plugin.h"
#include "plugins/common/PlugExports.h"
#include "plugins/common/PlugWindowRun.h"
#include "plugins/history/HistoryForm.h"
#include "treegrid/TGridExt.h"

#include <QGuiApplication>

#include <memory>

namespace kt::history {
namespace {

using PlugState = plug::PlugWindowRun<TForm1>;

PlugState& State()
{
    static PlugState state;
    return state;
}

// A 32-bit value the program keeps in a slot; fallback when the slot is empty.
int SlotInt(void** block, int slot, int fallback)
{
    const auto* value = static_cast<const std::int32_t*>(block[slot]);
    return value ? *value : fallback;
}

// The hourglass while the run starts, also when it fails.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The viewer, once the data block is read: false without the history grid.
bool StartRun(PlugState& s, void** block)
{
    const auto* config = static_cast<const TGridExt*>(block[KT_SLOT_SECTION_HISTORY_GRID]);
    if (!config)
        return false;
    WaitCursor wait;
    HistoryRun run;
    run.Connection = s.Link.Connection();
    run.Config = config;
    run.VolumeId = SlotInt(block, KT_SLOT_CURRENT_VOLUME_ID, -1);
    run.CurrentAdId = SlotInt(block, KT_SLOT_CURRENT_ROW_ID, -1);
    run.SendToMain = [](std::uintptr_t wParam, std::intptr_t lParam) {
        State().Link.SendToMainWindow(wParam, lParam);
    };
    // Only a skin file named exactly ".ini" or ".skn" is a skin; any
    // other, or one that cannot be read, leaves the windows unskinned.
    if (plug::LoadPlugSkin(s.Link.InfoText(KT_INFO_SKIN_FILE), plug::SkinExtMatch::ExactCase, s.Skin)
        != plug::SkinLoad::Loaded)
        s.Skin = SkinData();
    s.Form = std::make_unique<TForm1>(std::move(run), s.Skin, s.Link.HostWidget());
    return true;
}

} // namespace
} // namespace kt::history

using namespace kt;
using namespace kt::history;

extern "C" {

KT_EXPORT const kt_info_block* GetInfo(void)
{
    static const kt_info_block block = plug::ExecInfoBlock("History");
    return &block;
}

KT_EXPORT int32_t Initalize(void*** data_block_var)
{
    PlugState& s = State();
    // The block is read only once the link has found it complete.
    return s.Initalize(data_block_var, [&] { return StartRun(s, *data_block_var); });
}

KT_EXPORT void Run(void)
{
    PlugState& s = State();
    s.Run([&] {
        if (s.Form) {
            s.Form->setWindowState(s.Form->windowState() | Qt::WindowMaximized);
            s.Form->exec();
        }
    });
}

KT_PLUG_IDLE_AND_UNUSED_EXPORTS

} // extern "C"
