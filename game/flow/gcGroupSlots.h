#pragma once
// The typed groups of the game's factories, made from their classes' type
// records by id: the game layer cannot name the classes of the layers above
// it, and a class that is not registered leaves its slot empty. Stored groups
// are read into the slot of their class; a group whose class has no slot
// object is skipped with one line, and the rest reads on.
#include <cstdint>

class cFactory;
class cGroup;
class cMemPool;
class cObjectStream;

// groups[i] becomes a new group of class types[i] in pool, owned by owner;
// null when the class is not registered or makes no group.
void CreateGroupsByClass(const uint32_t* types, cGroup** groups, uint32_t count, cMemPool* pool, cFactory* owner);

// The stored group list: count, then per group a present byte and, when 1,
// its class id and chunk, each read into the first slot from the position
// reached whose class it is. Members of the groups are dropped first unless
// the stream leaves names out (localised members stay). False when a group
// failed or the stream failed.
bool ReadGroupsByClass(const uint32_t* types, cGroup** groups, uint32_t count, cObjectStream& stream, cMemPool* pool,
                       const char* owner);
