#include "engine/physics/ePhysicsBroadPhase.h"

#include <cstring>

void ePhysicsBroadPhase::EntryInit(Entry& entry) {
    std::memset(entry.words, 0, sizeof(entry.words));
    std::memset(entry.bytes, 0, sizeof(entry.bytes));
    std::memset(entry.moreWords, 0, sizeof(entry.moreWords));
    std::memset(entry.lastWords, 0, sizeof(entry.lastWords));
}
