/*
 * Saves, loads, copies, prints and runs three script actions, each holding one object reference
 * and an on/off byte. Loading goes through one shared helper that opens the class chunk and reads
 * the base part, then hands the remaining fields to a lambda whose order has to mirror the
 * matching Write. Evaluate resolves the reference anew at each run and calls the target's own
 * switch, so nothing about the target is kept between runs. The timer and trigger forms ask
 * HasActivationAuthority first, which only reads the session flags and the current map.
 */
#include "game/flow/gcActivationStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/world/ePortal.h"
#include "game/data/gcTrigger.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcTimer.h"

BRZ_IMPLEMENT_CLASS(gcDoTimerActivate, gcAction, TypeId::gcDoTimerActivate);
BRZ_IMPLEMENT_CLASS(gcDoTriggerActivate, gcAction, TypeId::gcDoTriggerActivate);
BRZ_IMPLEMENT_CLASS(gcDoPortalActivate, gcAction, TypeId::gcDoPortalActivate);

namespace {

// Targets resolve with word 1.
constexpr uint32_t kResolveWord = 1;

// The class chunk: the statement base, then fields (the reference's chunk
// is read from the stream, the flags from the class chunk).
template <class Fields>
bool ReadStatement(gcAction& statement, cObjectStream& stream, cMemPool* pool, uint32_t version, Fields fields) {
    gcNodeChunk chunk;
    // The qualified call runs the base reader itself; an unqualified one would dispatch to the
    // derived Read that called this helper and recurse without end. The chunk has to be opened
    // before the base reads from the stream, and a failure of either leaves through Abandon.
    if (!chunk.Open(stream, version) || !statement.gcAction::Read(stream, pool)) return chunk.Abandon();
    const bool ok = fields(chunk);
    // End stands left of && so that it runs even when a field failed to read; with the operands
    // swapped, a false ok would skip it.
    return chunk.End() && ok;
}

}  // namespace

bool HasActivationAuthority() {
    // With the running bit clear the answer is true whatever the host bit holds; only running
    // without host goes on to the map test.
    if ((NetworkSessionFlags & NetworkSessionRunning) == 0 || (NetworkSessionFlags & NetworkSessionHost) != 0) {
        return true;
    }
    constexpr uint32_t kLocalCinematic = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    const gcMap* map = GetCurrentMap();
    // Comparing with the whole mask demands both bits; a plain non-zero test would also accept a
    // map that has just one of them.
    return map != nullptr && (map->mapFlags & kLocalCinematic) == kLocalCinematic;
}

// ---- gcDoTimerActivate ----

void gcDoTimerActivate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    timer.Write(stream);
    chunk.WriteUInt8(activate);
    chunk.WriteUInt8(reset);
    chunk.End();
}

bool gcDoTimerActivate::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadStatement(*this, stream, pool, kVersion, [&](cChunkReader& chunk) {
        // A failed reference does not end the lambda: the flag bytes are still read and the
        // failure is returned after them.
        const bool ok = timer.Read(stream, pool);
        activate = chunk.ReadUInt8();
        reset = chunk.ReadUInt8();
        return ok;
    });
}

void gcDoTimerActivate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // The base gets the caller's parent, but the reference is visited with this statement as its
    // parent, because the statement holds it.
    timer.VisitReferences(mask, this, callback, context, context2);
}

void gcDoTimerActivate::CopyFrom(const cBase* other) {
    const gcDoTimerActivate* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    timer.CopyFrom(&from->timer);
    activate = from->activate;
    reset = from->reset;
}

float gcDoTimerActivate::Evaluate() {
    if (!HasActivationAuthority()) return 0.0f;
    gcTimer* target = gcTimer::Cast(timer.FindTarget(kResolveWord));
    if (target == nullptr) return 0.0f;
    target->Activate(activate != 0, reset != 0);
    return 1.0f;
}

void gcDoTimerActivate::ToScriptText(std::string& text) const {
    timer.AppendTargetText(text);
    // activate is tested first, so reset shows only on a start: activate 0 with reset 1 prints
    // ".Deactivate( )", activate 1 with reset 1 prints ".ActivateReset( )".
    text += activate == 0 ? ".Deactivate( )" : reset != 0 ? ".ActivateReset( )" : ".Activate( )";
}

// ---- gcDoTriggerActivate ----

void gcDoTriggerActivate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    trigger.Write(stream);
    chunk.WriteUInt8(activate);
    chunk.End();
}

bool gcDoTriggerActivate::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadStatement(*this, stream, pool, kVersion, [&](cChunkReader& chunk) {
        const bool ok = trigger.Read(stream, pool);
        activate = chunk.ReadUInt8();
        return ok;
    });
}

void gcDoTriggerActivate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    trigger.VisitReferences(mask, this, callback, context, context2);
}

void gcDoTriggerActivate::CopyFrom(const cBase* other) {
    const gcDoTriggerActivate* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    trigger.CopyFrom(&from->trigger);
    activate = from->activate;
}

float gcDoTriggerActivate::Evaluate() {
    if (!HasActivationAuthority()) return 0.0f;
    gcTrigger* target = gcTrigger::Cast(trigger.FindTarget(kResolveWord));
    if (target == nullptr) return 0.0f;
    // Read stores the byte as it comes, so it is reduced to a bool here: a stored 2 switches the
    // trigger on just as 1 does.
    target->SetActive(activate != 0);
    return 1.0f;
}

void gcDoTriggerActivate::ToScriptText(std::string& text) const {
    trigger.AppendTargetText(text);
    text += activate != 0 ? ".Activate( )" : ".Deactivate( )";
}

// ---- gcDoPortalActivate ----

void gcDoPortalActivate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    // The flag goes ahead of the reference, the reverse of the other two statements. Read follows
    // the same order; changing one side alone would misread saved data.
    chunk.WriteUInt8(activate);
    portal.Write(stream);
    chunk.End();
}

bool gcDoPortalActivate::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadStatement(*this, stream, pool, kVersion, [&](cChunkReader& chunk) {
        activate = chunk.ReadUInt8();
        return portal.Read(stream, pool);
    });
}

void gcDoPortalActivate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    portal.VisitReferences(mask, this, callback, context, context2);
}

void gcDoPortalActivate::CopyFrom(const cBase* other) {
    const gcDoPortalActivate* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    portal.CopyFrom(&from->portal);
    activate = from->activate;
}

float gcDoPortalActivate::Evaluate() {
    // No authority test here: each machine that runs the statement switches its own portal. Any
    // non-zero byte becomes exactly 1, so a stored 5 passes 1.
    if (ePortal* target = ePortal::Cast(portal.FindTarget(kResolveWord))) target->SetActive(activate != 0 ? 1 : 0);
    return 1.0f;
}

void gcDoPortalActivate::ToScriptText(std::string& text) const {
    // The verb comes before the target, unlike the member-call form of the other two, so the
    // bracket is closed after the reference's text.
    text += activate != 0 ? "ActivatePortal( " : "DeactivatePortal( ";
    portal.AppendTargetText(text);
    text += " )";
}
