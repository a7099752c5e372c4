/*
 * Delivers messages to an entity's handlers and state machines, either at once or through a
 * double-buffered queue. Queueing packs the receiver, message, arguments and context into the
 * stream being written. Dispatch swaps the two streams, unpacks each message, turns its network
 * ids back into objects and sends it along the same path as a direct send. Because only ids are
 * stored, an object that disappears while a message waits is found missing at delivery instead of
 * being reached through an old pointer.
 */
#include "game/entity/gcEntityMessages.h"

#include "cCore/cBitStream.h"
#include "cCore/cTransform.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcMessageHandler.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/script/gcScriptFrame.h"

namespace {
constexpr int32_t kQueueBytes = 8192;

struct MessageQueue {
    uint8_t buffers[2][kQueueBytes] = {};
    cBitStream streams[2];
    int32_t writing = 0;
    int32_t count = 0;

    MessageQueue() {
        streams[0].Init(buffers[0], kQueueBytes, false);
        streams[1].Init(buffers[1], kQueueBytes, false);
    }
};

MessageQueue& Queue() {
    static MessageQueue queue;
    return queue;
}

// Pads to a whole byte; past the end it counts as an overflow.
void PadToByte(cBitStream& stream) {
    // Rounds up to the next multiple of 8: 13 becomes 16, and 16 stays 16. The buffer also ends on
    // a multiple of 8, so padding from inside it cannot cross the end; the test below fires only
    // when the position was already past it.
    stream.position = (stream.position + 7) & ~7;
    if (stream.position > stream.size * 8) stream.overflow = 1;
}

// Queued messages name objects by network id. The queue never leaves this
// machine, so the objects need not be marked loaded; an id may still name
// an object of another class, which the reader's casts turn away.
void WriteNetId(cBitStream& stream, const cBase* object) {
    const cObject* named = cObject::Cast(object);
    // Null, or an object that is not a cObject, is written as id 0, so the field keeps its 32 bits
    // and the fields after it stay in place.
    stream.WriteInt(static_cast<int32_t>(named != nullptr ? named->id.NetId() : 0u), 32, true);
}

void WriteNetId(cBitStream& stream, const cObjectHandle& handle) {
    WriteNetId(stream, handle.Get());
}

bool ReadNetId(cBitStream& stream, cObject** out) {
    uint32_t netId = 0;
    const bool ok = stream.ReadUInt(&netId, 32, true);
    *out = ok ? FindObjectByNetId(netId) : nullptr;
    return ok;
}

// The receiver, the handlers-first bit, the level, the message, the block's
// four arguments and two enumeration arguments, then the context's bit form.
void WriteMessage(cBitStream& stream, const gcEntity& entity, bool handlersFirst, int32_t mode, const cEntryRef& entry,
                  const gcEventContext& context, const gcEventParams& params) {
    // DispatchQueuedEntityMessages reads these fields back one by one, so their order and widths
    // must change in both places together. Nothing in the stream marks where a field begins.
    WriteNetId(stream, &entity);
    stream.WriteBit(handlersFirst);
    stream.WriteInt(mode, 32, true);
    WriteNetId(stream, entry.container);
    stream.WriteInt(static_cast<int32_t>(entry.key), 32, true);
    for (float value : params.param) stream.WriteFloat(value, true);
    for (const cEntryRef& argument : params.enumParam) {
        WriteNetId(stream, argument.container);
        stream.WriteInt(static_cast<int32_t>(argument.key), 32, true);
    }
    context.WriteBits(stream);
    PadToByte(stream);
}
}  // namespace

// Tries the entity's own handler first when asked to, then the controller's state machines chosen
// by mode. An entity without a template, or one controlled elsewhere, gets nothing and the result
// is 0. The caller's context is changed: its initiator becomes this entity.
float gcEntity::SendMessage(bool handlersFirst, int32_t mode, const cEntryRef& entry, gcEventContext& context,
                            gcEventParams& params) {
    if (GetTemplate() == nullptr || !IsLocallyControlled()) return 0.0f;
    context.initiator = this;
    if (handlersFirst) {
        if (gcMessageHandler* handler = FindMessageHandler(messageHandlers, entry)) {
            // The flag is raised only for the handler's run and put back afterwards, so the state
            // machines and the caller see the value that came in. A handler that reports the
            // message as handled ends the delivery here.
            const uint8_t saved = context.eventHandled;
            context.eventHandled = 1;
            float result = 0.0f;
            const bool handled = handler->Invoke(context, params, &result);
            context.eventHandled = saved;
            if (handled) return result;
        }
    }
    gcEntityController* controller = GetCurrentController();
    if (controller == nullptr) return 0.0f;
    gcStateMachineInstance* machines = controller->stateMachines;
    switch (mode) {
        case 0: return machines[0].HandleMessage(entry, params, context);
        case 1: return machines[1].HandleMessage(entry, params, context);
        // Modes 2 and 3 reach both machines and differ only in which goes first. Neither machine's
        // result is passed on, as there is no single one to return.
        case 2:
            machines[0].HandleMessage(entry, params, context);
            machines[1].HandleMessage(entry, params, context);
            return 0.0f;
        case 3:
            machines[1].HandleMessage(entry, params, context);
            machines[0].HandleMessage(entry, params, context);
            return 0.0f;
        default: return 0.0f;
    }
}

float gcEntity::SendInternalEvent(bool handlersFirst, int32_t mode, int32_t entryIndex, gcEventContext& context,
                                  gcEventParams& params) {
    return SendMessage(handlersFirst, mode, GetInternalEventRef(entryIndex), context, params);
}

// Sends with four zero arguments and a context of its own, so whatever a receiver writes into
// either is dropped on return.
float gcEntity::SendInternalEvent(bool handlersFirst, int32_t mode, int32_t entryIndex) {
    gcEventContext context;
    context.initiator = this;
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    return SendInternalEvent(handlersFirst, mode, entryIndex, context, params);
}

// Applies the same two conditions as SendMessage, which tests them again at delivery because the
// entity may have changed while the message waited.
void gcEntity::QueueMessage(bool handlersFirst, int32_t mode, const cEntryRef& entry, const gcEventContext& context,
                            const gcEventParams& params) {
    if (GetTemplate() == nullptr || !IsLocallyControlled()) return;
    MessageQueue& queue = Queue();
    cBitStream& stream = queue.streams[queue.writing];
    const int32_t position = stream.position;
    WriteMessage(stream, *this, handlersFirst, mode, entry, context, params);
    // A message is queued whole or not at all. Going back to the saved position removes the
    // partial bytes, and clearing the flag lets a later, shorter message still fit.
    if (stream.overflow != 0) {
        stream.position = position;  // the message is taken back
        stream.overflow = 0;
        return;
    }
    ++queue.count;
}

int32_t QueuedEntityMessageCount() {
    return Queue().count;
}

void ResetEntityMessageQueue() {
    MessageQueue& queue = Queue();
    queue.streams[0].position = queue.streams[1].position = 0;
    queue.streams[0].overflow = queue.streams[1].overflow = 0;
    queue.count = 0;
}

void DispatchQueuedEntityMessages() {
    MessageQueue& queue = Queue();
    cBitStream& reading = queue.streams[queue.writing];
    const int32_t count = queue.count;
    const int32_t end = reading.position;
    // The swap comes before any delivery, so a message queued by a receiver goes to the other
    // stream and cannot extend the loop below. The count and end were taken first, as the count
    // restarts at 0 for the new stream.
    queue.writing ^= 1;
    queue.streams[queue.writing].position = 0;
    queue.streams[queue.writing].overflow = 0;
    queue.count = 0;
    reading.position = 0;
    for (int32_t i = 0; i < count && reading.position < end; ++i) {
        cObject* entityObject = nullptr;
        cObject* enumerationObject = nullptr;
        cObject* argumentObjects[2] = {};
        uint8_t handlersFirst = 0;
        int32_t mode = 0;
        uint32_t key = 0;
        gcEventParams params;
        gcEventContext context;
        cTransform location = TransformIdentity();
        char16_t text[gcEventContext::kBitsTextKept + 1] = {};
        // Each read stands before && ok so that it runs whatever happened earlier. All fields are
        // consumed before the objects are judged, which is what lets a message be skipped without
        // losing the start of the next.
        bool ok = ReadNetId(reading, &entityObject);
        ok = reading.ReadBit(&handlersFirst) && ok;
        ok = reading.ReadInt(&mode, 32, true) && ok;
        ok = ReadNetId(reading, &enumerationObject) && ok;
        ok = reading.ReadUInt(&key, 32, true) && ok;
        for (float& value : params.param) ok = reading.ReadFloat(&value, true) && ok;
        for (int32_t a = 0; a < 2; ++a) {
            ok = ReadNetId(reading, &argumentObjects[a]) && ok;
            ok = reading.ReadUInt(&params.enumParam[a].key, 32, true) && ok;
        }
        ok = context.ReadBits(reading, location, text, gcEventContext::kBitsTextKept + 1) && ok;
        PadToByte(reading);
        // After a failed read the start of the next message is unknown, so the rest of the stream
        // is given up.
        if (!ok) break;
        // The ids may name objects of other classes: those count as gone.
        gcEntity* entity = gcEntity::Cast(entityObject);
        const gcEnumeration* enumeration = gcEnumeration::Cast(enumerationObject);
        // A missing receiver, enumeration or entry drops this message alone. A missing argument
        // enumeration does not: its container is left empty and the message is still sent.
        if (entity == nullptr || enumeration == nullptr || !enumeration->HasEntry(key, 0)) continue;
        for (int32_t a = 0; a < 2; ++a) {
            const gcEnumeration* argument = gcEnumeration::Cast(argumentObjects[a]);
            params.enumParam[a].container = argument != nullptr ? argument->GetHandle() : cObjectHandle{};
        }
        // The location and the string live only while the message is delivered.
        entity->SendMessage(handlersFirst != 0, mode, cEntryRef{enumeration->GetHandle(), key}, context, params);
    }
    reading.position = 0;
    reading.overflow = 0;
}
