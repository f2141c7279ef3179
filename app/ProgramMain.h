#pragma once

namespace kt {
// The program block: from the process entry to the end of the program.
int ProgramMain(int argc, char** argv);
} // namespace kt
