#pragma once
// One run of a plug-in that shows one modal window: the link to the
// program, the skin, the window, and the guarded Initalize and Run that
// every such plug-in performs around its own steps.

#include "plugins/common/PlugExports.h"
#include "plugins/common/PlugLink.h"
#include "plugins/common/PlugMessages.h"
#include "plugins/common/PlugSkin.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kt::plug {

template <typename Window>
struct PlugWindowRun {
    PlugLink Link;
    SkinData Skin;
    std::unique_ptr<Window> Form;

    // Initalize: forgets the last run, reads the data block, then lets
    // start build the window (true = ready). 0 when the block is
    // incomplete, start says not ready or anything throws.
    template <typename Start>
    std::int32_t Initalize(void*** dataBlockVar, Start&& start) noexcept
    {
        return GuardedInitalize(
            [&] {
                Form.reset();
                Skin = SkinData();
                return Link.Read(dataBlockVar) && start();
            },
            [&] { Form.reset(); });
    }

    // Run: show does the window's work; a throw shows the standard error.
    // Whatever happened, the window goes first (nothing of the library may
    // outlive the unload), then the program is told the plug-in closed.
    template <typename Show>
    void Run(Show&& show) noexcept
    {
        try {
            show();
        } catch (...) {
            try {
                ShowStdError(Link.HostWidget(), QStringLiteral("Ошибка при создании формы"));
            } catch (...) {
            }
        }
        try {
            Form.reset();
            Link.PostClosed();
        } catch (...) {
        }
    }
};

} // namespace kt::plug
