/*
 * Serialises animation configurations, resolves their animation and fires their sounds and scripts
 * on an entity. Each class writes one versioned chunk and reads its fields back in the same order,
 * so Write and Read must change together. Loops and GetEndTick build on GetAnimation and give
 * false and 0 when the handle does not resolve. The scripts of RunEvent and RunAnimationEvents go
 * through RunWithEntity; the latter takes the span a layer covers in one step and picks the timed
 * events whose ticks fall inside it.
 */
#include "game/entity/gcEntityAnimationConfig.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eAnimation.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptFrame.h"

#include <cmath>
#include <string>

BRZ_IMPLEMENT_CLASS(gcAnimationEvents, cBase, TypeId::gcAnimationEvents);
BRZ_IMPLEMENT_CLASS(gcAnimationEvent, cBase, TypeId::gcAnimationEvent);
BRZ_IMPLEMENT_CLASS(gcEntityAnimationConfig, cBase, TypeId::gcEntityAnimationConfig);

namespace {
void VisitChild(cBase* child, uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    if (child != nullptr) child->VisitReferences(mask, parent, callback, context, context2);
}

// Builds a fresh context and parameter block for each run, with the entity as initiator and four
// zero arguments, so nothing carries over from one event to the next. The const_cast is there
// because RunWithArgs takes a non-const event while configurations are played through const
// references.
void RunWithEntity(const gcEvent& event, gcEntity& entity) {
    gcEventContext context;
    context.initiator = &entity;
    gcEventParams params;
    params.InitWithArguments(0.0f, 0.0f, 0.0f, 0.0f);
    gcStatementList::RunWithArgs(const_cast<gcEvent*>(&event), &context, &params);
}
}  // namespace

// ---- Lifecycle events ----

void gcAnimationEvents::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The list order is the stored order. Read walks the same four in the same order and nothing
    // here tags them, so reordering one side would load statements into the wrong event.
    for (const gcEvent* event : {&onStarted, &onUpdated, &onCompleted, &onStopped}) event->Write(stream);
    chunk.End();
}

bool gcAnimationEvents::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcAnimationEvents")) return false;
    bool ok = true;
    // The first event that fails stops the rest from being read, since the stream position can no
    // longer be relied on.
    for (gcEvent* event : {&onStarted, &onUpdated, &onCompleted, &onStopped}) ok = ok && event->Read(stream, pool);
    // End stands on the left so that it runs even after a failed event; with the operands swapped,
    // a failure would skip closing the chunk.
    return chunk.End() && ok;
}

void gcAnimationEvents::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                        void* context2) {
    for (gcEvent* event : {&onStarted, &onUpdated, &onCompleted, &onStopped}) {
        event->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcAnimationEvents::CopyFrom(const cBase* other) {
    const gcAnimationEvents* source = Cast(other);
    if (source == nullptr || source == this) return;
    // Assigns the statement lists and not the whole events, which leaves each event with the owner
    // and the name given in its member initialiser.
    onStarted.list.Assign(source->onStarted.list);
    onUpdated.list.Assign(source->onUpdated.list);
    onCompleted.list.Assign(source->onCompleted.list);
    onStopped.list.Assign(source->onStopped.list);
}

bool gcAnimationEvents::HoldsStatements() const {
    return !onStarted.list.IsEmpty() || !onUpdated.list.IsEmpty() || !onCompleted.list.IsEmpty() ||
           !onStopped.list.IsEmpty();
}

// ---- Timed events ----

void gcAnimationEvent::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(tick);
    event.Write(stream);
    chunk.End();
}

bool gcAnimationEvent::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcAnimationEvent")) return false;
    tick = chunk.ReadUInt32();
    const bool ok = event.Read(stream, pool);
    return chunk.End() && ok;
}

void gcAnimationEvent::GetDisplayName(char* buffer) const {
    std::string text;
    AppendEventDisplayName(event.list, text);
    // The size limit is fixed here and not passed in, so the caller's buffer needs room for
    // kEventDisplayNameLength characters and the terminator.
    StrCopyN(buffer, text.c_str(), kEventDisplayNameLength + 1);
}

void gcAnimationEvent::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                       void* context2) {
    event.VisitReferences(mask, this, callback, context, context2);
}

void gcAnimationEvent::CopyFrom(const cBase* other) {
    const gcAnimationEvent* source = Cast(other);
    if (source == nullptr || source == this) return;
    tick = source->tick;
    event.list.Assign(source->event.list);
}

// ---- Configurations ----

void gcEntityAnimationConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    animation.Write(chunk);
    sounds.Write(chunk);
    chunk.WriteUInt32(configFlags);
    const gcAnimationEvents* lifecycle = gcAnimationEvents::Cast(events.Get());
    // An events object with four empty lists is stored as none, so after a save and a load events
    // may be empty where an object stood before. Code that uses events must accept null, as
    // RunEvent and VisitChild do.
    chunk.WriteObject(lifecycle != nullptr && lifecycle->HoldsStatements() ? lifecycle : nullptr);
    timedEvents.Write(chunk);
    soundChannel.WriteInChunk(chunk);
    chunk.End();
}

bool gcEntityAnimationConfig::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityAnimationConfig")) return false;
    bool ok = animation.Read(chunk, pool);
    ok = ok && sounds.Read(chunk);
    // Read whether or not the handles before it loaded; the object reads around it are skipped
    // once ok is false. A failed Read therefore leaves the configuration partly filled.
    configFlags = chunk.ReadUInt32();
    ok = ok && events.Read(chunk, gcAnimationEvents::GetStaticType());
    ok = ok && timedEvents.Read(chunk, gcAnimationEvent::GetStaticType());
    ok = ok && soundChannel.ReadInChunk(chunk, gcExpression::GetStaticType());
    // The animation handle may be a different one now, so a missing animation gets its log line
    // again.
    missingLogged = false;
    return chunk.End() && ok;
}

void gcEntityAnimationConfig::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                              void* context2) {
    // The children are given this configuration as their parent; the parent passed in is not used.
    VisitHandle(animation, mask, this, callback, context, context2);
    VisitHandles(sounds.data, sounds.GetCount(), mask, this, callback, context, context2);
    VisitChild(soundChannel.Get(), mask, this, callback, context, context2);
    VisitChild(events.Get(), mask, this, callback, context, context2);
    for (uint32_t i = 0; i < timedEvents.GetCount(); ++i) {
        VisitChild(timedEvents.GetElement(i), mask, this, callback, context, context2);
    }
}

void gcEntityAnimationConfig::CopyFrom(const cBase* other) {
    const gcEntityAnimationConfig* source = Cast(other);
    if (source == nullptr || source == this) return;
    animation = source->animation;
    sounds.Assign(source->sounds);
    soundChannel.Assign(source->soundChannel);
    events.Assign(source->events);
    configFlags = source->configFlags;
    timedEvents.CopyFrom(source->timedEvents);
}

eAnimation* gcEntityAnimationConfig::GetAnimation() const {
    eAnimation* resolved = eAnimation::Cast(animation.Get());
    // The flag is mutable because this const getter sets it. Loops and GetEndTick both come
    // through here and may be called often, so without it a missing animation would log on each
    // call.
    if (resolved == nullptr && !missingLogged) {
        missingLogged = true;
        EntityLog("animation configuration: animation %s does not resolve; it plays as length 0",
                  animation.GetName());
    }
    return resolved;
}

bool gcEntityAnimationConfig::Loops() const {
    const eAnimation* resolved = GetAnimation();
    return resolved != nullptr && resolved->loops != 0;
}

int32_t gcEntityAnimationConfig::GetEndTick() const {
    const eAnimation* resolved = GetAnimation();
    if (resolved == nullptr) return 0;
    const int32_t lead = (configFlags & kNoLeadTime) != 0 ? 0 : kLeadTicks;
    // With a length of 500 the end is tick 420, or 500 when kNoLeadTime is set. A length of 60
    // would give -20 and is raised to 0.
    return resolved->length - lead > 0 ? resolved->length - lead : 0;
}

void gcEntityAnimationConfig::PlaySound(gcEntity& entity) const {
    const int32_t count = sounds.GetCount();
    // The check on count also protects the modulo below from dividing by zero.
    if (count == 0 || entity.sounds.GetCount() == 0) return;
    int32_t channel = 0;
    if (gcExpression* expression = gcExpression::Cast(soundChannel.Get())) {
        const float value = expression->Evaluate();
        // Tests the range as a float first, because converting NaN or an out-of-range float to an
        // integer is undefined. The conversion then truncates towards zero: with three sound
        // objects 2.7 gives channel 2, -0.5 gives channel 0, and 3.0 or -1.0 plays nothing.
        if (!std::isfinite(value) || value <= -1.0f || value >= float(entity.sounds.GetCount())) return;
        channel = int32_t(value);
    }
    if (channel < 0 || channel >= int32_t(entity.sounds.GetCount())) return;
    // The remainder keeps the index within 0 to count - 1, so a single sound is chosen each time.
    const cObjectHandle chosen = sounds[int32_t(NewUniqueWord() % uint32_t(count))];
    entity.PlaySound(channel, chosen, 1.0f, 1.0f, 0, false, -1);
}

// The caller names the event by member pointer, for example &gcAnimationEvents::onUpdated. A
// configuration without an events object does nothing.
void gcEntityAnimationConfig::RunEvent(gcEvent gcAnimationEvents::*which, gcEntity& entity) const {
    if (const gcAnimationEvents* lifecycle = gcAnimationEvents::Cast(events.Get())) {
        RunWithEntity(lifecycle->*which, entity);
    }
}

void gcEntity::RunAnimationEvents(gcEntity& entity, const gcEntityAnimationConfig& config,
                                  const eAnimationLayer* layer, int32_t ticks) {
    // Runs ahead of the layer test, so the update event fires even with no layer or no timed
    // events.
    config.RunEvent(&gcAnimationEvents::onUpdated, entity);
    const uint32_t count = config.timedEvents.GetCount();
    if (layer == nullptr || count == 0) return;
    // The layer's 31-bit tick count, sign-extended.
    const int64_t t0 = int64_t(int32_t(layer->time << 1) >> 1);
    const int64_t t1 = t0 + ticks;
    const eAnimation* animation = eAnimation::Cast(layer->animation.Get());
    // Looping and length come from the animation on the layer, not from the configuration's
    // handle. If it does not resolve, the layer counts as not looping and only the plain window
    // applies.
    const bool loops = animation != nullptr && animation->loops != 0;
    const int64_t length = animation != nullptr ? animation->length : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const gcAnimationEvent* timed = gcAnimationEvent::Cast(config.timedEvents.GetElement(i));
        if (timed == nullptr) continue;
        const int64_t tick = timed->tick;
        // The window includes t0 and excludes t1, so an event on the border of two adjoining steps
        // fires in the second one alone.
        const bool inWindow = t0 <= tick && tick < t1;
        // Covers the part of a step that runs past the end of a loop. With length 1000, t0 980 and
        // 50 ticks, t1 is 1030: tick 990 is in the window, tick 10 is below 30 and fires through
        // the wrap, and tick 40 waits. Both tests feed one condition, so an event runs at most
        // once per call.
        const bool inWrap = loops && t1 >= length && tick < t1 - length;
        if (inWindow || inWrap) RunWithEntity(timed->event, entity);
    }
}
