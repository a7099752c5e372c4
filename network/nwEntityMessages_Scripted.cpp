// The messages scripts send about entities: the move and the entity message.
#include "network/nwEntityMessages.h"

#include "cCore/cBitStream.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntitySeams.h"
#include "network/nwConnection.h"
#include "network/nwEntityMessages_Local.h"
#include "network/nwNetwork.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

using namespace entitymessages;

// Carries a script's move or message for an entity to the machine that has to act on it. Each
// sender fills a message object from the script's structures, and Write turns its fields into
// bits. ReadAndApply takes the same bits in the same order into locals, and only a complete body
// naming a live entity reaches the members. The host then relays that same object, encoded again
// from its members, so they must hold the received values before the relay. A field added to one
// side must be added at the same place on the other.
const nwMsgType* gcMsgEntityMoveTo::GetMsgType() const {
    // Registered once, on the first call; later calls return the kept row.
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgEntityMoveTo::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    entity.WriteBits(stream);
    stream.WriteInt(kind, 2, true);
    // Kinds 2 and 3 end after their two bits; the receiver refuses them.
    if (kind == 0) {
        WriteWireTransform(stream, transform);
    } else if (kind == 1) {
        target.WriteBits(stream);
        stream.WriteInt(point, 10, true);
        // The cast keeps all 32 bits: 0xFFFFFFFF goes out as -1 and is read back unsigned as
        // 0xFFFFFFFF.
        stream.WriteInt(int32_t(parameter), 32, true);
        stream.WriteBit(face != 0);
    }
}

void gcMsgEntityMoveTo::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!EntityMessagesHeld(false)) return;
    cObjectHandle subjectHandle, targetHandle;
    uint32_t movement = 0, readParameter = 0;
    int32_t readKind = 0, readPoint = 0;
    uint8_t readFace = 0;
    cTransform moved = TransformIdentity();
    subjectHandle.ReadBits(stream);
    // Read unsigned, so that 2 and 3 stay above 1. Sign-extended they would be -2 and -1 and pass
    // the kind test below.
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
    // One test covers all the reads above, whose own results are ignored.
    if (stream.overflow || readKind > 1) return;
    gcEntity* subject = gcEntity::Cast(subjectHandle.Get());
    if (subject == nullptr) return;
    // The members are filled even where the move is not applied here, because the relay writes
    // from them.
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
                // With 40 bones the points -1 to 39 are accepted, and 40 ends here.
                std::fprintf(stderr, "network: a move to point %d of \"%s\" refused\n", int(point), goal->name.text);
            } else {
                // The narrowing loses nothing: 10 signed bits span -512 to 511.
                subject->SetMoveTarget(goal, int16_t(point), parameter, face != 0);
            }
        }
    }
    // SendThrough gets this as a void pointer and casts it straight to nwMsg, so nwMsg must stay
    // at the start of the object.
    if (!IsClientMachine()) subject->SendToOwner(SendThrough, this, connectionHandle);
}

// No counts are sent: both sides walk the same arrays of gcEventParams, so their sizes must agree
// on both machines.
void WriteEventArgumentBits(cBitStream& stream, const gcEventParams& params) {
    for (float value : params.param) stream.WriteFloat(value, true);
    for (const cEntryRef& entry : params.enumParam) {
        entry.container.WriteBits(stream);
        stream.WriteInt(int32_t(entry.key), 32, true);
    }
}

bool ReadEventArgumentBits(cBitStream& stream, gcEventParams& params) {
    params = gcEventParams{};
    bool ok = true;
    // The read stands left of the &&, so it still runs after an earlier one failed; a single
    // failure keeps ok false to the end.
    for (float& value : params.param) ok = stream.ReadFloat(&value, true) && ok;
    for (cEntryRef& entry : params.enumParam) {
        ok = entry.container.ReadBits(stream) && ok;
        ok = stream.ReadUInt(&entry.key, 32, true) && ok;
    }
    return ok;
}

void WriteEntityMessageExtras(cBitStream& stream, const gcEventContext& context) {
    context.WriteBits(stream);
}

bool ReadEntityMessageExtras(cBitStream& stream, gcEventContext& context, cTransform& location, char16_t* text,
                             int32_t textSize) {
    return context.ReadBits(stream, location, text, textSize);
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

void gcMsgEntitySendMessage::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!EntityMessagesHeld(false)) return;
    cObjectHandle readTarget;
    uint32_t readMode = 0;
    cEntryRef readMessage;
    gcEventParams readParams;
    gcEventContext readContext;
    cTransform readLocation = TransformIdentity();
    // One more than kTextKept, for the terminator: 127 characters in 128 places.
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
    std::copy(std::begin(readText), std::end(readText), text);
    // The copied context still points at the location and text locals, which end with this call.
    // The next two lines turn it to the members, and a missing location stays null.
    context = readContext;
    context.eventLocation = readContext.eventLocation != nullptr ? &location : nullptr;
    context.eventString = text;
    // Relayed before the delivery, since a handler may block.
    if (!IsClientMachine()) subject->SendToOwner(SendThrough, this, connectionHandle);
    // The delivery gets copies: handlers may change the context and block.
    gcEventContext delivered = context;
    gcEventParams block = params;
    subject->SendMessage(true, mode, message, delivered, block);
}

// ---- sends ----

gcMsgEntityMoveTo MoveToMessage(gcEntity* entity, const gcEntityMoveTo& move) {
    gcMsgEntityMoveTo message;
    message.entity = cObjectHandle::FromObject(entity);
    message.kind = move.kind;
    message.transform = move.transform;
    message.target = cObjectHandle::FromObject(move.target);
    message.point = move.pointIndex;
    // A negative tick count wraps: -1 becomes 0xFFFFFFFF.
    message.parameter = uint32_t(move.ticks);
    message.face = move.keep ? 1 : 0;
    return message;
}

void SendEntityMoveTo(gcEntity* entity, uint32_t connectionHandle, int32_t channel, const gcEntityMoveTo& move) {
    if (entity == nullptr) return;
    gcMsgEntityMoveTo message = MoveToMessage(entity, move);
    // Goes to the one connection given, without asking who owns the entity; if the handle finds no
    // connection, nothing is sent.
    if (nwConnection* to = nwGetConnection(connectionHandle)) to->SendMessage(uint32_t(channel), message, kHeldFilter);
}

void SendEntityMessage(gcEntity* target, int32_t mode, const cEntryRef& message, const gcEventContext& context,
                       const gcEventParams& params) {
    // Cut to two bits, a mode of 5 would arrive as 1, a different valid mode.
    if (target == nullptr || mode < 0 || mode > 3) return;
    gcMsgEntitySendMessage sent;
    sent.target = cObjectHandle::FromObject(target);
    sent.mode = mode;
    sent.message = message;
    sent.params = params;
    sent.context = context;
    // The message lives on this stack frame, so the callback has to be done with it before
    // SendToOwner returns.
    target->SendToOwner(SendThrough, &sent, 0);
}
