#pragma once
// The network session as the game sees it: the session's globals, the
// network's start and end with the program, a session started from the
// command line, the per-frame step and the few queries and sends the game
// makes. No network object exists yet: every path here is the one without a
// network, and hosting, joining and whatever needs a connection start
// nothing, with one line the first time. Main thread only.
#include "game/flow/gcServices.h"

#include <cstdint>


inline constexpr int32_t kNetModeNone = 0, kNetModeInternet = 1, kNetModeLan = 2, kNetModeAdHoc = 3;

// 0 on a host, -1 on a client until the host assigns a player, 0 after a session.
extern int32_t LocalPlayerNumber;
extern uint32_t ServerConnectionHandle;  // a client's connection to the host; 0 otherwise
extern uint32_t CurrentNetworkHandle;    // the session's network; 0 when none
extern int32_t NetMode;
extern int32_t MaxConnectionsOption;  // the "max_connections" option; 1 by default
extern uint32_t NetworkErrorCode;

// Program start-up: no error, the "nwNetwork" pool, the lobby's start.
bool nwInitialise();
// Program shutdown: the lobby shut down, no network, the pool released.
void nwShutdown();
// The options "max_connections", "net_mode", "server" and "connect".
void StartNetworkFromOptions();
void UpdateNetworkSession(int32_t ticks);
// With a session running: the lobby's game left, the session bits but the
// configured one cleared, the local player number 0.
void EndNetworkSession();
// True without a session or on its host.
bool IsNetworkAuthority();
// On the server connection and every connection: mask = (mask | set) & ~clear.
void SetConnectionFilterBits(uint32_t set, uint32_t clear);
// The players' per-frame step: the host's joins and leaves, every machine's
// counting of the played ticks.
void UpdateNetworkPlayers(int32_t ticks);
void SendGameStateToPeers(bool full);

// The line, the first time the flag is clear (then set).
void LogNotBuiltOnce(bool& logged, const char* line);

// The network entries of the flow's services table.
gcNetworkServices NetworkSessionServices();
// The one-time lines are due again and the globals back to their start (tests).
void ResetNetworkSeams();
