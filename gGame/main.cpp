// The program's entry point: one command line from the arguments, the
// core's start-up, the registration of the other layers, the game, then
// both shutdowns in reverse. Exit status 0 after a normal run, 255 when the
// start-up failed.
#include "cCore/cCoreStartUp.h"
#include "gGame/gcGameMain.h"
#include "gGame/gcRegisterAllClasses.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string commandLine = BuildCommandLine(argc, argv);
    if (!CoreStartUp()) {
        std::fprintf(stderr, "start-up: core start-up failed\n");
        return -1;
    }
    if (!RegisterAllClasses()) {
        CoreShutDown();
        return -1;
    }
    const bool ok = gcGameMain(commandLine.c_str());
    UnregisterAllClasses();
    CoreShutDown();
    return ok ? 0 : -1;
}
