/*
 * Makes the program's start-up objects from two fixed tables, each entry holding a name, a maker
 * and a forget function. CreateStartupWindows runs a group's makers in table order and records
 * each window made, with its forget function, in g_made. DestroyStartupWindows deletes the
 * recorded windows in reverse order and clears their globals. Entries without a maker are skipped.
 * The first two entries of the first group are not windows: they make the data module and attach
 * the main window's work, which needs FrmMain.
 */
#include "app/StartupWindows.h"

#include "app/EditorWiring.h"
#include "app/ExchangeWiring.h"
#include "app/ProgramHooks.h"
#include "core/db/DataModule.h"
#include "core/net/FrmParam.h"
#include "editors/forms/FrmAuto.h"
#include "editors/forms/FrmCarPair.h"
#include "editors/forms/FrmMoto.h"
#include "editors/forms/FrmPartsMoto.h"
#include "editors/forms/FrmPartsSpec.h"
#include "editors/forms/FrmSound.h"
#include "editors/forms/FrmSpec.h"
#include "editors/forms/FrmTuning.h"
#include "editors/forms/FrmTyre.h"
#include "editors/forms/FrmTyreWheel.h"
#include "editors/forms/FrmWater.h"
#include "editors/forms/FrmWheel.h"
#include "exchange/handbook/FrmHandBook.h"
#include "exchange/messages/FrmNews.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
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
    // The data module is made here by its first use. Returning null keeps it out of g_made, so it
    // is never deleted here.
    TDtModMain::Instance();   // not a window: the program's one data module
    return nullptr;
}

QWidget* AttachMainWork()
{
    // Not a window: the main window's commands, activation and prompts, and
    // the editors and the site exchange behind its commands.
    if (FrmMain) {
        AttachMainWindowWork(*FrmMain);
        AttachEditors();
        AttachExchange();
        // This is undone by RemoveProgramHooks when the program frees its windows.
        InstallProgramHooks();
    }
    return nullptr;
}

// A dialog of the main window, centred on it.
template <typename Form>
QWidget* Make(Form*& global)
{
    // The window is stored in its global before it is returned, so the paired forget function can
    // null that same global after the delete.
    global = new Form(FrmMain);
    return global;
}

// Entries run top to bottom, so the data module and the main window's work exist before any dialog
// is made. Entries with a null maker are made by another window (per their comments) or not made
// here.
constexpr std::array<StartupWindow, 11> kFirstGroup{{
    {"DtModMain", &MakeDataModule, nullptr},
    {"FrmMain work", &AttachMainWork, nullptr},
    {"FrmPumpCust", [] { return Make(FrmPumpCust); }, [] { FrmPumpCust = nullptr; }},
    {"CalendarFrm", nullptr, nullptr},   // made by FrmPumpCust, which owns it
    {"FrmNews", [] { return Make(FrmNews); }, [] { FrmNews = nullptr; }},
    {"FrmSound", [] { return Make(FrmSound); }, [] { FrmSound = nullptr; }},
    {"SoundOptionsFrm", nullptr, nullptr},   // made by FrmSound, which owns it
    {"Form3", nullptr, nullptr},
    {"FrmProgramcode", [] { return Make(FrmProgramcode); }, [] { FrmProgramcode = nullptr; }},
    {"FrmPartsSpec", [] { return Make(FrmPartsSpec); }, [] { FrmPartsSpec = nullptr; }},
    {"FrmPartsMoto", [] { return Make(FrmPartsMoto); }, [] { FrmPartsMoto = nullptr; }},
}};

// This group is made after the database is opened and the kept numbers are written. FrmMes is made
// without a parent, unlike the windows made through Make.
constexpr std::array<StartupWindow, 32> kSecondGroup{{
    {"FrmAbout", [] { return Make(FrmAbout); }, [] { FrmAbout = nullptr; }},
    {"FrmNewUser", nullptr, nullptr},
    {"FrmSelectUser", nullptr, nullptr},
    {"FrmParam", [] { return Make(FrmParam); }, [] { FrmParam = nullptr; }},
    {"FrmHandBook", [] { return Make(FrmHandBook); }, [] { FrmHandBook = nullptr; }},
    {"FrmNewAuto", [] { return Make(FrmNewAuto); }, [] { FrmNewAuto = nullptr; }},
    {"FrmNewSpec", [] { return Make(FrmNewSpec); }, [] { FrmNewSpec = nullptr; }},
    {"FrmNewMoto", [] { return Make(FrmNewMoto); }, [] { FrmNewMoto = nullptr; }},
    {"FrmNewWater", [] { return Make(FrmNewWater); }, [] { FrmNewWater = nullptr; }},
    {"FrmEditAuto", [] { return Make(FrmEditAuto); }, [] { FrmEditAuto = nullptr; }},
    {"FrmViewPhoto", nullptr, nullptr},
    {"FrmEditSpec", [] { return Make(FrmEditSpec); }, [] { FrmEditSpec = nullptr; }},
    {"FrmEditMoto", [] { return Make(FrmEditMoto); }, [] { FrmEditMoto = nullptr; }},
    {"FrmEditWater", [] { return Make(FrmEditWater); }, [] { FrmEditWater = nullptr; }},
    {"FrmNewHalf", [] { return Make(FrmNewHalf); }, [] { FrmNewHalf = nullptr; }},
    {"FrmEditHalf", [] { return Make(FrmEditHalf); }, [] { FrmEditHalf = nullptr; }},
    {"FrmNewHlam", [] { return Make(FrmNewHlam); }, [] { FrmNewHlam = nullptr; }},
    {"FrmEditHlam", [] { return Make(FrmEditHlam); }, [] { FrmEditHlam = nullptr; }},
    {"FrmNewConstr", [] { return Make(FrmNewConstr); }, [] { FrmNewConstr = nullptr; }},
    {"FrmEditConstr", [] { return Make(FrmEditConstr); }, [] { FrmEditConstr = nullptr; }},
    {"Form1", [] { return Make(Form1); }, [] { Form1 = nullptr; }},
    {"FrmMes", [] { return static_cast<QWidget*>(FrmMes = new TFrmMes); }, [] { FrmMes = nullptr; }},
    {"FrmExSearch", nullptr, nullptr},
    {"Form2", [] { return Make(Form2); }, [] { Form2 = nullptr; }},
    {"FrmTuning", [] { return Make(FrmTuning); }, [] { FrmTuning = nullptr; }},
    {"FrmTyre", [] { return Make(FrmTyre); }, [] { FrmTyre = nullptr; }},
    {"FrmWheel", [] { return Make(FrmWheel); }, [] { FrmWheel = nullptr; }},
    {"FrmTyreWheel", [] { return Make(FrmTyreWheel); }, [] { FrmTyreWheel = nullptr; }},
    {"FrmSummary", [] { return Make(FrmSummary); }, [] { FrmSummary = nullptr; }},
    {"frmUpdate", [] { return Make(frmUpdate); }, [] { frmUpdate = nullptr; }},
    {"FrmAbort", [] { return Make(FrmAbort); }, [] { FrmAbort = nullptr; }},
    {"RSForm", nullptr, nullptr},
}};

struct Made {
    // A QPointer reads null once its window is destroyed elsewhere, for instance by its parent,
    // and deleting null does nothing.
    QPointer<QWidget> window;
    void (*forget)();
};
// This holds the windows of both groups in creation order, so one DestroyStartupWindows call frees
// both.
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
        // A maker that returns null, like the two non-window entries, records nothing.
        if (QWidget* window = w.create())
            g_made.push_back(Made{window, w.forget});
    }
}

void DestroyStartupWindows()
{
    // The last window made goes first, so the second group's windows are deleted before the first
    // group's.
    while (!g_made.empty()) {
        // The entry is taken off before the delete, so the vector no longer holds it while the
        // window's destructor runs.
        Made made = g_made.back();
        g_made.pop_back();
        delete made.window.data();
        // The forget function runs even when the window was already gone, so its global is cleared
        // either way.
        if (made.forget)
            made.forget();
    }
}

} // namespace kt
