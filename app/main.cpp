/*
 * Passes the command line unchanged to kt::ProgramMain and returns its result as the process exit
 * status.
 */
#include "app/ProgramMain.h"

int main(int argc, char** argv)
{
    return kt::ProgramMain(argc, argv);
}
