#pragma once
// Which entity's state goes to which peer: the per-frame state and
// acknowledgement walks over the global ring with their resume cursors, the
// snapshot a joining peer gets first, and what becomes of the entities
// spawned during a cinematic that ran on this machine alone. The sends go
// through the entity network calls (gcEntitySeams.h); the unimportant
// entities are chosen with NewUniqueWord, never the shared generator, so
// each machine sends differently while the peers' Random stays equal.
// Main thread only.
#include <cstdint>

class gcEntity;
class gcEnumeration;

// Connection positions a send walk keeps a resume cursor for.
inline constexpr int32_t kEntitySendPositions = 8;

// The entity's state message to the connection, on channel 2 when forced,
// else 0; never to the connection of its owner (host) and on a client only
// for the entities it owns; never for a local-only entity.
void SendEntityState(gcEntity* entity, uint32_t connection, bool force);
// An acknowledgement when the connection leads to the entity's owner;
// otherwise a spawned entity is announced again with probability 1/4 (by
// the host to the others, by a client for its own). Whether a message went.
bool SendEntityAckOrSpawn(gcEntity* entity, uint32_t connection);
// For each connection position: the replicated entities from its cursor on
// (inactive ones with probability 1/2, active unsteered ones with 3/4 unless
// an ancestor is steered by player 1 or more, steered ones always), up to a
// congested channel unless forced; forced, the join snapshot first.
void SendEntityStates(int32_t count, const uint32_t* connections, bool force);
// For each connection position, with probability 1/2: up to two
// acknowledgement or announcement messages from its cursor on.
void SendEntityAcks(int32_t count, const uint32_t* connections);
// What a joining peer gets first: the spawned entities, the steered ones'
// state and the simulated ones' announcements.
void SendJoinSnapshot(uint32_t connection);
// The end of a local cinematic in a session: its spawned entities are kept
// or destroyed by who controls their ancestors; the inactive ones go.
void ResolveCinematicEntities();
// The cursors that point at the entity move on to its ring successor (or
// are cleared when it is the last); called as it leaves the ring.
void MoveEntitySendCursorsPast(gcEntity* entity);
// Every cursor back to the ring head (tests).
void ResetEntitySendCursors();

// The text of an enumeration's entry: the index as "%i" for implicit
// entries, else the root's entry name, "<none>" for an empty slot.
void GetEnumerationEntryText(const gcEnumeration* enumeration, int32_t index, char* buffer, int32_t size);
