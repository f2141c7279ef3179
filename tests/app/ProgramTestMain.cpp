// The main of the program block's tests: the program's own application
// object (as ProgramMain makes it), headless, then the tests; or, started
// by a desktop test on its display, the one scenario it asks for.
#include "app/ProgramApplication.h"
#include "core/db/TextFunctions.h"
#include "core/db/SqliteMemoryGate.h"
#include "tests/support/FreshMemory.h"
#include "tests/support/TestSupport.h"
#include "tests/app/DesktopSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    kt::test::InstallFreshMemoryLayer();   // below the gate: a test may make fresh memory slow
    kt::SqliteMemoryGate::Install();   // as the program does first
    ::testing::InitGoogleTest(&argc, argv);
    kt::test::ClearLeftOverUnwritables();   // what a test program killed before left immutable
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kt::ProgramApplication app(argc, argv);
    kt::RegisterTextFunctions(nullptr);   // as the program puts them on its connections at start
    // Run by a desktop test on its own display: the scenario it asks for.
    kt::test::RegisterDesktopScenarios();
    return RUN_ALL_TESTS();
}
