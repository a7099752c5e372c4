#pragma once
// The network session as the game sees it: the session's globals, the
// network's start and end with the program, a session hosted or joined from
// the command line, the per-frame step, the sends the game makes, the peer
// rotation of the state updates, and the service status operations behind
// the interface's network statements. Main thread only.
#include "cCore/cEntryRef.h"
#include "game/flow/gcServices.h"

#include <cstdint>

class nwMsg;
struct nwAddress;

inline constexpr int32_t kNetModeNone = 0, kNetModeInternet = 1, kNetModeLan = 2, kNetModeAdHoc = 3;
// A host and seven clients fill the eight player records.
inline constexpr int32_t kMostConnections = 7;

// 0 on a host, -1 on a client until the host assigns a player, 0 after a session.
extern int32_t LocalPlayerNumber;
extern uint32_t ServerConnectionHandle;  // a client's connection to the host; 0 otherwise
extern uint32_t CurrentNetworkHandle;    // the session's network; 0 when none
extern int32_t NetMode;
extern int32_t MaxConnectionsOption;  // the "max_connections" option; 1 by default
extern uint32_t NetworkErrorCode;
extern uint8_t NetworkSignedIn;
extern uint8_t NetworkServiceFlag;
// Where the next state update's walk over the connection slots starts.
extern int32_t PeerUpdateCursor;

// Program start-up: no error, the "nwNetwork" pool, the lobby's start.
bool nwInitialise();
// Program shutdown: the lobby shut down, no network, the pool released.
void nwShutdown();
// The current network destroyed and the mode stored; mode 0 resets the lobby.
void nwSetNetMode(int32_t mode);
// MaxConnectionsOption, clamped to 0..7 with a line when outside.
void SetMaxConnections(int32_t value);
// The options "max_connections", "net_mode", "server" and "connect".
void StartNetworkFromOptions();
// A hosted session on the configured port; false when the lobby reports an
// error or no network could be made.
bool HostNetworkGame();
// A client session joining the address; false when no connection could be made.
bool JoinNetworkGame(bool viaLobby, const nwAddress& address, const char* password);
// The client's close handler: the server connection's end ends the session,
// then "OnConnectionError" runs with the player number (-1 when no player
// record has the connection) and the "ConnectionErrors" entry of the reason.
void OnServerConnectionLost(uint32_t connectionHandle, uint32_t reason);
// The "ConnectionErrors" entry of a close reason; empty for a reason it lacks.
cEntryRef ConnectionErrorEntry(uint32_t reason);
void UpdateNetworkSession(int32_t ticks);
// With a session running: the lobby's game left, the network destroyed, the
// session bits but the configured one cleared, the local player number 0.
void EndNetworkSession();
// True without a session or on its host.
bool IsNetworkAuthority();

// A client queues on its server connection; a host, or a machine without a
// session, broadcasts.
void SendGameMessage(uint32_t channel, nwMsg& message, uint32_t filter, uint32_t exceptHandle);
void BroadcastGameMessage(uint32_t channel, nwMsg& message, uint32_t filter, uint32_t exceptHandle);
void SendToServer(uint32_t channel, nwMsg& message, uint32_t filter);
void SendToConnections(uint32_t channel, int32_t count, const uint32_t* handles, nwMsg& message, uint32_t filter);
void FlushConnections(int32_t count, const uint32_t* handles);
// On the server connection and every connection: mask = (mask | set) & ~clear.
void SetConnectionFilterBits(uint32_t set, uint32_t clear);
// 1 with a live server connection, else the current network's open connections.
int32_t CountConnectedPeers();
// The first free player record (no controller, no existing connection), or -1.
int32_t FindFreePlayerRecord();
bool HasFreePlayerRecord();

// The players' per-frame step: the host's joins and leaves, every machine's
// counting of the played ticks.
void UpdateNetworkPlayers(int32_t ticks);
// The peers of this frame's state update (all with full, else at most two in
// rotation), then exactly those connections flushed.
void SendGameStateToPeers(bool full);

// Service status.
void ClearNetworkError();
void nwSignIn();
void nwSignOut();
void nwSetServiceFlag();
bool IsNetworkSignedIn();
bool IsNetworkSignedOut();
bool GetNetworkServiceFlag();
void GetNetworkStatusText(char* text, int32_t size);  // "Connected" or "Disconnected"
void GetEmptyNetworkText(char* text, int32_t size);
void WaitForNetworkSignIn();
// Hands an acceptable address to the desktop's opener; false when refused.
bool OpenWebAddress(const char* address);

// The network entries of the flow's services table.
gcNetworkServices NetworkSessionServices();
// The connection of the player id (1 + record index; 0 the host), for the entities.
uint32_t ConnectionToPlayer(int32_t player);
// The connection's outgoing channel is congested (over its send budget);
// false for a connection that is gone.
bool IsConnectionCongested(uint32_t connectionHandle);
// The one-time lines are due again and the globals back to their start (tests).
void ResetNetworkSeams();
