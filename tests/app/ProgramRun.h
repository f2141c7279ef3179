#pragma once

// Runs the real program block in this process on a program folder prepared
// by the test, with the harness every whole-program test needs: its own
// runtime folder (so no other running copy answers), the main window's hooks
// and the modal runner put back afterwards, a safety exit for a run that
// never ends, and the application's style sheet cleared for the next test.

#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"

#include <functional>

namespace kt {
class TAdEditor;
}

namespace kt::test {

// The exit code of a run that the safety exit ended: no code of the program's own.
inline constexpr int kSafetyExitCode = 99;

struct ProgramRun {
    // How modal windows answer while the program runs.
    ModalRunner modal = [](QDialog&) { return int(mrNo); };
    // Called once, when the main window has finished its start (and, with
    // `enabled`, is enabled) and `readyToo` holds; it usually closes the
    // main window. Without it the program runs until it ends by itself.
    std::function<void()> onReady;
    std::function<bool()> readyToo;
    bool enabled = true;
    // Waits for the lists not on screen (they load in the background)
    // before `onReady`.
    bool waitForLists = false;
    int safetyExitMs = 180000;   // a run that never ends fails with kSafetyExitCode
};

struct ProgramRunResult {
    int exitCode = -1;   // what the program block returned
    bool ready = false;  // whether `onReady` was called
};

ProgramRunResult RunProgram(const ProgramRun& run);

// A modal runner that shows the ad editors without a loop of their own, so
// that a test drives them, and answers every other dialog "No".
int ShowEditorsOnly(QDialog& d);

// Opens a section's New editor in the running program, as "Create new ad"
// does (with ShowEditorsOnly it stays open for the test to drive), and
// returns it; nullptr where the section has none.
TAdEditor* OpenNewEditor(int section);

// Shows a section of the running program as the user does: its group's
// button, then, within a group, the sub-section in the box beside the
// group's caption.
void ShowSection(int group, int section);

// The windows one start and close of the program on its folder's database
// showed, each answered "Cancel" (the offer to send) or mrCancel.
QStringList WindowsOfAStartAndClose();

} // namespace kt::test
