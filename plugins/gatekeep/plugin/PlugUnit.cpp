// The exports of Gatekeep.ktp, the plug-in "Users", and its state for one
// run. Nothing thrown leaves an export.

#include "core/db/Database.h"
#include "plugin_api/kt_plugin.h"
#include "plugins/common/PlugLink.h"
#include "plugins/common/PlugMessages.h"
#include "plugins/common/PlugSkin.h"
#include "plugins/gatekeep/FrmUsers.h"

#include <memory>

namespace kt::gatekeep {
namespace {

// The block GetInfo hands out; it lives as long as the library.
const kt_info_block& InfoBlock()
{
    static const kt_info_block block = [] {
        kt_info_block b{};
        b.slot[KT_INFO_PLUG_NAME] = "Users";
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
    std::unique_ptr<TFrmUsers> Form;
};

PlugState& State()
{
    static PlugState state;
    return state;
}

// The closing handshake: the window goes first (nothing of the library may
// outlive the unload), then the program is told.
void CloseRun()
{
    PlugState& s = State();
    s.Form.reset();
    s.Link.PostClosed();
}

} // namespace
} // namespace kt::gatekeep

using namespace kt;
using namespace kt::gatekeep;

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
        // The users table must be readable on the program's connection; the
        // probe is finalised at once so that it holds no lock.
        {
            Database db;
            db.adopt(s.Link.Connection());
            Query probe(db);
            probe.open(QStringLiteral("SELECT * FROM USERS LIMIT 1"));
        }
        s.Form = std::make_unique<TFrmUsers>(s.Link.Connection(), s.Link.InfoText(KT_INFO_CURRENT_USER_ID),
                                             s.Link.HostWidget());
        // A skin file that cannot be read ends the run; a file of another
        // kind leaves the program's look.
        switch (plug::LoadPlugSkin(s.Link.InfoText(KT_INFO_SKIN_FILE), plug::SkinExtMatch::IgnoreCase, s.Skin)) {
        case plug::SkinLoad::Loaded:
            plug::ApplyPlugSkin(*s.Form, s.Skin);
            break;
        case plug::SkinLoad::OtherExtension:
            break;
        case plug::SkinLoad::Failed:
            s.Form.reset();
            return 0;
        }
        s.Form->setWindowTitle(QStringLiteral("Управление пользователями"));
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
        if (s.Form && s.Form->Start())
            s.Form->exec();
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
