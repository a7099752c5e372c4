/*
 * Builds entity messages and hands them over, either to an entity as a whole or to its partial
 * controllers picked by name. Both statements resolve their receiver first and then call
 * BuildMessage, which fills a context, a parameter block and a string buffer that live on the
 * stack of Evaluate. The first statement then sends at once, or queues the message and perhaps
 * also passes it to the network; the second walks the matching controllers and sends to each in
 * turn. Their stored forms place the shared operands after the statement's own references.
 */
#include "game/entity/gcDoEntitySendMessage.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcDoEntitySendMessage, gcAction, TypeId::gcDoEntitySendMessage);
BRZ_IMPLEMENT_CLASS(gcDoEntitySendPartialControllerMessage, gcAction, TypeId::gcDoEntitySendPartialControllerMessage);

// Fills the caller's context and block from scratch; buffer must have room for kEventStringSize
// characters. The event parameters are evaluated last because they work on the finished context
// and block and may replace what the operands put there.
void gcEntityMessageStatement::BuildMessage(gcEventContext& context, gcEventParams& block, char16_t* buffer) const {
    block = gcEventParams{};
    EvaluateParams(block);
    const gcEventContext* running = gcScriptFrame::GetContext();
    // The running context is copied, so changes by the event parameters stay out of the event
    // being handled. Outside an event a default context is used.
    context = running != nullptr ? *running : gcEventContext{};
    if (const gcDesiredEventParams* desired = GetEventParams()) {
        desired->Evaluate(context, block, buffer, kEventStringSize);
    }
}

// ---- Send ----

void gcDoEntitySendMessage::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base chunk is written through gcAction directly, because the operands of the state
    // statement follow later, through WriteOperands, after the entity and the message.
    gcAction::Write(stream);
    entity.Write(stream);
    message.Write(stream);
    WriteOperands(chunk);
    chunk.WriteInt32(level);
    chunk.WriteInt32(delivery);
    chunk.End();
}

bool gcDoEntitySendMessage::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kByteDeliveryVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = message.Read(stream, pool) && ok;
    ok = ReadOperands(chunk) && ok;
    level = chunk.ReadInt32();
    // The older version stored a single byte, which can express just two of the three deliveries:
    // 0 becomes kSend and anything else kPostAndNetwork. Plain kPost needs the newer 32-bit field,
    // which is taken over unchecked.
    if (chunk.version == kByteDeliveryVersion) {
        delivery = chunk.ReadUInt8() != 0 ? kPostAndNetwork : kSend;
    } else {
        delivery = chunk.ReadInt32();
    }
    return chunk.End() && ok;
}

void gcDoEntitySendMessage::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    // The base visit gets the caller's parent, while the entity and message are visited with this
    // statement as parent.
    gcStateStatement::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    message.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntitySendMessage::CopyFrom(const cBase* other) {
    const gcDoEntitySendMessage* source = Cast(other);
    // An object of another class or this statement itself leaves everything unchanged.
    if (source == nullptr || source == this) return;
    CopyOperands(*source);
    entity.CopyFrom(&source->entity);
    message.CopyFrom(&source->message);
    level = source->level;
    delivery = source->delivery;
}

// In a configured session the RoleLocal flag alone decides, and a receiver without it goes over
// the network. Otherwise a receiver goes out if it is marked RoleSimulated or is not controlled
// locally.
bool gcDoEntitySendMessage::GoesOverNetwork(const gcEntity& receiver) {
    if ((NetworkSessionFlags & NetworkSessionConfigured) != 0) {
        return (receiver.entityFlags & entityflags::RoleLocal) == 0;
    }
    return (receiver.entityFlags & entityflags::RoleSimulated) != 0 || !receiver.IsLocallyControlled();
}

float gcDoEntitySendMessage::Evaluate() {
    gcEntity* receiver = gcEntity::Cast(entity.GetEntity(1));
    if (receiver == nullptr) return 0.0f;
    gcEventContext context;
    gcEventParams block;
    char16_t eventString[kEventStringSize];  // filled only with event parameters
    // Terminated up front so that the buffer is a valid empty string when the statement has no
    // event parameters to fill it.
    eventString[0] = 0;
    BuildMessage(context, block, eventString);
    const cEntryRef entry = message.GetEntry();
    // The wire carries the level in two bits: one outside the table would
    // arrive as another level, so it is not sent.
    const bool known = level >= 0 && level < kLevelCount;
    // Sending over the network comes in addition to the local post below, not instead of it. All
    // conditions must hold: delivery 2, a level from 0 to 3, a running session and a receiver that
    // GoesOverNetwork accepts. The seam is tested too, so the message is simply posted locally
    // when no network function is installed.
    if (delivery == kPostAndNetwork && known && (NetworkSessionFlags & NetworkSessionRunning) != 0 &&
        GoesOverNetwork(*receiver)) {
        if (auto send = EntitySeams().network.sendEntityMessage) send(receiver, level, entry, context, block);
    }
    // A posted message has not been handled yet, so there is no answer to pass on and the result
    // is 0.0. Any delivery value other than 1 and 2 falls through to the immediate send.
    if (delivery == kPost || delivery == kPostAndNetwork) {
        receiver->QueueMessage(true, level, entry, context, block);
        return 0.0f;
    }
    return receiver->SendMessage(true, level, entry, context, block);
}

void gcDoEntitySendMessage::ToScriptText(std::string& text) const {
    static const char* const kLevelNames[kLevelCount] = {"LowLevel", "HighLevel", "LowHighLevel", "HighLowLevel"};
    const bool posted = delivery == kPost || delivery == kPostAndNetwork;
    entity.AppendTargetText(text);
    text += '.';
    text += posted ? "Post" : "Send";
    // The level comes unchecked from the stream, so it is tested before it indexes the table;
    // others print three question marks. Level 2 with delivery 2 gives
    // "PostLowHighLevelNetMessage( ".
    text += level >= 0 && level < kLevelCount ? kLevelNames[level] : "\?\?\?";
    if (delivery == kPostAndNetwork) text += "Net";
    text += "Message( ";
    message.AppendText(text, false);
    AppendTail(text, true);
}

// ---- Partial controllers ----

void gcDoEntitySendPartialControllerMessage::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    controller.Write(stream);
    message.Write(stream);
    WriteOperands(chunk);
    chunk.End();
}

bool gcDoEntitySendPartialControllerMessage::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    // Entity, controller, message and operands come back in the order Write stored them; each read
    // runs even if one before it failed, and the failure is kept in ok.
    bool ok = entity.Read(stream, pool);
    ok = controller.Read(stream, pool) && ok;
    ok = message.Read(stream, pool) && ok;
    ok = ReadOperands(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoEntitySendPartialControllerMessage::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                             void* context, void* context2) {
    gcStateStatement::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    controller.VisitReferences(mask, this, callback, context, context2);
    message.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntitySendPartialControllerMessage::CopyFrom(const cBase* other) {
    const gcDoEntitySendPartialControllerMessage* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyOperands(*source);
    entity.CopyFrom(&source->entity);
    controller.CopyFrom(&source->controller);
    message.CopyFrom(&source->message);
}

float gcDoEntitySendPartialControllerMessage::Evaluate() {
    const gcEntity* e = gcEntity::Cast(entity.GetLocalEntity(1));
    if (e == nullptr) return 0.0f;
    gcEventContext context;
    gcEventParams block;
    char16_t eventString[kEventStringSize];  // filled only with event parameters
    eventString[0] = 0;
    BuildMessage(context, block, eventString);
    const cEntryRef name = controller.GetEntry();
    const cEntryRef entry = message.GetEntry();
    // This stands when no controller matches. Otherwise each pass overwrites it, so answers of
    // 2.0, 0.0 and 5.0 in turn give 5.0; they are not added up.
    float result = 1.0f;
    // One context for all, a fresh block for each.
    for (gcPartialEntityController* partial = e->FindPartialController(name, nullptr, nullptr); partial != nullptr;
         partial = e->FindPartialController(name, partial, nullptr)) {
        // Copied inside the loop so that whatever one controller does to its block does not reach
        // the next.
        gcEventParams each(block);
        result = partial->SendMessage(entry, context, each);
    }
    return result;
}

void gcDoEntitySendPartialControllerMessage::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += ".SendPartialControllerMessage( ";
    controller.AppendText(text, true);
    text += ", ";
    message.AppendText(text, false);
    AppendTail(text, true);
}
