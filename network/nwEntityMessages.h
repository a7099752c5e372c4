#pragma once
// The entity messages: spawn, state, acknowledgement and destroy of the
// entities replicated across machines, identified by their network id; and
// the entity clean-ups of the network layer, some of which also run without
// a network. Receivers read every field into locals and apply nothing when
// the body ran short; every one skips its body unread while a map loads,
// without a map or during a local cinematic, and all but the message and
// the move also while the map does not run.
// On the host a client's state or destroy applies only to an entity that
// client owns (its slot + 1). Main thread only.
#include "cCore/cEntryRef.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "game/script/gcScriptFrame.h"
#include "network/nwMsg.h"

#include <cstdint>

struct gcEntityMoveTo;

class gcEntity;

// Id 6: template (handle), entity network id (32 bits). Keeps the entity
// found or spawned.
class gcMsgEntitySpawn final : public nwMsg {
public:
    static constexpr uint8_t kId = 6;
    cObjectHandle entityTemplate;
    uint32_t networkId = 0;
    cObjectHandle entity;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 17: force (1 bit), network id (32 bits), spawned at run time (1 bit)
// and then its template, then the entity's delta state for the connection.
// An entity without owner is not sent. Keeps the entity it applied to.
class gcMsgUpdateEntityState : public nwMsg {
public:
    static constexpr uint8_t kId = 17;
    uint8_t force = 0;
    cObjectHandle entity;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 23: as id 17; the host then sends the entity's state, forced, to every
// other connection.
class gcMsgUpdateEntityStateSimulated final : public gcMsgUpdateEntityState {
public:
    static constexpr uint8_t kId = 23;

    const nwMsgType* GetMsgType() const override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 7: network id (32 bits, 0 for a gone entity), half (1 bit), spawned at
// run time (1 bit) and then its template, then the state checksums of that
// half. An unknown id is answered with a destroy of it.
class gcMsgAckEntityState final : public nwMsg {
public:
    static constexpr uint8_t kId = 7;
    cObjectHandle entity;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 22: network id (32 bits). The host leaves a steered entity alone and
// otherwise relays it to the other connections.
class gcMsgEntityDestroy final : public nwMsg {
public:
    static constexpr uint8_t kId = 22;
    uint32_t networkId = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 20: entity (handle), owner (8 bits signed). Registered, never sent:
// read and dropped by its receive rule; read, it assigns the control.
class gcMsgAssignEntityControl final : public nwMsg {
public:
    static constexpr uint8_t kId = 20;
    cObjectHandle entity;
    int32_t owner = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 26: entity (handle), parent (handle), bone (9 bits signed), activate
// (1 bit). A bone outside the parent's model attaches nothing.
class gcMsgAttachEntity final : public nwMsg {
public:
    static constexpr uint8_t kId = 26;
    cObjectHandle entity;
    cObjectHandle parent;
    int32_t bone = -1;
    uint8_t activate = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 25: entity (handle), kind (2 bits): 0 a transform (position 14.11,
// angles 9.2 compact; positions past the field saturate), 1 a target
// (handle), point (10 bits, a bone of the target's model or -1 for the
// target itself), parameter (32 bits) and face (1 bit). Applies while the
// map is loaded, running or not, and only to an entity this machine
// controls; the host then relays it to the entity's owner. Kinds 2 and 3,
// a target that is no entity and a point outside its model apply nothing.
class gcMsgEntityMoveTo final : public nwMsg {
public:
    static constexpr uint8_t kId = 25;
    cObjectHandle entity;
    int32_t kind = 0;
    cTransform transform = TransformIdentity();
    cObjectHandle target;
    int32_t point = 0;
    uint32_t parameter = 0;
    uint8_t face = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 24: target (handle), mode (2 bits), message (handle and 32-bit key),
// the event arguments, then the context's objects, location and text.
// Applies while the map is loaded, running or not: the host first relays it
// to the target's owner, then every machine delivers it to the target
// (handlers first), which answers only where it is controlled.
class gcMsgEntitySendMessage final : public nwMsg {
public:
    static constexpr uint8_t kId = 24;
    static constexpr int32_t kTextKept = 127;  // characters of the event string
    cObjectHandle target;
    int32_t mode = 0;
    cEntryRef message;
    gcEventParams params;
    // Written from; after a receipt its location and string point into the
    // storage below. The objects are borrowed for the send.
    gcEventContext context;
    cTransform location = TransformIdentity();
    char16_t text[kTextKept + 1] = {};

    gcMsgEntitySendMessage() = default;
    gcMsgEntitySendMessage(const gcMsgEntitySendMessage&) = delete;
    gcMsgEntitySendMessage& operator=(const gcMsgEntitySendMessage&) = delete;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// The four arguments (floats, compact) and the two entry references (handle,
// 32-bit key) of the block; the reader starts from an all-zero block and
// returns false when the stream ran short.
void WriteEventArgumentBits(cBitStream& stream, const gcEventParams& params);
bool ReadEventArgumentBits(cBitStream& stream, gcEventParams& params);
// The context's initiator and three participants (handles: 0 for none or a
// non-object), whether it has a location (1 bit) and then the location
// (position 14.11 saturated, angles 9.2 compact), and its event string (at
// most kTextKept characters). The reader resolves the objects (an unknown
// id as none), puts the location into its storage (none without the bit)
// and the string into text (textSize - 1 characters kept).
void WriteEntityMessageExtras(cBitStream& stream, const gcEventContext& context);
bool ReadEntityMessageExtras(cBitStream& stream, gcEventContext& context, cTransform& location, char16_t* text,
                             int32_t textSize);

// The entity of that network id, else one the template spawns under it
// (owner 0 on a client, the connection's slot + 1 on the host); null while
// no map is ready or when the template is not one.
gcEntity* SpawnFromNetwork(const cObjectHandle& entityTemplate, uint32_t networkId, uint32_t connectionHandle);

// The sends of the entity network calls; connection 0 goes as the role
// asks: a client to the host, the host to every peer.
void SendUpdateEntityState(gcEntity* entity, bool force, uint32_t connectionHandle, int32_t channel);
void SendUpdateEntityStateSimulated(gcEntity* entity, bool force, int32_t channel);
void SendEntityDestroy(gcEntity* entity, int32_t channel);
void SendAckEntityState(gcEntity* entity, uint32_t connectionHandle, int32_t channel);
void SendEntitySpawn(gcEntity* entity, uint32_t connectionHandle, int32_t channel);
// To the machine that owns the parent (a client: to the host).
void SendAttachEntity(gcEntity* entity, gcEntity* parent, int32_t bone, bool activate);
// A script's move of an entity another machine controls, as the message
// that carries it, and its send to the connection on the channel.
gcMsgEntityMoveTo MoveToMessage(gcEntity* entity, const gcEntityMoveTo& move);
void SendEntityMoveTo(gcEntity* entity, uint32_t connectionHandle, int32_t channel, const gcEntityMoveTo& move);
// A script's message to an entity, to the machine that controls it
// (gcEntity::SendToOwner, channel 2). A mode outside 0..3, which the wire
// would cut to 2 bits, sends nothing.
void SendEntityMessage(gcEntity* target, int32_t mode, const cEntryRef& message, const gcEventContext& context,
                       const gcEventParams& params);

// On a client: the confirmation mark of every entity spawned at run time
// is cleared.
void ClearEntityConfirmations();
// On a client: every spawned entity the host owns that lacks the mark is
// destroyed without fade.
void DestroyUnconfirmedEntities();
// Every entity spawned at run time is destroyed without fade; then the
// inactive entities are pruned.
void DestroyFlaggedEntities();
// Every entity spawned at run time whose template no longer resolves is
// destroyed without fade; then the inactive entities are pruned.
void DestroyReleasedEntities();
