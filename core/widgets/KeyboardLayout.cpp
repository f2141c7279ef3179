/*
 * Routes layout queries to the installed KeyboardLayouts, or to a built-in one that reports layout
 * 0 and never switches. Select and Leave each step to the next layout at most once.
 */
#include "core/widgets/KeyboardLayout.h"

namespace kt {
namespace {

class NoSwitching final : public KeyboardLayouts {
public:
    quint64 ActiveLayout() const override { return 0; }
    void ActivateNextLayout() override {}
};

KeyboardLayouts* g_layouts = nullptr;

KeyboardLayouts& Layouts()
{
    return g_layouts ? *g_layouts : SystemKeyboardLayouts();
}

} // namespace

KeyboardLayouts& SystemKeyboardLayouts()
{
    static NoSwitching system;
    return system;
}

void SetKeyboardLayouts(KeyboardLayouts* layouts)
{
    g_layouts = layouts;
}

void SelectRussianLayout()
{
    // Only one step: with more than two layouts, the next one need not be Russian.
    if (Layouts().ActiveLayout() != kRussianLayout)
        Layouts().ActivateNextLayout();
}

void LeaveRussianLayout()
{
    if (Layouts().ActiveLayout() == kRussianLayout)
        Layouts().ActivateNextLayout();
}

} // namespace kt
