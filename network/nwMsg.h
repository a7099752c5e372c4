#pragma once
// Network messages and their type registry: 64 records indexed by the 6-bit
// message id, each with the id, a flag, the class name and the factory that
// builds an empty message for reading. The first registration of an id wins.
// Main thread only.
#include <cstdint>

class nwMsg;

// Builds an empty message of the class in the scratch area.
using nwMsgFactory = nwMsg* (*)(void* scratch);

struct nwMsgType {
    uint8_t id = 0;     // 0 in an empty record
    uint8_t flag = 0;   // stored as registered; the transfer does not read it
    uint8_t reserved[2] = {};
    const char* className = nullptr;  // kept for reference
    nwMsgFactory factory = nullptr;
};

// TODO: the body writer and the reader that applies it join with the transport.
class nwMsg {
public:
    static constexpr uint32_t kTypeCount = 64;

    virtual ~nwMsg() = default;

    // The record of id: returned unchanged when it already carries the id
    // (record 0 carries id 0 from the start, so id 0 never stores a name or
    // factory), else filled. Null, with one log line, for an id of 64 or more.
    static nwMsgType* RegisterType(uint8_t id, uint8_t flag, const char* className, nwMsgFactory factory);
    // The record of id when it is filled (record 0 always), else null; null
    // for 64 and above.
    static nwMsgType* FindType(uint32_t id);
};

// One row of the game's message table: the id and flag each class registers with.
struct nwMsgTypeRow {
    uint8_t id;
    const char* className;
    uint8_t flag;
    nwMsgFactory factory;  // null while the class does not exist yet
};

// The game's 32 message rows (ids 2, 18, 21 and 28 unused).
inline constexpr uint32_t kMsgTypeRowCount = 32;
extern const nwMsgTypeRow kMsgTypeRows[kMsgTypeRowCount];

// Registers every row whose class exists (row 0, the base, has no factory by
// design and registers as well); a row without its class is left for it.
void RegisterMessageTypes();
