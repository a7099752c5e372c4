/*
 * Two script actions that start an animation, one on an entity's current controller and one on a
 * partial body controller, and return a time in seconds. Each resolves the entity, then the
 * controller, then an animation config, which comes either from the controller's template by
 * enumeration entry or, when custom is nonzero, from a custom animation reference. The value shows
 * how far it got: 0.0 without an entity, one tick's worth of seconds when a later step finds
 * nothing to play, and otherwise the ticks reported by PlayAnimationConfig, converted.
 */
#include "game/entity/gcDoEntityPlayAnimation.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eAnimation.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/script/gcTicks.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcDoEntityPlayAnimation, gcAction, TypeId::gcDoEntityPlayAnimation);
BRZ_IMPLEMENT_CLASS(gcDoEntityPlayPartialBodyAnimation, gcAction, TypeId::gcDoEntityPlayPartialBodyAnimation);

namespace {
constexpr int32_t kTicksPerSecond = 600;
}  // namespace

// Shared by both Evaluate methods for a nonzero custom. It gives null when the reference does not
// lead to a gcEntityCustomAnimation, and the callers treat that like an entry with no config.
gcEntityAnimationConfig* CustomAnimationConfig(gcDesiredCustomAnimation& reference) {
    const gcEntityCustomAnimation* found = gcEntityCustomAnimation::Cast(reference.FindTarget(1));
    return found != nullptr ? found->GetConfig() : nullptr;
}

// ---- Full body ----

void gcDoEntityPlayAnimation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    animation.Write(stream);
    // Both the enumeration entry and the custom reference are stored whatever custom says, so the
    // layout does not depend on it and the unused choice survives saving.
    chunk.WriteInt32(custom);
    customAnimation.Write(stream);
    offset.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoEntityPlayAnimation::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    // Each read is placed before ok so that one failed part does not keep the following ones from
    // being read.
    ok = animation.Read(stream, pool) && ok;
    custom = chunk.ReadInt32();
    ok = customAnimation.Read(stream, pool) && ok;
    ok = offset.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoEntityPlayAnimation::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    animation.VisitReferences(mask, this, callback, context, context2);
    customAnimation.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(offset.Get(), mask, this, callback, context, context2);
}

void gcDoEntityPlayAnimation::CopyFrom(const cBase* other) {
    const gcDoEntityPlayAnimation* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    custom = source->custom;
    animation.CopyFrom(&source->animation);
    customAnimation.CopyFrom(&source->customAnimation);
    offset.Assign(source->offset);
}

// Turns a fraction of the animation's length into a start position in ticks. For a two second
// animation, 0.25 gives 0.5 seconds and so 300 ticks, while 1.5 is cut to 1.0 and gives 1200.
int32_t gcDoEntityPlayAnimation::OffsetTicks(float value, const gcEntityAnimationConfig& config) {
    // A negative value yields -600 instead of being raised to 0. The negated test sends NaN the
    // same way; it would otherwise pass through std::min unchanged and reach the integer
    // conversion.
    if (!(value >= 0.0f)) return -kTicksPerSecond;
    const eAnimation* resource = config.GetAnimation();
    // A config without an animation counts as length 0, so any valid fraction then gives tick 0.
    const float seconds = float(resource != nullptr ? resource->length : 0) * kSecondsPerTick;
    const float part = std::min(value, 1.0f) * seconds;
    return FloatToInt32(float(kTicksPerSecond) * part);
}

float gcDoEntityPlayAnimation::Evaluate() {
    const gcEntity* e = gcEntity::Cast(entity.GetLocalEntity(1));
    if (e == nullptr) return 0.0f;
    gcEntityController* controller = e->GetCurrentController();
    // From here on failures return a small nonzero time, which lets a caller tell them from the
    // missing entity's 0.0.
    if (controller == nullptr) return kSecondsPerTick;
    gcEntityAnimationConfig* config = nullptr;
    if (custom == 0) {
        const gcEnumerationEntryRef entry = animation.GetEntry();
        if (!entry.IsValid(0)) return kSecondsPerTick;
        const gcEntityControllerTemplate* source = controller->controllerTemplate;
        // The entry is looked up in the template of whichever controller is current, so the same
        // entry can lead to different configs as the controller changes.
        config = source != nullptr ? source->FindAnimationConfig(entry) : nullptr;
    } else {
        config = CustomAnimationConfig(customAnimation);
    }
    if (config == nullptr || config->GetAnimation() == nullptr) return kSecondsPerTick;
    // The offset needs the config for the animation's length, so it is evaluated only after the
    // config is known to have one. An unset offset starts at tick 0.
    const int32_t start = offset.IsSet() ? OffsetTicks(offset.Evaluate(), *config) : 0;
    return TicksToSeconds(controller->PlayAnimationConfig(config, start, true));
}

void gcDoEntityPlayAnimation::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    if (custom == 0) {
        text += ".PlayAnimation( ";
        animation.AppendText(text, false);
    } else {
        text += ".PlayCustomAnimation( ";
        customAnimation.AppendDisplayName(text);
    }
    // An offset adds a second argument, giving the shape ".PlayAnimation( X, offset[Y] )"; without
    // an expression the call closes after X.
    if (const gcExpression* start = offset.Get()) {
        text += ", offset[";
        start->AppendText(text);
        text += "]";
    }
    text += " )";
}

// ---- Partial body ----

void gcDoEntityPlayPartialBodyAnimation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    // The controller entry sits between the entity and the animation, and Read must take it from
    // the same place.
    controller.Write(stream);
    animation.Write(stream);
    chunk.WriteInt32(custom);
    customAnimation.Write(stream);
    chunk.End();
}

bool gcDoEntityPlayPartialBodyAnimation::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = controller.Read(stream, pool) && ok;
    ok = animation.Read(stream, pool) && ok;
    custom = chunk.ReadInt32();
    ok = customAnimation.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoEntityPlayPartialBodyAnimation::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                         void* context, void* context2) {
    // The base call keeps the given parent, while the four references name this node as theirs.
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    controller.VisitReferences(mask, this, callback, context, context2);
    animation.VisitReferences(mask, this, callback, context, context2);
    customAnimation.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntityPlayPartialBodyAnimation::CopyFrom(const cBase* other) {
    const gcDoEntityPlayPartialBodyAnimation* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    controller.CopyFrom(&source->controller);
    custom = source->custom;
    animation.CopyFrom(&source->animation);
    customAnimation.CopyFrom(&source->customAnimation);
}

float gcDoEntityPlayPartialBodyAnimation::Evaluate() {
    const gcEntity* e = gcEntity::Cast(entity.GetEntity(1));
    if (e == nullptr) return 0.0f;
    // The search is given both the enumeration entry and the wanted type, and the cast then yields
    // the typed pointer. With no match, body is null and nothing is played.
    auto* body = gcPartialBodyController::Cast(
        e->FindPartialController(controller.GetEntry(), nullptr, gcPartialBodyController::GetStaticType()));
    if (body == nullptr) return kSecondsPerTick;
    gcEntityAnimationConfig* config = nullptr;
    if (custom == 0) {
        const gcEnumerationEntryRef entry = animation.GetEntry();
        if (!entry.IsValid(0)) return kSecondsPerTick;
        // FindAnimationConfig is called on the partial body template type, so the controller's
        // template must be cast first; one of another type leaves config null and ends in the one
        // tick return below.
        const auto* source = gcPartialBodyControllerTemplate::Cast(body->controllerTemplate);
        config = source != nullptr ? source->FindAnimationConfig(entry) : nullptr;
    } else {
        config = CustomAnimationConfig(customAnimation);
    }
    if (config == nullptr) return kSecondsPerTick;
    // This action has no offset setting, so unlike the full body call no start tick is passed.
    return TicksToSeconds(body->PlayAnimationConfig(config, true));
}

void gcDoEntityPlayPartialBodyAnimation::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    // The custom choice changes the printed name as well as the last argument; the controller
    // stands first in both forms.
    text += custom == 0 ? ".PlayPartialBodyAnimation( " : ".PlayPartialBodyCustomAnimation( ";
    controller.AppendText(text, false);
    text += ", ";
    if (custom == 0) {
        animation.AppendText(text, false);
    } else {
        customAnimation.AppendDisplayName(text);
    }
    text += " )";
}
