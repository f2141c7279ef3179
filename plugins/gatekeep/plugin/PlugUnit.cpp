// The exports of Gatekeep.ktp, the plug-in "Users", and its state for one
// run. Nothing thrown leaves an export.

#include "core/db/Database.h"
#include "plugin_api/kt_plugin.h"
#include "plugins/common/PlugExports.h"
#include "plugins/common/PlugWindowRun.h"
#include "plugins/gatekeep/FrmUsers.h"

#include <memory>

namespace kt::gatekeep {
namespace {

using PlugState = plug::PlugWindowRun<TFrmUsers>;

PlugState& State()
{
    static PlugState state;
    return state;
}

// The window, once the data block is read: false when the run cannot start.
bool StartRun(PlugState& s)
{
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
        return false;
    }
    s.Form->setWindowTitle(QStringLiteral("Управление пользователями"));
    return true;
}

} // namespace
} // namespace kt::gatekeep

using namespace kt;
using namespace kt::gatekeep;

extern "C" {

KT_EXPORT const kt_info_block* GetInfo(void)
{
    static const kt_info_block block = plug::ExecInfoBlock("Users");
    return &block;
}

KT_EXPORT int32_t Initalize(void*** data_block_var)
{
    PlugState& s = State();
    return s.Initalize(data_block_var, [&] { return StartRun(s); });
}

KT_EXPORT void Run(void)
{
    PlugState& s = State();
    s.Run([&] {
        if (s.Form && s.Form->Start())
            s.Form->exec();
    });
}

KT_PLUG_IDLE_AND_UNUSED_EXPORTS

} // extern "C"
