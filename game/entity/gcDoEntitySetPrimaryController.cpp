/*
 * Implements three entity statements: one switches the primary controller or goes back to the
 * previous one, one reshapes the biped controller at an offset, and one sets the collision mask of
 * the active physics controller. Each stores its settings in a chunk whose field order Write and
 * Read must share. At run time Evaluate looks up the entity, or the controller it needs, and
 * answers 0.0 without changing anything when that is missing. ToScriptText follows the same
 * choices as Evaluate, so a setting that is ignored when running is left out of the text.
 */
#include "game/entity/gcDoEntitySetPrimaryController.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBipedController.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntityStatementTargets.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcEvaluateNode.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoEntitySetPrimaryController, gcAction, TypeId::gcDoEntitySetPrimaryController);
BRZ_IMPLEMENT_CLASS(gcDoEntityBipedSetShape, gcAction, TypeId::gcDoEntityBipedSetShape);
BRZ_IMPLEMENT_CLASS(gcDoEntitySetCollisionMask, gcAction, TypeId::gcDoEntitySetCollisionMask);

namespace {
// Reduces a stored byte to 0 or 1, so that any non-zero value counts as set and is written back as
// 1.
uint8_t ReadFlag(cChunkReader& chunk) {
    return chunk.ReadUInt8() != 0 ? 1 : 0;
}
}  // namespace

// ---- SetPrimaryController ----

void gcDoEntitySetPrimaryController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    index.WriteInChunk(chunk);
    chunk.WriteUInt8(previous);
    chunk.WriteUInt8(force);
    chunk.End();
}

bool gcDoEntitySetPrimaryController::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = index.ReadInChunk(chunk) && ok;
    // The two flags are neighbouring bytes of the same type, so swapping these lines would
    // exchange their meaning without any read failing. Write puts previous first.
    previous = ReadFlag(chunk);
    force = ReadFlag(chunk);
    return chunk.End() && ok;
}

void gcDoEntitySetPrimaryController::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                                     void* context, void* context2) {
    // The base class is visited with the caller's owner; the entity and index are visited with
    // this statement as their parent.
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDoEntitySetPrimaryController::CopyFrom(const cBase* other) {
    const gcDoEntitySetPrimaryController* source = Cast(other);
    // Nothing is assigned when the source is of another class or is this very object.
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    index.Assign(source->index);
    force = source->force;
    previous = source->previous;
}

float gcDoEntitySetPrimaryController::Evaluate() {
    gcEntity* target = LocalEntityOf(entity);
    if (target == nullptr) return 0.0f;
    // Going back ignores the index operand, which is not even evaluated.
    if (previous != 0) {
        const int8_t back = target->previousController;
        // -1 means that no earlier controller is remembered; the statement then still answers 1.0,
        // as it does after a switch.
        if (back == -1) return 1.0f;
        target->SetWantedController(back, force != 0);
        // The remembered controller is used up. Clearing it after the switch leaves -1 whatever
        // the call did to the field, so running the statement again at once changes nothing.
        target->previousController = -1;
        return 1.0f;
    }
    // Tested before the index narrows to the entity's byte, so that 300
    // never becomes controller 44.
    const int32_t wanted = FloatToInt32(EvaluateOperand(index));
    // -1 is accepted as well as real indexes: with three controllers, -1 to 2 are passed on, while
    // -2 and 3 are ignored and still answer 1.0. The count is cast to signed because in an
    // unsigned comparison -1 would turn into a huge number and be refused.
    if (wanted >= -1 && wanted < int32_t(target->controllers.GetCount()))
        target->SetWantedController(wanted, force != 0);
    return 1.0f;
}

void gcDoEntitySetPrimaryController::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += force != 0 ? ".Force" : ".Set";
    // The form without an index, for example "E.ForcePreviousController( )", ends here because
    // Evaluate does not use the index either.
    if (previous != 0) {
        text += "PreviousController( )";
        return;
    }
    text += "PrimaryController( ";
    gcExpression::AppendOptionalText(index, text);
    text += " )";
}

// ---- BipedSetShape ----

void gcDoEntityBipedSetShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    // The offset goes out as three plain floats ahead of the shape, and Read relies on that
    // position.
    for (float value : offset) chunk.WriteFloat(value);
    shape.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoEntityBipedSetShape::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool))
        return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    const uint32_t version = chunk.version;
    // Version 2 data holds no offset, so nothing may be consumed for it and the offset becomes
    // zero. Reading floats there would eat into the shape that follows.
    for (float& value : offset) value = version != 2 ? chunk.ReadFloat() : 0.0f;
    if (version == kVersion) {
        ok = shape.ReadInChunk(chunk) && ok;
    } else {
        // Older versions store the shape as a plain integer rather than an operand. It is wrapped
        // in a number node below so that Evaluate has one form to deal with: a stored 3 becomes
        // 3.0 and is converted back to 3 when run.
        const int32_t stored = chunk.ReadInt32();
        // Version 1 has one more byte after the shape; it is read to move past it and its value is
        // dropped.
        if (version == 1) chunk.ReadUInt8();
        cType* type = gcValNumber::GetStaticType();
        // The node is made by the class's registered factory, using the pool that owns this
        // statement and with the statement as its owner. Without a factory, or if creation fails,
        // number stays null and the read reports failure.
        auto* number = type->factory != nullptr
                           ? gcValNumber::Cast(type->factory(cMemPool::FindOwner(this), this))
                           : nullptr;
        if (number != nullptr) number->value = float(stored);
        // The old operand is cleared before the new child is set, so a statement that is read a
        // second time does not keep its former shape.
        shape.Clear();
        shape.SetChild(number);
        ok = number != nullptr && ok;
    }
    return chunk.End() && ok;
}

void gcDoEntityBipedSetShape::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                              void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(shape.Get(), mask, this, callback, context, context2);
}

void gcDoEntityBipedSetShape::CopyFrom(const cBase* other) {
    const gcDoEntityBipedSetShape* source = Cast(other);
    // Another class or the statement itself as the source leaves the shape and offset as they are.
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    shape.Assign(source->shape);
    for (int i = 0; i < 3; ++i) offset[i] = source->offset[i];
}

float gcDoEntityBipedSetShape::Evaluate() {
    gcEntity* target = LocalEntityOf(entity);
    // Checked before the shape is evaluated, so an entity without a biped controller does not run
    // the operand's expression at all.
    if (target == nullptr || target->GetBipedController() == nullptr) return 0.0f;
    const float value = EvaluateOperand(shape);
    // The shape is applied to the engine controller active in the model, not to the game
    // controller tested above. It is looked up after the operand has run, and it may be of another
    // class, in which case the cast gives null and the answer is 0.0.
    eBipedController* biped = eBipedController::Cast(target->model.GetActiveController());
    if (biped == nullptr) return 0.0f;
    const cVector3 at{offset[0], offset[1], offset[2], 0.0f};
    // The answer tells whether the controller took the shape, 1.0 or 0.0, unlike the primary
    // controller statement, which answers 1.0 even for an index it ignores.
    return biped->SetShape(FloatToInt32(value), at) ? 1.0f : 0.0f;
}

void gcDoEntityBipedSetShape::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += ".BipedController.SetShape( ";
    gcExpression::AppendOptionalText(shape, text);
    char buffer[128];
    // The offset is shown with one decimal, so 1.26 reads as 1.3. The size argument keeps very
    // large values inside the buffer by cutting the text short.
    std::snprintf(buffer, sizeof buffer, ", offset{ %.1f, %.1f, %.1f } )", double(offset[0]),
                  double(offset[1]), double(offset[2]));
    text += buffer;
}

// ---- SetCollisionMask ----

void gcDoEntitySetCollisionMask::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    // Unlike in the two statements above, the plain values come before the entity references.
    // fromEntity takes a full 32 bits and is kept as stored, with any non-zero value counting as
    // set.
    chunk.WriteUInt32(mask);
    chunk.WriteUInt32(fromEntity);
    entity.Write(stream);
    source.Write(stream);
    chunk.End();
}

bool gcDoEntitySetCollisionMask::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    mask = chunk.ReadUInt32();
    fromEntity = chunk.ReadUInt32();
    bool ok = entity.Read(stream, pool);
    ok = source.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoEntitySetCollisionMask::VisitReferences(uint32_t visitMask, cBase* owner, cVisitCallback callback,
                                                 void* context, void* context2) {
    // The parameter is called visitMask because mask is the statement's own collision mask; mixing
    // them up would still compile.
    gcAction::VisitReferences(visitMask, owner, callback, context, context2);
    entity.VisitReferences(visitMask, this, callback, context, context2);
    source.VisitReferences(visitMask, this, callback, context, context2);
}

void gcDoEntitySetCollisionMask::CopyFrom(const cBase* other) {
    const gcDoEntitySetCollisionMask* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    mask = from->mask;
    fromEntity = from->fromEntity;
    entity.CopyFrom(&from->entity);
    source.CopyFrom(&from->source);
}

float gcDoEntitySetCollisionMask::Evaluate() {
    uint32_t wanted = mask;
    if (fromEntity != 0) {
        // The mask is fetched from the source before the target is looked up. If the source has no
        // active physics controller, the statement stops here and the target keeps its mask; the
        // stored mask is not used as a substitute.
        const ePhysicsController* from = ActivePhysicsOf(EntityOf(source));
        if (from == nullptr) return 0.0f;
        wanted = from->GetCollisionMask();
    }
    ePhysicsController* to = ActivePhysicsOf(EntityOf(entity));
    if (to == nullptr) return 0.0f;
    to->SetCollisionMask(wanted);
    return 1.0f;
}

void gcDoEntitySetCollisionMask::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += ".SetCollisionMask( ";
    // Shows what Evaluate would use: the source entity when the mask is copied, otherwise the
    // stored bits.
    if (fromEntity != 0) {
        source.AppendTargetText(text);
    } else if (mask == 0) {
        text += "<none>";
    } else {
        bool first = true;
        // Bits are numbered from 1 in the text, so a mask of 5, with bits 0 and 2 set, prints as
        // "1, 3". The unsigned 1u keeps the shift to bit 31 well defined.
        for (int bit = 0; bit < 32; ++bit) {
            if ((mask & (1u << bit)) == 0) continue;
            if (!first) text += ", ";
            text += std::to_string(bit + 1);
            first = false;
        }
    }
    text += " )";
}
