#include "game/script/gcDoSetValue.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcValue.h"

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

float gcDoSetValue::Evaluate() {
    // The target is read before the value, which may change it.
    const float current = operation != kAssign ? target.Evaluate() : 0.0f;
    const float v = value.Evaluate();
    gcLValue* lvalue = Assignable();
    if (lvalue == nullptr) {
        return v;
    }
    switch (operation) {
        case kAssign: lvalue->Assign(v); break;
        case kAdd: lvalue->Assign(current + v); break;
        case kSubtract: lvalue->Assign(current - v); break;
        case kMultiply: lvalue->Assign(current * v); break;
        case kDivide:
            if (v != 0.0f) {
                lvalue->Assign(current / v);
            }
            break;
        default: break;
    }
    return v;
}

gcLValue* gcDoSetValue::Assignable() {
    gcExpression* current = target.Get();
    if (current == nullptr) {
        return nullptr;
    }
    const cType* type = current->GetType();
    if (type != checkedType) {
        checkedType = type;
        checkedAssignable = type != nullptr && type->IsDerivedFrom(gcLValue::GetStaticType());
    }
    return checkedAssignable ? static_cast<gcLValue*>(current) : nullptr;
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
