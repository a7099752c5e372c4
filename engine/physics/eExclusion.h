#pragma once
// The exclusions the room queries and the collision handlers share: an
// object, a part (-1 all) and whether the geometry attached under the
// object is matched too.
#include <cstdint>

class cBase;

struct eExclusion {
    const cBase* object = nullptr;
    int32_t part = -1;
    uint8_t descendants = 0;
};

// True when the model is excluded whole. An entry without the descendants
// flag matches only its own object and then excludes it whatever its part;
// one with the flag matches the object or geometry attached under it and,
// naming a part, sets outPart (when given) instead of excluding the whole.
// Attachment is followed through the installed physics model calls.
bool IsExcludedByList(const eExclusion* list, int32_t count, const cBase* model, int32_t* outPart);
