// The program's entry point: one command line from the arguments, the
// core's start-up, the game, the core's shutdown. Exit status 0 after a
// normal run, 255 when the start-up failed.
#include "gGame/gcGameMain.h"

#include <string>

int main(int argc, char** argv) {
    const std::string commandLine = BuildCommandLine(argc, argv);
    // TODO: CoreStartUp() runs here.
    const bool ok = gcGameMain(commandLine.c_str());
    // TODO: CoreShutDown() runs here.
    return ok ? 0 : -1;
}
