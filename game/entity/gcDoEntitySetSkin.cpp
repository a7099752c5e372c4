/*
 * Two script actions that change a model's look: one scales it, the other sets its skin, variant
 * and part set with a blend time. Both find their target through LocalEntityOf when evaluated, and
 * return 0.0 with nothing changed when there is none. Write and Read must go through the members
 * in the same order, as the calls pass no field names to tell values apart. VisitReferences and
 * CopyFrom walk the members again, so a new operand or reference has to be added to all four
 * methods.
 */
#include "game/entity/gcDoEntitySetSkin.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntityStatementTargets.h"
#include "game/script/gcTicks.h"
#include "game/script/gcEvaluateNode.h"

BRZ_IMPLEMENT_CLASS(gcDoEntitySetScale, gcAction, TypeId::gcDoEntitySetScale);
BRZ_IMPLEMENT_CLASS(gcDoEntitySetSkin, gcAction, TypeId::gcDoEntitySetSkin);

namespace {

// The operand truncated when set, else the model's current value.
int32_t OrCurrent(const gcOperand& operand, int32_t current) {
    // Handing the model's present value back to it leaves that part as it was. With a current
    // variant of 3, an empty operand gives 3 and an operand worth 1 gives 1.
    return operand.IsSet() ? FloatToInt32(EvaluateOperand(operand)) : current;
}

// Puts into words the choice OrCurrent makes: "<unchanged>" stands where Evaluate would fall back
// on the model's present value.
void AppendOrUnchanged(const gcOperand& operand, std::string& text) {
    if (operand.IsSet()) {
        operand.Get()->AppendText(text);
    } else {
        text += "<unchanged>";
    }
}

}  // namespace

// ---- SetScale ----

void gcDoEntitySetScale::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    scale.WriteInChunk(chunk);
    chunk.WriteInt32(axes);
    chunk.End();
}

bool gcDoEntitySetScale::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // Open is tested first, so the base class reads nothing when the chunk could not be opened.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    // The read stands left of && so that it runs even after entity failed. Turned round, a failure
    // would skip it and axes would be read from the wrong place.
    ok = scale.ReadInChunk(chunk) && ok;
    axes = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcDoEntitySetScale::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                         void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    // Members are given this node as their parent, while the base call above passes on the owner
    // it received.
    entity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(scale.Get(), mask, this, callback, context, context2);
}

void gcDoEntitySetScale::CopyFrom(const cBase* other) {
    const gcDoEntitySetScale* source = Cast(other);
    // A null cast result or a copy onto itself returns before any member is touched.
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    scale.Assign(source->scale);
    axes = source->axes;
}

float gcDoEntitySetScale::Evaluate() {
    gcEntity* target = LocalEntityOf(entity);
    if (target == nullptr) return 0.0f;
    // An empty scale, like one below the least or NaN, takes the least (SetScale raises it).
    target->model.SetScale(scale.IsSet() ? EvaluateOperand(scale) : 0.0f, ScaleAxisBits(axes));
    return 1.0f;
}

void gcDoEntitySetScale::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += ".SetScale???";
    text += "( ";
    gcExpression::AppendOptionalText(scale, text);
    text += " )";
}

// ---- SetSkin ----

void gcDoEntitySetSkin::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    // The stored order is not the declaration order: variant and part set follow skinIndex
    // directly, and skinSource comes after the skin. Read repeats this sequence, so neither side
    // can be reordered alone.
    for (const gcOperand* operand : {&skinIndex, &variant, &partSet}) operand->WriteInChunk(chunk);
    sourceEntity.Write(stream);
    skin.Write(stream);
    chunk.WriteInt32(skinSource);
    blendTime.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoEntitySetSkin::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool))
        return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    for (gcOperand* operand : {&skinIndex, &variant, &partSet}) ok = operand->ReadInChunk(chunk) && ok;
    ok = sourceEntity.Read(stream, pool) && ok;
    // The only read here that takes account of the version; the other fields are read alike from
    // version 6 and version 7 chunks.
    ok = gcDesiredObject::ReadCompatible(skin, chunk, kVersion) && ok;
    skinSource = chunk.ReadInt32();
    ok = blendTime.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoEntitySetSkin::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                        void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(skinIndex.Get(), mask, this, callback, context, context2);
    VisitOperand(variant.Get(), mask, this, callback, context, context2);
    VisitOperand(partSet.Get(), mask, this, callback, context, context2);
    sourceEntity.VisitReferences(mask, this, callback, context, context2);
    skin.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(blendTime.Get(), mask, this, callback, context, context2);
}

void gcDoEntitySetSkin::CopyFrom(const cBase* other) {
    const gcDoEntitySetSkin* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    skinSource = source->skinSource;
    skinIndex.Assign(source->skinIndex);
    sourceEntity.CopyFrom(&source->sourceEntity);
    skin.CopyFrom(&source->skin);
    variant.Assign(source->variant);
    partSet.Assign(source->partSet);
    blendTime.Assign(source->blendTime);
}

float gcDoEntitySetSkin::Evaluate() {
    gcEntity* target = LocalEntityOf(entity);
    if (target == nullptr) return 0.0f;
    eDynamicModel& model = target->model;
    // All operands are evaluated before the switch, so they run even if the source entity then
    // turns out to be missing.
    const int32_t index = OrCurrent(skinIndex, model.GetSkinIndex());
    const int32_t variantIndex = OrCurrent(variant, model.GetSkinVariantIndex());
    const int32_t partSetIndex = OrCurrent(partSet, model.GetPartSetIndex());
    const int32_t ticks = SecondsToTicks(EvaluateOperand(blendTime));
    switch (skinSource) {
        case kByIndex:
            // A negative index, whether from the operand or reported by the model, selects no
            // skin. The model's present skin handle is passed back instead, so variant, part set
            // and blend time still apply.
            if (index >= 0) {
                model.SetSkinByIndex(index, variantIndex, partSetIndex, ticks);
            } else {
                model.SetSkin(model.skin, variantIndex, partSetIndex, ticks);
            }
            break;
        case kFromEntity: {
            gcEntity* from = LocalEntityOf(sourceEntity);
            // Leaves before SetSkin, so without a source entity the variant and part set stay
            // unchanged too.
            if (from == nullptr) return 0.0f;
            model.SetSkin(from->model.skin, variantIndex, partSetIndex, ticks);
            break;
        }
        case kNamed: {
            const cObject* named = cObject::Cast(skin.FindTarget(1));
            // A skin that is not found becomes an empty handle and is still passed to SetSkin;
            // unlike a missing source entity, this returns 1.0.
            model.SetSkin(named != nullptr ? named->GetHandle() : cObjectHandle{}, variantIndex, partSetIndex,
                          ticks);
            break;
        }
        // A source outside the three kinds changes nothing, and the result is still 1.0.
        default:
            break;
    }
    return 1.0f;
}

void gcDoEntitySetSkin::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += ".SetSkin( ";
    // The first argument depends on the source, the other two do not. By index with every operand
    // empty, the call reads "SetSkin( <unchanged>, <unchanged>, <unchanged> )".
    if (skinSource == kByIndex) {
        AppendOrUnchanged(skinIndex, text);
    } else if (skinSource == kFromEntity) {
        sourceEntity.AppendTargetText(text);
    } else if (skinSource == kNamed) {
        skin.AppendTargetText(text);
    }
    text += ", ";
    AppendOrUnchanged(variant, text);
    text += ", ";
    AppendOrUnchanged(partSet, text);
    if (blendTime.IsSet()) {
        text += ", over ";
        blendTime.Get()->AppendText(text);
        text += " seconds";
    }
    text += " )";
}
