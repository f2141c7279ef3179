#include "app/StartupWindows.h"

#include "app/EditorWiring.h"
#include "app/ProgramHooks.h"
#include "core/db/DataModule.h"
#include "core/net/FrmParam.h"
#include "editors/forms/FrmAuto.h"
#include "mainwin/commands/MainMenus.h"
#include "mainwin/commands/SendPrompts.h"
#include "mainwin/dialogs/Form2.h"
#include "mainwin/dialogs/FormMes.h"
#include "mainwin/dialogs/FrmAbout.h"
#include "mainwin/dialogs/FrmProgramcode.h"
#include "mainwin/dialogs/FrmSummary.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWiring.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

namespace kt {
namespace {

QWidget* MakeDataModule()
{
    TDtModMain::Instance();   // not a window: the program's one data module
    return nullptr;
}

QWidget* AttachMainWork()
{
    // Not a window: the main window's commands, activation and prompts, and
    // the editors behind its commands.
    if (FrmMain) {
        AttachMainWindowWork(*FrmMain);
        AttachEditors();
        InstallProgramHooks();
    }
    return nullptr;
}

// A dialog of the main window, centred on it.
template <typename Form>
QWidget* Make(Form*& global)
{
    global = new Form(FrmMain);
    return global;
}

constexpr std::array<StartupWindow, 11> kFirstGroup{{
    {"DtModMain", &MakeDataModule, nullptr},
    {"FrmMain work", &AttachMainWork, nullptr},
    {"FrmPumpCust", nullptr, nullptr},
    {"CalendarFrm", nullptr, nullptr},
    {"FrmNews", nullptr, nullptr},
    {"FrmSound", nullptr, nullptr},
    {"SoundOptionsFrm", nullptr, nullptr},
    {"Form3", nullptr, nullptr},
    {"FrmProgramcode", [] { return Make(FrmProgramcode); }, [] { FrmProgramcode = nullptr; }},
    {"FrmPartsSpec", nullptr, nullptr},
    {"FrmPartsMoto", nullptr, nullptr},
}};

constexpr std::array<StartupWindow, 32> kSecondGroup{{
    {"FrmAbout", [] { return Make(FrmAbout); }, [] { FrmAbout = nullptr; }},
    {"FrmNewUser", nullptr, nullptr},
    {"FrmSelectUser", nullptr, nullptr},
    {"FrmParam", [] { return Make(FrmParam); }, [] { FrmParam = nullptr; }},
    {"FrmHandBook", nullptr, nullptr},
    {"FrmNewAuto", [] { return Make(FrmNewAuto); }, [] { FrmNewAuto = nullptr; }},
    {"FrmNewSpec", nullptr, nullptr},
    {"FrmNewMoto", nullptr, nullptr},
    {"FrmNewWater", nullptr, nullptr},
    {"FrmEditAuto", [] { return Make(FrmEditAuto); }, [] { FrmEditAuto = nullptr; }},
    {"FrmViewPhoto", nullptr, nullptr},
    {"FrmEditSpec", nullptr, nullptr},
    {"FrmEditMoto", nullptr, nullptr},
    {"FrmEditWater", nullptr, nullptr},
    {"FrmNewHalf", nullptr, nullptr},
    {"FrmEditHalf", nullptr, nullptr},
    {"FrmNewHlam", nullptr, nullptr},
    {"FrmEditHlam", nullptr, nullptr},
    {"FrmNewConstr", nullptr, nullptr},
    {"FrmEditConstr", nullptr, nullptr},
    {"Form1", nullptr, nullptr},
    {"FrmMes", [] { return static_cast<QWidget*>(FrmMes = new TFrmMes); }, [] { FrmMes = nullptr; }},
    {"FrmExSearch", nullptr, nullptr},
    {"Form2", [] { return Make(Form2); }, [] { Form2 = nullptr; }},
    {"FrmTuning", nullptr, nullptr},
    {"FrmTyre", nullptr, nullptr},
    {"FrmWheel", nullptr, nullptr},
    {"FrmTyreWheel", nullptr, nullptr},
    {"FrmSummary", [] { return Make(FrmSummary); }, [] { FrmSummary = nullptr; }},
    {"frmUpdate", [] { return Make(frmUpdate); }, [] { frmUpdate = nullptr; }},
    {"FrmAbort", nullptr, nullptr},
    {"RSForm", nullptr, nullptr},
}};

struct Made {
    QPointer<QWidget> window;
    void (*forget)();
};
std::vector<Made> g_made;

} // namespace

std::span<const StartupWindow> FirstGroupWindows()
{
    return kFirstGroup;
}

std::span<const StartupWindow> SecondGroupWindows()
{
    return kSecondGroup;
}

void CreateStartupWindows(std::span<const StartupWindow> group)
{
    for (const StartupWindow& w : group) {
        if (!w.create)
            continue;
        if (QWidget* window = w.create())
            g_made.push_back(Made{window, w.forget});
    }
}

void DestroyStartupWindows()
{
    while (!g_made.empty()) {
        Made made = g_made.back();
        g_made.pop_back();
        delete made.window.data();
        if (made.forget)
            made.forget();
    }
}

} // namespace kt
