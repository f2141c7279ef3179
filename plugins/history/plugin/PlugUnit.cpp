// The exports of History.ktp, the plug-in "History", and its state for one
// run. Nothing thrown leaves an export.

#include "plugin_api/kt_plugin.h"
#include "plugins/common/PlugLink.h"
#include "plugins/common/PlugMessages.h"
#include "plugins/common/PlugSkin.h"
#include "plugins/history/HistoryForm.h"
#include "treegrid/TGridExt.h"

#include <QGuiApplication>

#include <memory>

namespace kt::history {
namespace {

// The block GetInfo hands out; it lives as long as the library.
const kt_info_block& InfoBlock()
{
    static const kt_info_block block = [] {
        kt_info_block b{};
        b.slot[KT_INFO_PLUG_NAME] = "History";
        b.slot[KT_INFO_PLUG_GROUP] = "Executable";
        b.slot[KT_INFO_PLUG_VERSION] = "3.0.0.0";
        b.slot[KT_INFO_PLUG_KIND] = KT_KIND_EXEC;
        b.slot[KT_INFO_PLUG_IDENT] = "lb01";
        b.slot[KT_INFO_PLUG_SPARE1] = "None";
        b.slot[KT_INFO_PLUG_SPARE2] = "None";
        return b;
    }();
    return block;
}

struct PlugState {
    plug::PlugLink Link;
    SkinData Skin;
    std::unique_ptr<TForm1> Form;
};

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

// The closing handshake: the window goes first (nothing of the library may
// outlive the unload), then the program is told.
void CloseRun()
{
    PlugState& s = State();
    s.Form.reset();
    s.Link.PostClosed();
}

// The hourglass while the run starts, also when it fails.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace
} // namespace kt::history

using namespace kt;
using namespace kt::history;

extern "C" {

KT_EXPORT const kt_info_block* GetInfo(void)
{
    return &InfoBlock();
}

KT_EXPORT int32_t Initalize(void*** data_block_var)
{
    PlugState& s = State();
    try {
        s.Form.reset();
        s.Skin = SkinData();
        if (!s.Link.Read(data_block_var))
            return 0;
        void** block = *data_block_var;
        const auto* config = static_cast<const TGridExt*>(block[KT_SLOT_SECTION_HISTORY_GRID]);
        if (!config)
            return 0;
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
        return 1;
    } catch (...) {
        s.Form.reset();
        return 0;
    }
}

KT_EXPORT void Run(void)
{
    PlugState& s = State();
    try {
        if (s.Form) {
            s.Form->setWindowState(s.Form->windowState() | Qt::WindowMaximized);
            s.Form->exec();
        }
    } catch (...) {
        try {
            plug::ShowStdError(nullptr, QStringLiteral("Ошибка при создании формы"));
        } catch (...) {
        }
    }
    try {
        CloseRun();
    } catch (...) {
    }
}

KT_EXPORT void MyIdle(void)
{
    // The program's own event loop serves the library's windows.
}

KT_EXPORT int32_t GetData(intptr_t)
{
    return 1;
}

KT_EXPORT int32_t PutData(intptr_t)
{
    return 1;
}

KT_EXPORT void Release(void) {}

} // extern "C"
