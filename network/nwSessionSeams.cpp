/*
 * A single flag is the only state: the first start with a session option sets it and logs, and
 * later starts stay silent until the reset.
 */
#include "network/nwSessionSeams.h"

#include "cCore/cCommandLine.h"
#include "cCore/cLogChannel.h"

namespace {
bool sessionLogged = false;
}  // namespace

bool nwInitialise() {
    return true;
}

void nwShutdown() {}

void StartNetworkFromOptions() {
    if (!GetCommandLineOption("server", nullptr) && !GetCommandLineOption("connect", nullptr)) return;
    if (sessionLogged) return;
    sessionLogged = true;
    CoreLog("network sessions are not built yet (net-2)");
}

void ResetNetworkSeams() {
    sessionLogged = false;
}
