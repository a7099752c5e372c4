/*
 * Carries entity changes between host and clients: spawning, state, destruction, control,
 * attachment, movement and script events. A Send function near the end fills a message and picks
 * the connection; the message's Write puts the fields on the stream, and on the other machine
 * ReadAndApply takes them off in the same order, checks for overflow, finds the entity and changes
 * it. Entity state itself passes through a gcSyncContext bound to the same stream. The host also
 * passes some received messages on to other machines. The clean-ups at the end rest on a flag that
 * a forced state update sets.
 */
#include "network/nwEntityMessages.h"

#include "cCore/cBitStream.h"
#include "cCore/cGUID.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr uint32_t kHeldFilter = 1;  // peers holding the current map
// Used for the relay of simulated state; the Send functions take their channel from the caller.
constexpr uint32_t kStateChannel = 0;

bool IsClientMachine() {
    return (NetworkSessionFlags & NetworkSessionClient) != 0;
}

// The current map when it is ready and no local cinematic runs; with
// running, only while the map runs.
bool EntityMessagesHeld(bool running) {
    // GetCurrentMap is asked only once the map is ready, so a map still loading counts as no map
    // and the message is ignored.
    gcMap* map = IsCurrentMapReady(false) ? GetCurrentMap() : nullptr;
    if (map == nullptr) return false;
    constexpr uint32_t localCinematic = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    // The masked flags must equal the whole mask: a streamed cinematic without the local bit does
    // not hold messages back.
    if ((map->mapFlags & localCinematic) == localCinematic) return false;
    return !running || (map->mapFlags & gcMap::kRunning) != 0;
}

// The slot is the low byte of the handle, so a live handle 0x0203 gives slot 3. A handle that no
// longer finds a connection gives -1, which callers must test for or turn into owner 0.
int32_t SlotOf(uint32_t connectionHandle) {
    return nwGetConnection(connectionHandle) != nullptr ? int32_t(connectionHandle & 0xFF) : -1;
}

// Another class under the id counts as none.
gcEntity* EntityByNetId(uint32_t networkId) {
    // Id 0 stands for no entity and is not looked up; NetIdOf gives the same 0 for a null entity.
    return networkId != 0 ? gcEntity::Cast(FindObjectByNetId(networkId)) : nullptr;
}

// An entity counts as in the world while its model has a scene.
bool InWorld(const gcEntity& entity) {
    return entity.model.scene != nullptr;
}

bool SpawnedAtRunTime(const gcEntity& entity) {
    return (entity.entityFlags & entityflags::Spawned) != 0;
}

uint32_t NetIdOf(const gcEntity* entity) {
    return entity != nullptr ? entity->id.NetId() : 0u;
}

// On the host a client's state or destroy concerns only the entities that
// client owns; on a client, or from no connection, every entity.
bool SenderMayChange(const gcEntity& entity, uint32_t connectionHandle) {
    if (IsClientMachine() || connectionHandle == 0) return true;
    const int32_t slot = SlotOf(connectionHandle);
    // Owners are numbered slot + 1, so the client in slot 3 owns entities with networkOwner 4. The
    // slot test must stay: a lost connection gives -1, and -1 + 1 would match entities with owner
    // 0.
    return slot >= 0 && entity.networkOwner == slot + 1;
}

// Spawned at run time (1 bit) and then the template.
void WriteSpawnedTemplate(cBitStream& stream, const gcEntity& entity) {
    const bool spawned = SpawnedAtRunTime(entity);
    stream.WriteBit(spawned);
    if (spawned) entity.entityTemplate.WriteBits(stream);
}

// Mirrors WriteSpawnedTemplate. When the bit is clear no template follows, and the caller's handle
// keeps its value.
void ReadSpawnedTemplate(cBitStream& stream, bool& sent, cObjectHandle& entityTemplate) {
    uint8_t bit = 0;
    stream.ReadBit(&bit);
    sent = bit != 0;
    if (sent) entityTemplate.ReadBits(stream);
}

// Runs the entity's own synchronisation on the stream from its current position, so the caller
// must already have written or read the fields that come before it. The mode decides whether the
// stream is bound for writing or reading. Only the checksum messages pass a half other than 0, and
// both ends must use the same one.
void SyncEntity(cBitStream& stream, gcEntity* entity, uint32_t mode, uint32_t connectionHandle, bool force,
                uint8_t half) {
    gcSyncContext context(mode);
    if ((mode & gcSyncContext::kWrites) != 0) {
        context.BindWriter(&stream, connectionHandle, force, half);
    } else {
        context.BindReader(&stream, connectionHandle, force, half);
    }
    static_cast<void>(ForwardToSlot19(context, entity));
}

// To the connection, else as the role asks: a client to the host, the host
// to every peer.
void SendByRole(uint32_t connectionHandle, int32_t channel, nwMsg& message) {
    // A handle that is given but no longer finds a connection drops the message; it does not fall
    // back to sending by role.
    if (connectionHandle != 0) {
        if (nwConnection* connection = nwGetConnection(connectionHandle)) {
            connection->SendMessage(uint32_t(channel), message, kHeldFilter);
        }
    } else if (IsClientMachine()) {
        SendToServer(uint32_t(channel), message, kHeldFilter);
    } else {
        BroadcastGameMessage(uint32_t(channel), message, kHeldFilter, 0);
    }
}

// Walks the entity ring from its head and calls the test on entities spawned at run time. An empty
// ring has a null head and ends the loop at once.
template <class Test>
void ForEachSpawned(Test&& test) {
    gcEntity* head = GetEntityRingHead();
    for (gcEntity* entity = head; entity != nullptr;) {
        // The next entity is taken before the test runs, since the test may destroy this one.
        // Coming round to the head again becomes null, which ends the walk.
        gcEntity* next = entity->ringNext != head ? entity->ringNext : nullptr;
        if (SpawnedAtRunTime(*entity)) test(*entity);
        entity = next;
    }
}

// Destroys the spawned entities the test picks, walking the ring once.
template <class Test>
void DestroySpawned(Test&& test) {
    ForEachSpawned([&](gcEntity& entity) {
        if (!entity.IsDestroyed() && test(entity)) entity.Destroy(0);
    });
    // Pruning waits until the walk is over, so that it cannot change the ring while a next pointer
    // is held.
    PruneInactiveEntities();
}

}  // namespace

// Returns the entity already under the id if there is one, so a repeated spawn message makes no
// second copy. That entity is returned as it is, without comparing templates; callers who care
// must compare them. Null means that no map is ready or the handle does not lead to an entity
// template.
gcEntity* SpawnFromNetwork(const cObjectHandle& entityTemplate, uint32_t networkId, uint32_t connectionHandle) {
    if (!IsCurrentMapReady(false) || GetCurrentMap() == nullptr) return nullptr;
    auto* source = gcEntityTemplate::Cast(entityTemplate.Get());
    if (source == nullptr) return nullptr;
    if (gcEntity* existing = EntityByNetId(networkId)) return existing;
    // On the host the sending client becomes the owner: slot 3 gives owner 4, and a connection
    // that is gone gives -1 + 1 = 0. On a client the new entity starts with owner 0, which
    // DestroyUnconfirmedEntities looks for.
    const int32_t owner = IsClientMachine() ? 0 : SlotOf(connectionHandle) + 1;
    return source->Spawn(cGUID{networkId, 0}, -1, owner);
}

// ---- 6 ----

const nwMsgType* gcMsgEntitySpawn::GetMsgType() const {
    // The static registers the row on the first call, and later calls return the same pointer.
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgEntitySpawn::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    entityTemplate.WriteBits(stream);
    stream.WriteInt(int32_t(networkId), 32, true);
}

// Fields are read into locals and stored only after the overflow check, so a message cut short
// changes neither this object nor the world.
void gcMsgEntitySpawn::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!EntityMessagesHeld(true)) return;
    cObjectHandle source;
    uint32_t id = 0;
    source.ReadBits(stream);
    stream.ReadUInt(&id, 32, true);
    if (stream.overflow) return;
    entityTemplate = source;
    networkId = id;
    entity = cObjectHandle::FromObject(SpawnFromNetwork(source, id, connectionHandle));
}

// ---- 17 and 23 ----

const nwMsgType* gcMsgUpdateEntityState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Without an entity, or with a negative owner, send is cleared and SendMessage or Broadcast
// returns before framing anything. The connection handle reaches the sync context, so a delta is
// written for that connection; Broadcast passes 0 and one body serves every receiver.
void gcMsgUpdateEntityState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    gcEntity* subject = gcEntity::Cast(entity.Get());
    if (subject == nullptr || subject->networkOwner < 0) {
        stream.send = 0;
        return;
    }
    // The force bit, id and template come before the delta because the receiver must find or spawn
    // the entity before it can read the rest.
    stream.WriteBit(force != 0);
    stream.WriteInt(int32_t(NetIdOf(subject)), 32, true);
    WriteSpawnedTemplate(stream, *subject);
    SyncEntity(stream, subject, gcSyncContext::kDeltaWrite, connectionHandle, force != 0, 0);
}

// The entity handle is cleared first and set only when the state has been applied.
// gcMsgUpdateEntityStateSimulated relies on this to tell whether there is anything to relay.
void gcMsgUpdateEntityState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    entity = cObjectHandle{};
    if (!EntityMessagesHeld(true)) return;
    uint8_t forced = 0;
    uint32_t id = 0;
    bool templateSent = false;
    cObjectHandle source;
    stream.ReadBit(&forced);
    stream.ReadUInt(&id, 32, true);
    ReadSpawnedTemplate(stream, templateSent, source);
    if (stream.overflow) return;
    gcEntity* subject = EntityByNetId(id);
    // A loaded entity outside the world is treated like a missing one.
    if (subject != nullptr && (subject->flags & cObject::kLoaded) != 0 && !InWorld(*subject)) subject = nullptr;
    if (subject != nullptr) {
        // The local state of a replicated entity this machine controls wins.
        if ((subject->entityFlags & entityflags::RoleReplicated) != 0 && subject->IsLocallyControlled()) return;
        // The same id with another template means that the two machines hold different entities,
        // so the delta would not fit.
        if (templateSent && subject->entityTemplate.Get() != source.Get()) return;
        if (!SenderMayChange(*subject, connectionHandle)) return;
    } else if (templateSent) {
        // An update can create the entity it describes, so state that arrives without an earlier
        // spawn message still works when the template was sent.
        subject = SpawnFromNetwork(source, id, connectionHandle);
    }
    // Checked again after the spawn: SpawnFromNetwork may return null, or an existing entity that
    // is not in the world.
    if (subject == nullptr || !InWorld(*subject)) return;
    force = forced;
    SyncEntity(stream, subject, gcSyncContext::kDeltaRead, connectionHandle, forced != 0, 0);
    // Marks the entity as confirmed by a full state, which spares it from
    // DestroyUnconfirmedEntities.
    if (forced != 0) subject->entityFlags |= entityflags::FullStateReceived;
    entity = cObjectHandle::FromObject(subject);
}

const nwMsgType* gcMsgUpdateEntityStateSimulated::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Applies the update as the base class does; on the host it then sends the entity on to the other
// peers.
void gcMsgUpdateEntityStateSimulated::ReadAndApply(cBitStream& stream, uint32_t networkHandle,
                                                   const nwAddress& sender, uint32_t connectionHandle) {
    gcMsgUpdateEntityState::ReadAndApply(stream, networkHandle, sender, connectionHandle);
    // A null entity means that the base class refused the update, so nothing is relayed.
    if (IsClientMachine() || entity.Get() == nullptr) return;
    // The relay is a new message whose Write takes the state from the host's entity after the
    // update, rather than repeating the received bits. It is forced, and the connection it came
    // from is left out.
    gcMsgUpdateEntityStateSimulated relay;
    relay.entity = entity;
    relay.force = 1;
    BroadcastGameMessage(kStateChannel, relay, kHeldFilter, connectionHandle);
}

// ---- 7 ----

const nwMsgType* gcMsgAckEntityState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Unlike a state update, this is sent even without an entity: id 0, the half bit and a clear
// template bit, which the receiver drops at its id test.
void gcMsgAckEntityState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    gcEntity* subject = gcEntity::Cast(entity.Get());
    // The low bit of a fresh word chooses the half, and it travels with the message so that the
    // reader checks against the same one.
    const uint8_t half = uint8_t(NewUniqueWord() & 1);
    stream.WriteInt(int32_t(NetIdOf(subject)), 32, true);
    stream.WriteBit(half != 0);
    if (subject == nullptr) {
        stream.WriteBit(false);
        return;
    }
    WriteSpawnedTemplate(stream, *subject);
    SyncEntity(stream, subject, gcSyncContext::kChecksumWrite, connectionHandle, false, half);
}

void gcMsgAckEntityState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    entity = cObjectHandle{};
    if (!EntityMessagesHeld(true)) return;
    uint32_t id = 0;
    uint8_t half = 0;
    bool templateSent = false;
    cObjectHandle source;
    stream.ReadUInt(&id, 32, true);
    stream.ReadBit(&half);
    ReadSpawnedTemplate(stream, templateSent, source);
    // Id 0 must stop here, or the missing entity below would be answered with a destroy for id 0.
    if (stream.overflow || id == 0) return;
    gcEntity* subject = EntityByNetId(id);
    if (subject == nullptr) {
        // The sender drops an entity this machine no longer has.
        gcMsgEntityDestroy destroy;
        // The reply passes the usual tests on arrival. On the host, a client that lacks an entity
        // therefore gets it destroyed only if it owns it and no player steers it.
        destroy.networkId = id;
        SendOnGameChannel(connectionHandle, destroy, kHeldFilter);
        return;
    }
    // An entity with another template is left alone, since its checksums would not be comparable.
    if (!InWorld(*subject) || (templateSent && subject->entityTemplate.Get() != source.Get())) return;
    SyncEntity(stream, subject, gcSyncContext::kChecksumRead, connectionHandle, false, half);
    entity = cObjectHandle::FromObject(subject);
}

// ---- 22 ----

const nwMsgType* gcMsgEntityDestroy::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgEntityDestroy::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteInt(int32_t(networkId), 32, true);
}

// The host decides whether the sender may destroy the entity, relays the message, and then applies
// it locally under the same tests as a client.
void gcMsgEntityDestroy::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!EntityMessagesHeld(true)) return;
    uint32_t id = 0;
    stream.ReadUInt(&id, 32, true);
    if (stream.overflow) return;
    // Stored before the relay below, because the relay sends this same object and Write reads
    // networkId from it.
    networkId = id;
    gcEntity* subject = EntityByNetId(id);
    if (!IsClientMachine()) {
        // A steered entity stays, and so does one the sending client does not own.
        if (subject == nullptr || subject->player >= 0 || !SenderMayChange(*subject, connectionHandle)) return;
        // Sent before the local tests, so the peers are told even if the host's own copy is not
        // loaded or is already destroyed. The sender is left out.
        BroadcastGameMessage(kGameChannel, *this, kHeldFilter, connectionHandle);
    }
    if (subject == nullptr || (subject->flags & cObject::kLoaded) == 0 || !InWorld(*subject)) return;
    // A client keeps an entity it controls itself, and an entity already destroyed is not
    // destroyed twice.
    if (subject->IsLocallyControlled() || subject->IsDestroyed()) return;
    subject->Destroy(0);
}

// ---- 20 ----

const nwMsgType* gcMsgAssignEntityControl::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgAssignEntityControl::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    entity.WriteBits(stream);
    // The owner has 8 bits and is read back signed, so it must lie between -128 and 127.
    stream.WriteInt(owner, 8, true);
}

void gcMsgAssignEntityControl::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    if (!EntityMessagesHeld(true)) return;
    cObjectHandle handle;
    int32_t id = 0;
    handle.ReadBits(stream);
    stream.ReadInt(&id, 8, true);
    if (stream.overflow) return;
    entity = handle;
    owner = id;
    // If the handle finds no entity here, the fields are kept but nothing is assigned.
    if (gcEntity* subject = gcEntity::Cast(handle.Get())) subject->AssignControl(id, 0);
}

// ---- 26 ----

const nwMsgType* gcMsgAttachEntity::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgAttachEntity::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    entity.WriteBits(stream);
    parent.WriteBits(stream);
    // Nine bits read back as signed cover -256 to 255, so -1 survives the trip.
    stream.WriteInt(bone, 9, true);
    stream.WriteBit(activate != 0);
}

void gcMsgAttachEntity::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    if (!EntityMessagesHeld(true)) return;
    cObjectHandle child, to;
    int32_t at = 0;
    uint8_t on = 0;
    child.ReadBits(stream);
    to.ReadBits(stream);
    stream.ReadInt(&at, 9, true);
    stream.ReadBit(&on);
    if (stream.overflow) return;
    gcEntity* subject = gcEntity::Cast(child.Get());
    gcEntity* newParent = gcEntity::Cast(to.Get());
    // Both entities must exist on this machine, and an entity cannot be attached to itself.
    if (subject == nullptr || newParent == nullptr || subject == newParent) return;
    // Checked against the parent as it is here, not as the sender had it. With 20 bones, -1 to 19
    // pass and 20 is refused.
    if (at < -1 || at >= newParent->model.bones.GetCount()) {
        std::fprintf(stderr, "network: an attachment to bone %d of \"%s\" refused\n", int(at), newParent->name.text);
        return;
    }
    entity = child;
    parent = to;
    bone = at;
    activate = on;
    subject->AttachTo(newParent, int16_t(at), on != 0);
}

// ---- 25 and 24 ----

namespace {

// A SendToOwner callback: the message (context) to the connection.
void SendThrough(gcEntity*, uint32_t connection, int32_t channel, void* message) {
    // The connection may have gone by the time the callback runs; the message is then dropped.
    if (nwConnection* to = nwGetConnection(connection)) {
        to->SendMessage(uint32_t(channel), *static_cast<nwMsg*>(message), kHeldFilter);
    }
}

// Position 14.11 saturated, the rotation's Euler angles 9.2 compact.
void WriteWireTransform(cBitStream& stream, const cTransform& transform) {
    // The widths here and for the angles must match those in ReadWireTransform, or the fields that
    // follow are read from the wrong bits.
    for (int32_t i = 0; i < 3; ++i) stream.WriteFixedSaturated(transform.translation.Get(i), 14, 11, false);
    float angles[3] = {};
    transform.rotation.GetEuler(angles[0], angles[1], angles[2]);
    for (float angle : angles) stream.WriteFixedSaturated(angle, 9, 2, true);
}

// Returns no result: the caller has to check the stream's overflow before using the transform. The
// rotation is rebuilt from the three angles, and the fourth component of the translation is set to
// 0.
void ReadWireTransform(cBitStream& stream, cTransform& transform) {
    float position[3] = {}, angles[3] = {};
    for (float& value : position) stream.ReadFixed(&value, 14, 11, false);
    for (float& value : angles) stream.ReadFixed(&value, 9, 2, true);
    transform.rotation.SetFromEuler(angles[0], angles[1], angles[2]);
    transform.translation = cVector3{position[0], position[1], position[2], 0.0f};
}


}  // namespace

const nwMsgType* gcMsgEntityMoveTo::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Only the fields of the chosen kind are sent: a transform for 0; a target, point, parameter and
// face for 1. The reader must branch in the same way.
void gcMsgEntityMoveTo::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    entity.WriteBits(stream);
    stream.WriteInt(kind, 2, true);
    if (kind == 0) {
        WriteWireTransform(stream, transform);
    } else if (kind == 1) {
        target.WriteBits(stream);
        stream.WriteInt(point, 10, true);
        stream.WriteInt(int32_t(parameter), 32, true);
        stream.WriteBit(face != 0);
    }
}

// Accepted while the map is ready but not running, unlike the spawn and state messages. The move
// is carried out only where the entity is locally controlled; the host also passes it towards the
// owner.
void gcMsgEntityMoveTo::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!EntityMessagesHeld(false)) return;
    cObjectHandle subjectHandle, targetHandle;
    uint32_t movement = 0, readParameter = 0;
    int32_t readKind = 0, readPoint = 0;
    uint8_t readFace = 0;
    // Fields that the kind does not send keep these defaults and overwrite whatever the message
    // held before.
    cTransform moved = TransformIdentity();
    subjectHandle.ReadBits(stream);
    stream.ReadUInt(&movement, 2, true);
    readKind = int32_t(movement);
    if (readKind == 0) {
        ReadWireTransform(stream, moved);
    } else if (readKind == 1) {
        targetHandle.ReadBits(stream);
        // Read sign-extended, so that the sender's -1 (the target itself) stays -1.
        stream.ReadInt(&readPoint, 10, true);
        stream.ReadUInt(&readParameter, 32, true);
        stream.ReadBit(&readFace);
    }
    // Two unsigned bits can give 0 to 3, but only 0 and 1 have a body, so 2 and 3 are refused.
    if (stream.overflow || readKind > 1) return;
    gcEntity* subject = gcEntity::Cast(subjectHandle.Get());
    if (subject == nullptr) return;
    // The members are filled before the entity is moved because SendToOwner below sends this
    // object, and Write takes its values from them.
    entity = subjectHandle;
    kind = readKind;
    transform = moved;
    target = targetHandle;
    point = readPoint;
    parameter = readParameter;
    face = readFace;
    if (subject->IsLocallyControlled()) {
        if (kind == 0) {
            subject->SetTransform(transform, true);
        } else if (gcEntity* goal = gcEntity::Cast(target.Get())) {
            // The points of a target are its model's bones; -1 is the target itself.
            if (point < -1 || point >= goal->model.bones.GetCount()) {
                std::fprintf(stderr, "network: a move to point %d of \"%s\" refused\n", int(point), goal->name.text);
            } else {
                subject->SetMoveTarget(goal, int16_t(point), parameter, face != 0);
            }
        }
    }
    if (!IsClientMachine()) subject->SendToOwner(SendThrough, this, connectionHandle);
}

void WriteEventArgumentBits(cBitStream& stream, const gcEventParams& params) {
    for (float value : params.param) stream.WriteFloat(value, true);
    for (const cEntryRef& entry : params.enumParam) {
        entry.container.WriteBits(stream);
        stream.WriteInt(int32_t(entry.key), 32, true);
    }
}

// The counterpart of WriteEventArgumentBits; the parameters are reset first. Each read stands
// before the && so that it still runs after an earlier failure and the result covers them all.
bool ReadEventArgumentBits(cBitStream& stream, gcEventParams& params) {
    params = gcEventParams{};
    bool ok = true;
    for (float& value : params.param) ok = stream.ReadFloat(&value, true) && ok;
    for (cEntryRef& entry : params.enumParam) {
        ok = entry.container.ReadBits(stream) && ok;
        ok = stream.ReadUInt(&entry.key, 32, true) && ok;
    }
    return ok;
}

// Writes four object handles in a fixed order, then a bit and the location if there is one, then
// the text. ReadEntityMessageExtras depends on exactly this order.
void WriteEntityMessageExtras(cBitStream& stream, const gcEventContext& context) {
    for (const cBase* object : {context.initiator, context.participant1, context.participant2, context.participant3}) {
        cObjectHandle::FromObject(cObject::Cast(object)).WriteBits(stream);
    }
    stream.WriteBit(context.eventLocation != nullptr);
    if (context.eventLocation != nullptr) WriteWireTransform(stream, *context.eventLocation);
    // The receiver keeps no more than this; a longer string would only crowd the body.
    char16_t kept[gcMsgEntitySendMessage::kTextKept + 1] = {};
    // The buffer starts as zeros and has one place more than the loop can fill, so a text that is
    // cut still ends in a zero. A null string goes out as an empty one.
    for (int32_t i = 0; context.eventString != nullptr && i < gcMsgEntitySendMessage::kTextKept; ++i) {
        if ((kept[i] = context.eventString[i]) == 0) break;
    }
    stream.WriteWideString(kept);
}

// The context is left pointing into the caller's location and text, so both must live as long as
// it is used. A string sent as null comes back as an empty text, not as null.
bool ReadEntityMessageExtras(cBitStream& stream, gcEventContext& context, cTransform& location, char16_t* text,
                             int32_t textSize) {
    bool ok = true;
    for (cBase** object : {&context.initiator, &context.participant1, &context.participant2, &context.participant3}) {
        cObjectHandle handle;
        ok = handle.ReadBits(stream) && ok;
        *object = handle.Get();
    }
    uint8_t hasLocation = 0;
    ok = stream.ReadBit(&hasLocation) && ok;
    if (hasLocation != 0) ReadWireTransform(stream, location);
    context.eventLocation = hasLocation != 0 ? &location : nullptr;
    ok = stream.ReadWideString(text, textSize) && ok;
    context.eventString = text;
    // ReadWireTransform reports nothing itself, so a location cut short shows up only through the
    // overflow.
    return ok && stream.overflow == 0;
}

const nwMsgType* gcMsgEntitySendMessage::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgEntitySendMessage::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    target.WriteBits(stream);
    stream.WriteInt(mode, 2, true);
    message.container.WriteBits(stream);
    stream.WriteInt(int32_t(message.key), 32, true);
    WriteEventArgumentBits(stream, params);
    WriteEntityMessageExtras(stream, context);
}

// Reads the message into locals, keeps it in the members, forwards it on the host, and then
// delivers it to the local entity.
void gcMsgEntitySendMessage::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!EntityMessagesHeld(false)) return;
    cObjectHandle readTarget;
    uint32_t readMode = 0;
    cEntryRef readMessage;
    gcEventParams readParams;
    gcEventContext readContext;
    cTransform readLocation = TransformIdentity();
    char16_t readText[kTextKept + 1] = {};
    readTarget.ReadBits(stream);
    stream.ReadUInt(&readMode, 2, true);
    readMessage.container.ReadBits(stream);
    stream.ReadUInt(&readMessage.key, 32, true);
    ReadEventArgumentBits(stream, readParams);
    ReadEntityMessageExtras(stream, readContext, readLocation, readText, kTextKept + 1);
    if (stream.overflow) return;
    gcEntity* subject = gcEntity::Cast(readTarget.Get());
    if (subject == nullptr) return;
    target = readTarget;
    mode = int32_t(readMode);
    message = readMessage;
    params = readParams;
    location = readLocation;
    // Copies the whole array, including its final zero.
    std::copy(std::begin(readText), std::end(readText), text);
    context = readContext;
    // The context just copied still points at the local location and text, which end with this
    // call. Both pointers are moved to the members before the message is forwarded or delivered.
    context.eventLocation = readContext.eventLocation != nullptr ? &location : nullptr;
    context.eventString = text;
    // Forwarded before the local handlers run, so the owner gets the message as it was received.
    if (!IsClientMachine()) subject->SendToOwner(SendThrough, this, connectionHandle);
    // The delivery gets copies: handlers may change the context and block.
    gcEventContext delivered = context;
    gcEventParams block = params;
    // Unlike a move, the message is delivered here whether or not this machine controls the
    // entity.
    subject->SendMessage(true, mode, message, delivered, block);
}

// ---- sends ----

void SendUpdateEntityState(gcEntity* entity, bool force, uint32_t connectionHandle, int32_t channel) {
    // A null entity is not stopped here; Write finds no subject and clears send, so nothing goes
    // out.
    gcMsgUpdateEntityState message;
    message.entity = cObjectHandle::FromObject(entity);
    message.force = force ? 1 : 0;
    SendByRole(connectionHandle, channel, message);
}

void SendUpdateEntityStateSimulated(gcEntity* entity, bool force, int32_t channel) {
    gcMsgUpdateEntityStateSimulated message;
    message.entity = cObjectHandle::FromObject(entity);
    message.force = force ? 1 : 0;
    // Connection 0 makes this go by role: from a client to the host, from the host to every peer
    // that passes the filter.
    SendByRole(0, channel, message);
}

void SendEntityDestroy(gcEntity* entity, int32_t channel) {
    gcMsgEntityDestroy message;
    // A null entity gives id 0, which finds nothing on arrival.
    message.networkId = NetIdOf(entity);
    SendByRole(0, channel, message);
}

void SendAckEntityState(gcEntity* entity, uint32_t connectionHandle, int32_t channel) {
    gcMsgAckEntityState message;
    message.entity = cObjectHandle::FromObject(entity);
    SendByRole(connectionHandle, channel, message);
}

void SendEntitySpawn(gcEntity* entity, uint32_t connectionHandle, int32_t channel) {
    // Needed here because the template is read straight from the entity.
    if (entity == nullptr) return;
    gcMsgEntitySpawn message;
    message.entityTemplate = entity->entityTemplate;
    message.networkId = NetIdOf(entity);
    SendByRole(connectionHandle, channel, message);
}

void SendAttachEntity(gcEntity* entity, gcEntity* parent, int32_t bone, bool activate) {
    if (entity == nullptr || parent == nullptr) return;
    gcMsgAttachEntity message;
    message.entity = cObjectHandle::FromObject(entity);
    message.parent = cObjectHandle::FromObject(parent);
    message.bone = bone;
    message.activate = activate ? 1 : 0;
    // A client sends to the server, and the host to the player who owns the parent; the owner of
    // the attached entity plays no part. Connection 0 sends nothing.
    const uint32_t connection = IsClientMachine() ? ServerConnectionHandle : ConnectionToPlayer(parent->networkOwner);
    if (connection != 0) SendOnGameChannel(connection, message, kHeldFilter);
}

// Copies the fields whatever the kind; Write later picks those that belong to it. The ticks travel
// as the parameter, and keep as the face bit.
gcMsgEntityMoveTo MoveToMessage(gcEntity* entity, const gcEntityMoveTo& move) {
    gcMsgEntityMoveTo message;
    message.entity = cObjectHandle::FromObject(entity);
    message.kind = move.kind;
    message.transform = move.transform;
    message.target = cObjectHandle::FromObject(move.target);
    message.point = move.pointIndex;
    message.parameter = uint32_t(move.ticks);
    message.face = move.keep ? 1 : 0;
    return message;
}

void SendEntityMoveTo(gcEntity* entity, uint32_t connectionHandle, int32_t channel, const gcEntityMoveTo& move) {
    if (entity == nullptr) return;
    gcMsgEntityMoveTo message = MoveToMessage(entity, move);
    // There is no sending by role here: without a live connection the move is dropped.
    if (nwConnection* to = nwGetConnection(connectionHandle)) to->SendMessage(uint32_t(channel), message, kHeldFilter);
}

void SendEntityMessage(gcEntity* target, int32_t mode, const cEntryRef& message, const gcEventContext& context,
                       const gcEventParams& params) {
    // The mode travels in two bits, so 0 to 3 is the full range; 4 would need a third.
    if (target == nullptr || mode < 0 || mode > 3) return;
    gcMsgEntitySendMessage sent;
    sent.target = cObjectHandle::FromObject(target);
    sent.mode = mode;
    sent.message = message;
    sent.params = params;
    // Copies the pointers, not what they point to: the caller's location and string must stay
    // valid until SendToOwner returns.
    sent.context = context;
    target->SendToOwner(SendThrough, &sent, 0);
}

// ---- clean-ups ----

void ClearEntityConfirmations() {
    // First half of a mark and sweep on a client. After the flags are cleared, forced state
    // updates set them again, and DestroyUnconfirmedEntities removes what was not confirmed.
    // Calling that before the updates arrive would remove entities that the host still has.
    if (!IsClientMachine()) return;
    ForEachSpawned([](gcEntity& entity) { entity.entityFlags &= ~entityflags::FullStateReceived; });
}

void DestroyUnconfirmedEntities() {
    if (!IsClientMachine()) return;
    DestroySpawned([](gcEntity& entity) {
        // Only owner 0 is considered, so entities assigned to a player stay even without a full
        // state.
        return entity.networkOwner == 0 && (entity.entityFlags & entityflags::FullStateReceived) == 0;
    });
}

void DestroyFlaggedEntities() {
    // The test accepts everything, because ForEachSpawned already limits the walk to entities with
    // the Spawned flag.
    DestroySpawned([](gcEntity&) { return true; });
}

void DestroyReleasedEntities() {
    // Picks the spawned entities whose template handle no longer finds an object.
    DestroySpawned([](gcEntity& entity) { return entity.entityTemplate.Get() == nullptr; });
}
