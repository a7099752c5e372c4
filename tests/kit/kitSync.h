#pragma once
// A replicated object with one block, for the block protocol: a 32-bit value
// inside the block's checksum and a volume written outside it.
#include "game/flow/gcSyncContext.h"

#include <cstdint>

namespace kit {

struct OneBlockObject {
    gcSyncRecord record;
    uint32_t value = 0;
    uint32_t volume = 0;
    int32_t interval = 1;  // the block's minimum interval in sync frames

    // The block in the context's mode; true when its fields were written or read.
    bool SyncState(gcSyncContext& context);
};

}  // namespace kit
