#pragma once
// Network messages and their type registry: 64 records indexed by the 6-bit
// message id, each with the id, a flag, the receive rules, the class name
// and the factory that builds an empty message for reading. The first
// registration of an id wins. A framed message is its 6-bit id, its 10-bit
// body length in bytes, padding to the byte and the body; a block holds
// framed messages one after the other. Main thread only.
#include "network/nwAddress.h"

#include <cstddef>
#include <cstdint>
#include <new>

class cBitStream;
class nwMsg;

// Builds an empty message of the class in the scratch area.
using nwMsgFactory = nwMsg* (*)(void* scratch);

// Who may make a message apply on this machine.
enum nwMsgDirection : uint8_t {
    kMsgEitherWay = 0,         // from a live connection, either way
    kMsgHostToClient = 1,      // only on a client, from its server connection
    kMsgClientToHost = 2,      // only on the host, from a live connection
    kMsgNeverSent = 3,         // read and dropped
    kMsgToConnecting = 4,      // only to a connection still in state 1
};

struct nwMsgType {
    uint8_t id = 0;     // 0 in an empty record
    uint8_t flag = 0;   // stored as registered; the transfer does not read it
    uint8_t direction = kMsgEitherWay;
    uint8_t connectionlessOnly = 0;  // applies only from a connectionless chunk, from anyone
    const char* className = nullptr;  // kept for reference
    nwMsgFactory factory = nullptr;
};

// Where a framed message was read from.
enum class nwMsgSource { Block, Connectionless };

// Why nwReadMessage skipped a message; counted per network.
enum class nwMsgDrop : uint32_t { UnknownId, Refused, Cut, Count };

class nwMsg {
public:
    static constexpr uint32_t kTypeCount = 64;
    // A framed message, header included, stays below this.
    static constexpr int32_t kMaxFramedBytes = 1024;
    static constexpr int32_t kHeaderBytes = 2;
    // Every message is written into, and rebuilt in, an area of this size.
    static constexpr int32_t kScratchBytes = 1200;
    static constexpr size_t kScratchAlign = alignof(std::max_align_t);

    // The class's registry record; registers it on first use.
    virtual const nwMsgType* GetMsgType() const = 0;
    // Writes the body; clearing the stream's send flag sends nothing.
    virtual void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address,
                       uint32_t connectionHandle) = 0;
    // Reads the body from a stream that covers exactly it, and acts on it;
    // connectionHandle is 0 for a stranger's connectionless message.
    virtual void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                              uint32_t connectionHandle) = 0;
    virtual ~nwMsg() = default;

    // The record of id: returned unchanged when it already carries the id
    // (record 0 carries id 0 from the start, so id 0 never stores a name or
    // factory), else filled. Null, with one log line, for an id of 64 or more.
    static nwMsgType* RegisterType(uint8_t id, uint8_t flag, const char* className, nwMsgFactory factory,
                                   uint8_t direction = kMsgEitherWay, bool connectionlessOnly = false);
    // The record of id when it is filled (record 0 always), else null; null
    // for 64 and above.
    static nwMsgType* FindType(uint32_t id);
    // Registers the game's row of id (kMsgTypeRows); its record, or null.
    static nwMsgType* RegisterRow(uint8_t id);
};

// The factory of a message class, which must fit the scratch area.
template <typename T>
nwMsg* nwMsgFactoryOf(void* scratch) {
    static_assert(sizeof(T) <= nwMsg::kScratchBytes && alignof(T) <= nwMsg::kScratchAlign,
                  "a message class must fit the receiver's scratch area");
    return new (scratch) T;
}

// One row of the game's message table: the id and flag each class registers
// with, its factory (null while the class does not exist yet) and its rules.
struct nwMsgTypeRow {
    uint8_t id;
    const char* className;
    uint8_t flag;
    nwMsgFactory factory;
    uint8_t direction = kMsgEitherWay;
    bool connectionlessOnly = false;
};

// The game's 32 message rows (ids 2, 18, 21 and 28 unused).
inline constexpr uint32_t kMsgTypeRowCount = 32;
extern const nwMsgTypeRow kMsgTypeRows[kMsgTypeRowCount];

// Registers every row whose class exists (row 0, the base, has no factory by
// design and registers as well); a row without its class is left for it.
void RegisterMessageTypes();

// Reads one framed message and, when its record is filled and its rules let
// it apply here, rebuilds it in a fresh scratch area and applies it on a
// stream over exactly its body; the stream then stands after the body. False
// when the header or body runs past the stream's end (the rest cannot be
// framed, and nothing of it is applied).
bool nwReadMessage(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender, uint32_t connectionHandle,
                   nwMsgSource source);
// Every framed message of a delivered block; the network's block sink.
void nwReadMessages(const uint8_t* bytes, uint32_t length, uint32_t networkHandle, const nwAddress& sender,
                    uint32_t connectionHandle);
