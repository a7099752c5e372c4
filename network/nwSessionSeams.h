#pragma once
// The network layer until sessions are built: starting it succeeds with no
// session, shutting it down does nothing, and a "server" or "connect" option
// starts nothing, with one line the first time. Main thread only.

bool nwInitialise();
void nwShutdown();
// Reads the session options of the command line.
void StartNetworkFromOptions();
// The one-time line is due again (tests).
void ResetNetworkSeams();
