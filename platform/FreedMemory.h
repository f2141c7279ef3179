#pragma once
// Memory the program has freed, given back to the system.
//
// The C library keeps what is freed for later allocations, in the thread's
// own arena where a worker thread took it: after a piece of work that held
// tens of megabytes for a while (a directory's changed pages), the program
// would stay that much larger until like work came again.

namespace kt {

// Gives back to the system what the allocator holds freed, in every arena.
// It takes a few milliseconds: called once a large piece of work has ended.
void GiveBackFreedMemory();

} // namespace kt
