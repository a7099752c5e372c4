/*
 * Stores, loads, copies and walks the references of cinematics and their events. Each class writes
 * one versioned chunk and reads its fields back in the same order; a cinematic's chunk encloses
 * its events, and an external cinematic's chunk encloses a whole embedded cinematic. Reference
 * visits follow the same nesting, passing each object on as the parent of what it holds.
 * ResolveCinematic lets callers treat both kinds of cinematic alike.
 */
#include "game/flow/gcCinematic.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/script/gcExpression.h"

BRZ_IMPLEMENT_CLASS(gcCinematicEvent, cBase, TypeId::gcCinematicEvent);
BRZ_IMPLEMENT_CLASS(gcCinematic, cObject, TypeId::gcCinematic);
BRZ_IMPLEMENT_CLASS(gcExternalCinematic, cObject, TypeId::gcExternalCinematic);
BRZ_IMPLEMENT_CLASS(gcCinematicGroup, cGroup, TypeId::gcCinematicGroup);
BRZ_IMPLEMENT_CLASS(gcExternalCinematicGroup, cGroup, TypeId::gcExternalCinematicGroup);

// ---- gcCinematicEvent ----

void gcCinematicEvent::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    label.Write(chunk);
    chunk.WriteInt32(time);
    // Goes to the stream rather than the chunk writer, but still between Begin and End, so it lies
    // inside the chunk.
    onCinematicEvent.Write(stream);
    voiceOver.Write(chunk);
    text.Write(chunk);
    speaker.Write(chunk);
    speakerRelation.Write(chunk);
    soundSlot.WriteInChunk(chunk);
    chunk.WriteBool(twoDimensional);
    chunk.WriteBool(speakerIsMapEntity);
    arguments.Write(chunk);
    chunk.End();
}

bool gcCinematicEvent::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Versions 5 and 6 are read; for others the skip routine decides the result.
    if (chunk.version < kOldestVersion || chunk.version > kVersion) {
        return chunk.SkipUnknownVersion("gcCinematicEvent");
    }
    // The pool that owns this event is looked up for the handles and statements, and the pool
    // passed in is ignored.
    cMemPool* own = cMemPool::FindOwner(this);
    // The arrays check their counts against the bytes left before allocating.
    bool ok = label.Read(chunk);
    time = chunk.ReadInt32();
    // The read stands before "&& ok", so it runs even after an earlier failure. Swapping the two
    // would skip fields and leave the later ones reading the wrong bytes.
    ok = onCinematicEvent.Read(stream, own) && ok;
    voiceOver = cObjectHandle{};
    ok = voiceOver.Read(chunk, own) && ok;
    ok = text.Read(chunk) && ok;
    speaker = cObjectHandle{};
    ok = speaker.Read(chunk, own) && ok;
    ok = speakerRelation.ReadAndMark(chunk) && ok;
    ok = soundSlot.ReadInChunk(chunk, gcExpression::GetStaticType()) && ok;
    twoDimensional = chunk.ReadBool();
    // Version 5 has no such byte. Reading one there would take the first byte of the arguments.
    speakerIsMapEntity = chunk.version >= 6 ? chunk.ReadBool() : false;
    ok = arguments.Read(chunk) && ok;
    // End comes first so that the chunk is closed even when a field failed.
    return chunk.End() && ok;
}

void gcCinematicEvent::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    // The event reports itself under its parent first, then passes itself as the parent of
    // everything it refers to.
    if (callback != nullptr) callback(parent, this, context);
    onCinematicEvent.VisitReferences(mask, this, callback, context, context2);
    if (cBase* slot = soundSlot.Get()) slot->VisitReferences(mask, this, callback, context, context2);
    VisitHandle(voiceOver, mask, this, callback, context, context2);
    VisitHandle(text.container, mask, this, callback, context, context2);
    VisitHandle(speaker, mask, this, callback, context, context2);
    VisitHandles(arguments.data, arguments.GetCount(), mask, this, callback, context, context2);
}

void gcCinematicEvent::CopyFrom(const cBase* other) {
    const gcCinematicEvent* source = Cast(other);
    // An object of another class or the event itself leaves everything unchanged.
    if (source == nullptr || source == this) return;
    label.Assign(source->label);
    time = source->time;
    // Only the statement list is assigned, so the owner and name given to the event member at
    // construction stay its own.
    onCinematicEvent.list.Assign(source->onCinematicEvent.list);
    voiceOver = source->voiceOver;
    text = source->text;
    speaker = source->speaker;
    speakerRelation = source->speakerRelation;
    soundSlot.Assign(source->soundSlot);
    twoDimensional = source->twoDimensional;
    speakerIsMapEntity = source->speakerIsMapEntity;
    arguments.Assign(source->arguments);
}

// ---- gcCinematic ----

gcCinematic::~gcCinematic() {
    // A destructor's body runs before the members are destroyed, so the events and the ended
    // statements still exist while the instances go.
    DeleteCinematicInstances(*this);
}

gcCinematicEvent* gcCinematic::GetEvent(uint32_t index) const {
    // With three events, index 3 already gives null, as does a negative number converted to
    // unsigned.
    return index < events.GetCount() ? gcCinematicEvent::Cast(events.GetElement(index)) : nullptr;
}

void gcCinematic::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    events.Write(chunk);
    chunk.WriteUInt8(flagA);
    chunk.WriteBool(interruptible);
    chunk.WriteBool(fullScreenText);
    textWidget.Write(chunk);
    secondTextWidget.Write(chunk);
    onEnded.Write(stream);
    chunk.End();
}

bool gcCinematic::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcCinematic")) return false;
    if (!cObject::Read(stream, pool)) {
        // Once the base part has failed, the rest of the chunk is passed over instead of being
        // read field by field.
        chunk.Skip();
        return false;
    }
    cMemPool* own = cMemPool::FindOwner(this);
    bool ok = events.Read(chunk, gcCinematicEvent::GetStaticType());
    // Any nonzero byte becomes 1, so a stored 7 is written back as 1.
    flagA = uint8_t(chunk.ReadUInt8() != 0);
    interruptible = chunk.ReadBool();
    fullScreenText = chunk.ReadBool();
    ok = textWidget.Read(chunk) && ok;
    ok = secondTextWidget.Read(chunk) && ok;
    ok = onEnded.Read(stream, own) && ok;
    return chunk.End() && ok;
}

void gcCinematic::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0, n = events.GetCount(); i < n; ++i) {
        if (cBase* event = events.GetElement(i)) event->VisitReferences(mask, this, callback, context, context2);
    }
    VisitHandle(textWidget.container, mask, this, callback, context, context2);
    VisitHandle(secondTextWidget.container, mask, this, callback, context, context2);
    onEnded.VisitReferences(mask, this, callback, context, context2);
}

void gcCinematic::CopyFrom(const cBase* other) {
    const gcCinematic* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    // The copy takes the events but not the ring of instances: playbacks stay with the cinematic
    // they were started on.
    events.CopyFrom(source->events);
    flagA = source->flagA;
    interruptible = source->interruptible;
    fullScreenText = source->fullScreenText;
    textWidget = source->textWidget;
    secondTextWidget = source->secondTextWidget;
    onEnded.list.Assign(source->onEnded.list);
}

// ---- gcExternalCinematic ----

void gcExternalCinematic::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    // The embedded cinematic writes its own chunk inside this one, so the two versions can change
    // independently.
    cinematic.Write(stream);
    chunk.End();
}

bool gcExternalCinematic::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcExternalCinematic")) return false;
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const bool ok = cinematic.Read(stream, pool);
    return chunk.End() && ok;
}

void gcExternalCinematic::Initialise(cMemPool* pool, uint32_t flag) {
    cObject::Initialise(pool, flag);
    // The name is copied here, once the base class has been initialised. Assigning a new name to
    // the external object later does not change the embedded one by itself.
    cinematic.name = name;
}

void gcExternalCinematic::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    cinematic.VisitReferences(mask, this, callback, context, context2);
}

void gcExternalCinematic::CopyFrom(const cBase* other) {
    const gcExternalCinematic* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    cinematic.CopyFrom(&source->cinematic);
}

gcCinematic* ResolveCinematic(cObjectHandle handle) {
    cBase* object = handle.Get();
    if (gcCinematic* cinematic = gcCinematic::Cast(object)) return cinematic;
    // The result points into the external object, so it is valid only as long as that object
    // exists.
    if (gcExternalCinematic* external = gcExternalCinematic::Cast(object)) return &external->cinematic;
    return nullptr;
}
