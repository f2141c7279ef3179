#pragma once
// What the exports of every plug-in library do alike: the information block
// of an executable plug-in, the guards that keep anything thrown inside the
// library, and the exports the program binds but has no use for. Header
// only, so that a plug-in that needs no windows uses it without linking the
// rest of this folder.

#include "plugin_api/kt_plugin.h"

#include <cstdint>

namespace kt::plug {

// The block GetInfo hands out for an executable plug-in named name (a
// literal: the block only points at it).
inline kt_info_block ExecInfoBlock(const char* name)
{
    kt_info_block b{};
    b.slot[KT_INFO_PLUG_NAME] = name;
    b.slot[KT_INFO_PLUG_GROUP] = "Executable";
    b.slot[KT_INFO_PLUG_VERSION] = "3.0.0.0";
    b.slot[KT_INFO_PLUG_KIND] = KT_KIND_EXEC;
    b.slot[KT_INFO_PLUG_IDENT] = "lb01";
    b.slot[KT_INFO_PLUG_SPARE1] = "None";
    b.slot[KT_INFO_PLUG_SPARE2] = "None";
    return b;
}

// Initalize's answer: 1 when body says the run is ready, 0 when it says
// not or throws; after a throw onFail drops what the attempt had made.
template <typename Body, typename OnFail>
std::int32_t GuardedInitalize(Body&& body, OnFail&& onFail) noexcept
{
    try {
        return body() ? 1 : 0;
    } catch (...) {
        try {
            onFail();
        } catch (...) {
        }
        return 0;
    }
}

} // namespace kt::plug

// Defines the exports that the program binds but never needs (inside the
// library's extern "C" block): MyIdle has nothing to do because the
// program's own event loop serves the library's windows; GetData and
// PutData answer 1; Release does nothing.
#define KT_PLUG_IDLE_AND_UNUSED_EXPORTS                                                                      \
    KT_EXPORT void MyIdle(void) {}                                                                           \
    KT_EXPORT int32_t GetData(intptr_t) { return 1; }                                                        \
    KT_EXPORT int32_t PutData(intptr_t) { return 1; }                                                        \
    KT_EXPORT void Release(void) {}
