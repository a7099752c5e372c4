/*
 * Evaluates a target and a value, combines them by the chosen operation and stores the outcome in
 * the target. Event numbers take a short path that writes straight into their slot; other targets
 * are evaluated, checked for being assignable and written through Assign. Both paths keep the same
 * order: the target's current value first, then the value operand, then the store.
 */
#include "game/script/gcDoSetValue.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"

BRZ_IMPLEMENT_CLASS(gcDoSetValue, gcAction, TypeId::gcDoSetValue);

void gcDoSetValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(operation);
    target.Write(chunk);
    value.Write(chunk);
    chunk.End();
}

bool gcDoSetValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    operation = chunk.ReadInt32();
    bool ok = target.Read(chunk, gcLValue::GetStaticType());
    // The value is read even after the target failed, as it stands left of &&.
    ok = value.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoSetValue::CopyFrom(const cBase* other) {
    if (const gcDoSetValue* source = Cast(other)) {
        CopyActionFlags(*source);
        operation = source->operation;
        target.Assign(source->target);
        value.Assign(source->value);
    }
}

namespace {

// What operation gives the target from its current value and the value v;
// false when it assigns nothing (a division by zero, an unknown operation).
bool Combine(int32_t operation, float current, float v, float& result) {
    // The result is left unset when false is returned, so a caller may use it only after true.
    switch (operation) {
        case gcDoSetValue::kAssign: result = v; return true;
        case gcDoSetValue::kAdd: result = current + v; return true;
        case gcDoSetValue::kSubtract: result = current - v; return true;
        case gcDoSetValue::kMultiply: result = current * v; return true;
        case gcDoSetValue::kDivide:
            // Negative zero equals zero here and is refused as well, while a NaN divisor passes
            // and gives a NaN result.
            if (v == 0.0f) {
                return false;
            }
            result = current / v;
            return true;
        default: return false;
    }
}

}  // namespace

float gcDoSetValue::Evaluate() {
    // The target is read before the value, which may change it.
    gcExpression* assigned = target.Get();
    // The cast below rests on the kind alone, so no class but gcValEventVar may report kEventVar.
    // Without a slot, control falls through to the general path.
    if (assigned != nullptr && assigned->GetEvaluationKind() == gcEvaluationKind::kEventVar) {
        // A number of the running block: found once, read and written in place.
        if (float* slot = static_cast<gcValEventVar*>(assigned)->Slot()) {
            // With a slot holding 5, kAdd and a value of 3, the slot becomes 8 and the statement
            // answers 3.
            const float current = operation != kAssign ? *slot : 0.0f;
            const float v = EvaluateOperand(value);
            float result;
            if (Combine(operation, current, v, result)) {
                *slot = result;
            }
            return v;
        }
    }
    // A plain assignment does not evaluate its target, so whatever evaluating it would set off
    // does not happen.
    const float current = operation != kAssign ? EvaluateOperand(target) : 0.0f;
    const float v = EvaluateOperand(value);
    // The target is looked up again after both evaluations, so the store goes to the operand's
    // child as it stands now.
    gcLValue* lvalue = Assignable();
    float result;
    // The null test comes first, but the value has been evaluated by then, so its side effects
    // happen even when nothing can be assigned.
    if (lvalue != nullptr && Combine(operation, current, v, result)) {
        lvalue->Assign(result);
    }
    return v;
}

gcLValue* gcDoSetValue::Assignable() {
    gcExpression* current = target.Get();
    if (current == nullptr) {
        return nullptr;
    }
    // The kind check guards the cast: a child of another kind gives null, and Evaluate then stores
    // nothing.
    return assignableCheck.IsKindOf(*current, &gcLValue::GetStaticType) ? static_cast<gcLValue*>(current) : nullptr;
}

void gcDoSetValue::SetChild(uint32_t index, gcExpression* child) {
    switch (index) {
        case 0: target.SetChild(child); break;
        case 1: value.SetChild(child); break;
        default: break;
    }
}

gcExpression* gcDoSetValue::GetChild(uint32_t index) const {
    switch (index) {
        case 0: return target.Get();
        case 1: return value.Get();
        default: return nullptr;
    }
}

uint32_t gcDoSetValue::GetTextFlags() const {
    return 0;
}

void gcDoSetValue::ToScriptText(std::string& text) const {
    text += "???";
}
