/*
 * Answers one question about a single entity as a float, for use in scripts: does it exist, is it
 * switched on, is it attacking, how fast does it move. Each Evaluate resolves the entity through
 * TargetEntity, returns its failure result when that is null, and otherwise reads the entity's
 * flags, controllers, model or velocity without changing the value's own fields. Write and Read
 * mirror each other inside one versioned chunk, base value first, then target, then the class's
 * own fields, so a change to one side needs the same change on the other. ToScriptText renders the
 * value as a member of its target.
 */
#include "game/entity/gcEntityStateValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eScene.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcPartialBodyController.h"

// These name gcValue rather than gcEntityValue, the direct C++ base. The serialisers below do the
// same: they call gcValue directly and then handle target themselves, so target is stored once, by
// the class that owns the chunk.
BRZ_IMPLEMENT_CLASS(gcValEntityIsValid, gcValue, TypeId::gcValEntityIsValid);
BRZ_IMPLEMENT_CLASS(gcValEntityIsActive, gcValue, TypeId::gcValEntityIsActive);
BRZ_IMPLEMENT_CLASS(gcValEntityIsLocallyControlled, gcValue, TypeId::gcValEntityIsLocallyControlled);
BRZ_IMPLEMENT_CLASS(gcValEntityIsAttacking, gcValue, TypeId::gcValEntityIsAttacking);
BRZ_IMPLEMENT_CLASS(gcValEntityIsInFluid, gcValue, TypeId::gcValEntityIsInFluid);
BRZ_IMPLEMENT_CLASS(gcValEntityHasAnimation, gcValue, TypeId::gcValEntityHasAnimation);
BRZ_IMPLEMENT_CLASS(gcValHasPartialController, gcValue, TypeId::gcValHasPartialController);
BRZ_IMPLEMENT_CLASS(gcValEntityPrimaryController, gcValue, TypeId::gcValEntityPrimaryController);
BRZ_IMPLEMENT_CLASS(gcValEntityVelocity, gcValue, TypeId::gcValEntityVelocity);

namespace {

// The attack state is opaque here and can only be asked through the function in the seam table. A
// null state or an unset function both count as not attacking, so callers pass a controller's
// attackState without checking it.
bool HasCurrentAttack(const void* state) {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    return state != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(state);
}

// Goes by the stored length, so an empty name adds nothing.
void AppendName(std::string& text, const cNameKey& name) { text.append(name.text, name.length); }

}  // namespace

// ---- gcValEntityIsValid ----

void gcValEntityIsValid::Write(cObjectStream& stream) const {
    // The chunk encloses the base value and the nested references, so Begin must come before them
    // and End after them. The other Write methods follow the same pattern.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    entityTemplate.Write(stream);
    chunk.WriteBool(matchTemplate);
    chunk.End();
}

// Failing to open the chunk or to read the base value abandons the chunk at once, leaving the
// fields below untouched. Later failures are only remembered in ok, so the rest of the layout is
// still consumed and the chunk is closed properly.
bool gcValEntityIsValid::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    // The Read stands left of && so that it runs even when target failed. The other way round, the
    // short circuit would skip the template and matchTemplate would be read from the wrong
    // position.
    ok = entityTemplate.Read(stream, pool) && ok;
    matchTemplate = chunk.ReadBool();
    // End comes first for the same reason: the chunk has to be closed even when ok is already
    // false.
    return chunk.End() && ok;
}

// The base is visited with the caller's parent, but the members with this value as parent, because
// they belong to it. A new reference member must be added here as well as to Write, Read and
// CopyFrom.
void gcValEntityIsValid::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    entityTemplate.VisitReferences(mask, this, callback, context, context2);
}

// A source that Cast does not accept, or this object itself, leaves everything unchanged.
void gcValEntityIsValid::CopyFrom(const cBase* other) {
    const gcValEntityIsValid* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    entityTemplate.CopyFrom(&from->entityTemplate);
    matchTemplate = from->matchTemplate;
}

float gcValEntityIsValid::Evaluate() {
    gcEntity* entity = TargetEntity(0);
    if (entity == nullptr) return 0.0f;
    if (!matchTemplate) return 1.0f;
    // Compares which template it is, not what it contains: two separate templates with equal data
    // give 0.0.
    return entityTemplate.GetTemplate(0) == entity->entityTemplate.Get() ? 1.0f : 0.0f;
}

// Gives "X.IsValidEntity( T )" when matching a template and "X.IsValidEntity( )" when not. The
// trailing space belongs to the template, which keeps the second form at one space.
void gcValEntityIsValid::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".IsValidEntity( ";
    if (matchTemplate) {
        entityTemplate.AppendTargetText(text);
        text += ' ';
    }
    text += ')';
}

// ---- gcValEntityIsActive, gcValEntityIsLocallyControlled ----

namespace {

// Shared by the values that store nothing beyond their target; each keeps its own kVersion. The
// gcValue:: qualification matters: a plain value.Write would dispatch to the override, which calls
// this function again without end.
template <class Value>
void WriteTargetOnly(const Value& value, cObjectStream& stream) {
    cChunkWriter chunk;
    chunk.Begin(stream, Value::kVersion);
    value.gcValue::Write(stream);
    value.target.Write(stream);
    chunk.End();
}

// Counterpart of WriteTargetOnly, with the same qualified base call. The target's result is taken
// before End so that the chunk is closed whether or not the target was read. A class that gains a
// field of its own can no longer use this pair.
template <class Value>
bool ReadTargetOnly(Value& value, cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, Value::kVersion) || !value.gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = value.target.Read(stream, pool);
    return chunk.End() && ok;
}

}  // namespace

void gcValEntityIsActive::Write(cObjectStream& stream) const { WriteTargetOnly(*this, stream); }
bool gcValEntityIsActive::Read(cObjectStream& stream, cMemPool* pool) { return ReadTargetOnly(*this, stream, pool); }

void gcValEntityIsActive::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityIsActive::CopyFrom(const cBase* other) {
    const gcValEntityIsActive* from = Cast(other);
    if (from != nullptr && from != this) target.CopyFrom(&from->target);
}

float gcValEntityIsActive::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    // A missing entity and a clear Wanted bit both give 0.0, so a script that must tell them apart
    // has to ask IsValidEntity as well.
    return entity != nullptr && (entity->entityFlags & entityflags::Wanted) != 0 ? 1.0f : 0.0f;
}

void gcValEntityIsActive::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".IsActive( )";
}

void gcValEntityIsLocallyControlled::Write(cObjectStream& stream) const { WriteTargetOnly(*this, stream); }
bool gcValEntityIsLocallyControlled::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadTargetOnly(*this, stream, pool);
}

void gcValEntityIsLocallyControlled::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                     void* context, void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityIsLocallyControlled::CopyFrom(const cBase* other) {
    const gcValEntityIsLocallyControlled* from = Cast(other);
    if (from != nullptr && from != this) target.CopyFrom(&from->target);
}

float gcValEntityIsLocallyControlled::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    return entity != nullptr && entity->IsLocallyControlled() ? 1.0f : 0.0f;
}

void gcValEntityIsLocallyControlled::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".IsLocallyControlled( )";
}

// ---- gcValEntityIsAttacking ----

void gcValEntityIsAttacking::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    controller.Write(stream);
    // The whole word is stored, including bits Evaluate does not test.
    chunk.WriteUInt32(attackFlags);
    chunk.End();
}

bool gcValEntityIsAttacking::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = controller.Read(stream, pool) && ok;
    attackFlags = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcValEntityIsAttacking::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    // Visited whether or not kPartialBody is set, so the reference is reported even while Evaluate
    // ignores it.
    controller.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityIsAttacking::CopyFrom(const cBase* other) {
    const gcValEntityIsAttacking* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    controller.CopyFrom(&from->controller);
    attackFlags = from->attackFlags;
}

float gcValEntityIsAttacking::Evaluate() {
    const gcEntity* entity = TargetEntity(0);
    if (entity == nullptr) return 0.0f;
    // Only this bit chooses the path. The default 1 gives 1 & 2 = 0 and asks the current
    // controller; 3 gives 3 & 2 = 2 and asks the named partial controller. The two are never
    // combined: an attack on the other one does not count.
    if ((attackFlags & kPartialBody) != 0) {
        const gcPartialEntityController* found =
            entity->FindPartialController(controller.GetEntry(), nullptr, gcPartialBodyController::GetStaticType());
        // The lookup returns the general partial controller type, while attackState is read from
        // gcPartialBodyController, hence the cast. A null after it reads as not attacking.
        const gcPartialBodyController* partial = gcPartialBodyController::Cast(found);
        return partial != nullptr && HasCurrentAttack(partial->attackState) ? 1.0f : 0.0f;
    }
    const gcEntityController* current = entity->GetCurrentController();
    return current != nullptr && HasCurrentAttack(current->attackState) ? 1.0f : 0.0f;
}

void gcValEntityIsAttacking::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    // The controller's name is not part of the text, so two values that differ only in it read the
    // same.
    text += (attackFlags & kPartialBody) != 0 ? ".IsPartialBodyAttackActive( )" : ".IsAttackActive( )";
}

// ---- gcValEntityIsInFluid ----

void gcValEntityIsInFluid::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    // The bone is a plain name, written through the chunk like a scalar, whereas references are
    // given the stream. For the same reason VisitReferences passes it over.
    bone.Write(chunk);
    chunk.End();
}

bool gcValEntityIsInFluid::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = target.Read(stream, pool);
    bone.Read(chunk);
    return chunk.End() && ok;
}

void gcValEntityIsInFluid::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityIsInFluid::CopyFrom(const cBase* other) {
    const gcValEntityIsInFluid* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    bone = from->bone;
}

float gcValEntityIsInFluid::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    if (entity == nullptr) return 0.0f;
    eDynamicModel& model = entity->model;
    cVector3 point;
    if (bone.length == 0) {
        point = model.GetWorldMatrix().translation;
    } else {
        // Looked up by name on each evaluation rather than kept as an index, so the answer stays
        // right when the target resolves to an entity with another model.
        const int32_t index = model.FindBone(bone.text, 0);
        if (index < 0) return 0.0f;
        cTransform matrix;
        model.GetBoneMatrix(index, matrix);
        point = matrix.translation;
    }
    (void)model.GetWorldMatrix();  // refreshed before the room is asked
    // The room is the model's even when the point is a bone's, so a bone that reaches beyond that
    // room is still asked about with the model's room. A model that is in no scene gives 0.0.
    return model.scene != nullptr && model.scene->IsPointInFluid(model.room, point) ? 1.0f : 0.0f;
}

void gcValEntityIsInFluid::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".IsInFluid( ";
    AppendName(text, bone);
    text += " )";
}

// ---- gcValEntityHasAnimation ----

void gcValEntityHasAnimation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    animation.Write(stream);
    chunk.End();
}

bool gcValEntityHasAnimation::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = animation.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcValEntityHasAnimation::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    animation.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityHasAnimation::CopyFrom(const cBase* other) {
    const gcValEntityHasAnimation* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    animation.CopyFrom(&from->animation);
}

float gcValEntityHasAnimation::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    // Each step passes null on to the next, so the single test on table covers a missing entity, a
    // missing controller and a controller without a template.
    const gcEntityController* current = entity != nullptr ? entity->GetCurrentController() : nullptr;
    const gcEntityControllerTemplate* table = current != nullptr ? current->controllerTemplate : nullptr;
    if (table == nullptr) return 0.0f;
    const gcEnumerationEntryRef entry = animation.GetEntry();
    // The set is chosen by the enumeration the entry belongs to. The index is not tested here; a
    // miss is expected to show up as a null set.
    const gcEntityAnimationConfigSet* set = table->GetAnimationSet(table->FindAnimationSetIndex(entry.container));
    if (set == nullptr) return 0.0f;
    // Key 0 names the enumeration without an entry, so having the set is already the answer. This
    // has to be settled before an index is asked for.
    if (entry.key == 0) return 1.0f;
    const int32_t index = entry.GetIndex(0);
    // Index 0 is a valid slot, so only a negative index is refused. An existing set is not enough:
    // index 3 with no configuration behind it gives 0.0.
    return index >= 0 && set->GetConfig(index) != nullptr ? 1.0f : 0.0f;
}

void gcValEntityHasAnimation::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".HasAnimation[";
    animation.AppendTextWithIndex(text, true);
    text += ']';
}

// ---- gcValHasPartialController ----

void gcValHasPartialController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    controller.Write(stream);
    chunk.WriteBool(activeOnly);
    chunk.End();
}

bool gcValHasPartialController::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = controller.Read(stream, pool) && ok;
    activeOnly = chunk.ReadBool();
    return chunk.End() && ok;
}

void gcValHasPartialController::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                                void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    controller.VisitReferences(mask, this, callback, context, context2);
}

void gcValHasPartialController::CopyFrom(const cBase* other) {
    const gcValHasPartialController* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    controller.CopyFrom(&from->controller);
    activeOnly = from->activeOnly;
}

float gcValHasPartialController::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    if (entity == nullptr) return 0.0f;
    // No controller type is passed, unlike in gcValEntityIsAttacking, so the search is not limited
    // to partial-body controllers.
    const gcPartialEntityController* found = entity->FindPartialController(controller.GetEntry(), nullptr, nullptr);
    if (found == nullptr) return 0.0f;
    // IsInactive is asked only when activeOnly is set. An inactive controller therefore gives 1.0
    // with activeOnly off and 0.0 with it on.
    return !activeOnly || !found->IsInactive() ? 1.0f : 0.0f;
}

void gcValHasPartialController::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += activeOnly ? ".HasActivePartialController[" : ".HasPartialController[";
    controller.AppendTextWithIndex(text, false);
    text += ']';
}

// ---- gcValEntityPrimaryController ----

void gcValEntityPrimaryController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    chunk.WriteUInt32(mode);
    chunk.End();
}

bool gcValEntityPrimaryController::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = target.Read(stream, pool);
    // Taken as stored, without a range check. A value other than 0 or 1 is kept; Evaluate answers
    // it with -1.0.
    mode = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcValEntityPrimaryController::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                   void* context, void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityPrimaryController::CopyFrom(const cBase* other) {
    const gcValEntityPrimaryController* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    mode = from->mode;
}

// Failure is -1.0 rather than 0.0 because 0 is a usable controller index. A script cannot tell a
// missing entity from an entity without a controller by this value alone.
float gcValEntityPrimaryController::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    if (entity == nullptr) return -1.0f;
    if (mode == kCurrent) return float(entity->currentController);
    if (mode == kPrevious) return float(entity->previousController);
    return -1.0f;
}

void gcValEntityPrimaryController::ToScriptText(std::string& text) const {
    // Indexed by mode, so the order must follow the Mode enum.
    static const char* const kWords[] = {"Current", "Previous"};
    target.AppendTargetText(text);
    text += '.';
    text += WordOf(kWords, mode);
    text += "PrimaryController";
}

// ---- gcValEntityVelocity ----

void gcValEntityVelocity::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    // The enum's number is what gets stored, so reordering Component would change the meaning of
    // data already written. New components belong before kComponentCount, after the existing ones.
    chunk.WriteUInt32(component);
    chunk.End();
}

bool gcValEntityVelocity::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = target.Read(stream, pool);
    component = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcValEntityVelocity::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityVelocity::CopyFrom(const cBase* other) {
    const gcValEntityVelocity* from = Cast(other);
    if (from == nullptr || from == this) return;
    component = from->component;
    target.CopyFrom(&from->target);
}

// Works on a local copy of the velocity, so normalising it or clearing its z below does not affect
// the entity.
float gcValEntityVelocity::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    if (entity == nullptr) return 0.0f;
    cVector3 v;
    entity->GetVelocity(v);
    switch (component) {
        case kX: return v.x;
        case kY: return v.y;
        case kZ: return v.z;
        // Heading and pitch are angles of the direction of movement, so the length is removed
        // first; they say nothing about speed.
        case kHeading: v.Normalise(); return Vec3HeadingDegrees(v);
        case kPitch: v.Normalise(); return Vec3PitchDegrees(v);
        // The dot product with a rotation row gives the signed speed along that axis of the
        // entity, so moving backwards makes kForward negative. With an unrotated entity and
        // velocity (3, 4, 0), sideways is 3, forward 4 and upward 0, while kSpeed is 5.
        case kSideways: return v.Dot(entity->GetTransform().rotation.row0);
        case kForward: return v.Dot(entity->GetTransform().rotation.row1);
        case kUpward: return v.Dot(entity->GetTransform().rotation.row2);
        case kSpeed: return v.Length();
        // The z has to be cleared before the length is taken: (3, 4, 12) gives 5 here and 13 for
        // kSpeed.
        case kHorizontalSpeed: v.z = 0.0f; return v.Length();
        // Reached by kComponentCount and anything above it, which Read lets through unchecked.
        default: return 0.0f;
    }
}

void gcValEntityVelocity::ToScriptText(std::string& text) const {
    // In the order of the Component enum, one word for each value below kComponentCount; component
    // 8, kSpeed, gives "Speed". A new component needs its word at the matching place.
    static const char* const kWords[] = {"VelocityX",       "VelocityY",     "VelocityZ",        "VelocityHeading",
                                         "VelocityPitch",   "SidewaysSpeed", "ForwardSpeed",     "UpwardSpeed",
                                         "Speed",           "HorizontalSpeed"};
    target.AppendTargetText(text);
    text += '.';
    text += WordOf(kWords, component);
}
