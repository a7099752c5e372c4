#pragma once
// The replication context through which an entity reads or writes its
// replicated state.
// TODO: the bit stream, direction and entity records come with replication.
#include <cstdint>

class gcSyncContext {
public:
    uint32_t reserved = 0;
};
