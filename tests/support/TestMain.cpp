// The main of every test program: a headless QApplication, the text
// functions on every connection (as the program puts them on its own at
// start), then the tests.
#include "core/db/SqliteMemoryGate.h"
#include "tests/support/FreshMemory.h"
#include "tests/support/TestSupport.h"
#include "core/db/TextFunctions.h"

#include <QApplication>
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
    QApplication app(argc, argv);
    kt::RegisterTextFunctions(nullptr);
    return RUN_ALL_TESTS();
}
