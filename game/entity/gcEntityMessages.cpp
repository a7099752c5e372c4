#include "game/entity/gcEntityMessages.h"

#include "cCore/cBitStream.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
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
    stream.position = (stream.position + 7) & ~7;
    if (stream.position > stream.size * 8) stream.overflow = 1;
}

cObjectHandle HandleOf(cBase* object) {
    return cObjectHandle::FromObject(cObject::Cast(object));
}

void WriteMessage(cBitStream& stream, const gcEntity& entity, bool handlersFirst, int32_t mode, const cEntryRef& entry,
                  const gcEventContext& context, const gcEventParams& params) {
    entity.GetHandle().WriteBits(stream);
    stream.WriteBit(handlersFirst);
    stream.WriteInt(mode, 32, true);
    entry.container.WriteBits(stream);
    stream.WriteInt(static_cast<int32_t>(entry.key), 32, true);
    HandleOf(context.participant1).WriteBits(stream);
    HandleOf(context.participant2).WriteBits(stream);
    HandleOf(context.participant3).WriteBits(stream);
    stream.WriteInt(context.eventHandled, 8, false);
    for (float value : params.param) stream.WriteFloat(value, false);
    stream.WriteFloat(params.result, false);
    PadToByte(stream);
}
}  // namespace

float gcEntity::SendMessage(bool handlersFirst, int32_t mode, const cEntryRef& entry, gcEventContext& context,
                            gcEventParams& params) {
    if (GetTemplate() == nullptr || !IsLocallyControlled()) return 0.0f;
    context.initiator = this;
    const gcEntityScriptCalls& script = EntitySeams().script;
    if (handlersFirst && script.handlerEntry != nullptr && script.invokeHandler != nullptr) {
        for (uint32_t i = 0; i < messageHandlers.GetCount(); ++i) {
            cBase* handler = messageHandlers.GetElement(i);
            if (handler == nullptr) continue;
            const cEntryRef answers = script.handlerEntry(handler);
            if (answers.container != entry.container || answers.key != entry.key) continue;
            const uint8_t saved = context.eventHandled;
            context.eventHandled = 1;
            bool handled = false;
            const float result = script.invokeHandler(handler, context, params, &handled);
            context.eventHandled = saved;
            if (handled) return result;
            break;  // only the first matching handler is tried
        }
    }
    gcEntityController* controller = GetCurrentController();
    if (controller == nullptr) return 0.0f;
    gcStateMachineInstance* machines = controller->stateMachines;
    switch (mode) {
        case 0: return machines[0].HandleMessage(entry, params, context);
        case 1: return machines[1].HandleMessage(entry, params, context);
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

float gcEntity::SendInternalEvent(bool handlersFirst, int32_t mode, int32_t entryIndex) {
    gcEventContext context;
    context.initiator = this;
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    return SendInternalEvent(handlersFirst, mode, entryIndex, context, params);
}

void gcEntity::QueueMessage(bool handlersFirst, int32_t mode, const cEntryRef& entry, const gcEventContext& context,
                            const gcEventParams& params) {
    if (GetTemplate() == nullptr || !IsLocallyControlled()) return;
    MessageQueue& queue = Queue();
    cBitStream& stream = queue.streams[queue.writing];
    const int32_t position = stream.position;
    WriteMessage(stream, *this, handlersFirst, mode, entry, context, params);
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
    queue.writing ^= 1;
    queue.streams[queue.writing].position = 0;
    queue.streams[queue.writing].overflow = 0;
    queue.count = 0;
    reading.position = 0;
    for (int32_t i = 0; i < count && reading.position < end; ++i) {
        cObjectHandle entityHandle, enumerationHandle, participants[3];
        uint8_t handlersFirst = 0;
        int32_t mode = 0;
        uint32_t key = 0;
        int32_t handled = 0;
        gcEventParams params;
        bool ok = entityHandle.ReadBits(reading);
        ok = reading.ReadBit(&handlersFirst) && ok;
        ok = reading.ReadInt(&mode, 32, true) && ok;
        ok = enumerationHandle.ReadBits(reading) && ok;
        ok = reading.ReadUInt(&key, 32, true) && ok;
        for (cObjectHandle& participant : participants) ok = participant.ReadBits(reading) && ok;
        ok = reading.ReadInt(&handled, 8, false) && ok;
        for (float& value : params.param) ok = reading.ReadFloat(&value, false) && ok;
        ok = reading.ReadFloat(&params.result, false) && ok;
        PadToByte(reading);
        if (!ok) break;
        // The ids may name objects of other classes: those count as gone.
        gcEntity* entity = gcEntity::Cast(entityHandle.Get());
        const gcEnumeration* enumeration = gcEnumeration::Cast(enumerationHandle.Get());
        if (entity == nullptr || enumeration == nullptr || !enumeration->HasEntry(key, 0)) continue;
        gcEventContext context;
        context.participant1 = participants[0].Get();
        context.participant2 = participants[1].Get();
        context.participant3 = participants[2].Get();
        context.eventHandled = static_cast<uint8_t>(handled);
        entity->SendMessage(handlersFirst != 0, mode, cEntryRef{enumerationHandle, key}, context, params);
    }
    reading.position = 0;
    reading.overflow = 0;
}
