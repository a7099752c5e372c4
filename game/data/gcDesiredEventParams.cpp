#include "game/data/gcDesiredEventParams.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcScriptDataServices.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStringValue.h"

BRZ_IMPLEMENT_CLASS(gcDesiredEventParams, cBase, TypeId::gcDesiredEventParams);

gcDesiredEventParams::gcDesiredEventParams(cBase* owner) : cBase(owner) {
    SizeArrays();
}

void gcDesiredEventParams::SizeArrays() {
    objects.Resize(kObjectCount);
    entries.Resize(kEntryCount);
}

void gcDesiredEventParams::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    objects.Write(chunk);
    entries.Write(chunk);
    string.Write(chunk);
    chunk.End();
}

bool gcDesiredEventParams::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        DataLog("gcDesiredEventParams: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = objects.Read(chunk, gcDesiredObject::GetStaticType());
    if (chunk.version == 1 || chunk.version == 2) {
        // One entry, stored bare, as the first entry reference.
        entries.Clear();
        SizeArrays();
        auto* first = static_cast<gcDesiredEnumerationEntry*>(CreateInPool<gcDesiredEnumerationEntry>(pool, this));
        if (first != nullptr) {
            entries.SetElement(0, first);
            ok = first->Read(stream, pool) && ok;
        }
    } else {
        ok = entries.Read(chunk, gcDesiredEnumerationEntry::GetStaticType()) && ok;
    }
    if (chunk.version >= 2) {
        ok = string.Read(chunk, gcStringValue::GetStaticType()) && ok;
    }
    SizeArrays();
    return chunk.End() && ok;
}

void gcDesiredEventParams::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    cBase::VisitReferences(mask, parent, callback, context, context2);
    for (const cObjectArray* array : {&objects, &entries}) {
        for (uint32_t i = 0, n = array->GetCount(); i < n; ++i) {
            VisitOperand(array->GetElement(i), mask, this, callback, context, context2);
        }
    }
    VisitOperand(string.Get(), mask, this, callback, context, context2);
}

void gcDesiredEventParams::CopyFrom(const cBase* other) {
    const gcDesiredEventParams* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    objects.CopyFrom(source->objects);
    entries.CopyFrom(source->entries);
    string.Assign(source->string);
    SizeArrays();
}

gcDesiredObject* gcDesiredEventParams::GetObject(uint32_t index) const {
    return index < objects.GetCount() ? gcDesiredObject::Cast(objects.GetElement(index)) : nullptr;
}

gcDesiredEnumerationEntry* gcDesiredEventParams::GetEntry(uint32_t index) const {
    return index < entries.GetCount() ? gcDesiredEnumerationEntry::Cast(entries.GetElement(index)) : nullptr;
}

void gcDesiredEventParams::Evaluate(gcEventContext& context, gcEventParams& params, char16_t* buffer,
                                    uint32_t size) const {
    cBase** const targets[kObjectCount] = {&context.initiator, &context.participant1, &context.participant2,
                                           &context.participant3};
    for (uint32_t i = 0; i < kObjectCount; ++i) {
        if (gcDesiredObject* reference = GetObject(i)) {
            *targets[i] = reference->FindTarget(0);
        }
    }
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        if (const gcDesiredEnumerationEntry* entry = GetEntry(i)) {
            CopyEnumerationEntryRef(params.enumParam[i], entry->GetEntry());
        }
    }
    gcStringValue* value = gcStringValue::Cast(string.Get());
    if (value != nullptr && buffer != nullptr && size > 0) {
        value->GetText(buffer, size);
        context.eventString = buffer;
    }
}

bool gcDesiredEventParams::ToString(std::string& text, bool writtenBefore) const {
    bool written = writtenBefore;
    const auto separate = [&] {
        if (written) {
            text += ", ";
        }
        written = true;
    };
    bool wrote = false;
    for (uint32_t i = 0; i < kObjectCount; ++i) {
        if (const gcDesiredObject* reference = GetObject(i)) {
            separate();
            text += "???" "=";  // kept apart: "??=" would be a trigraph
            reference->AppendTargetText(text);
            wrote = true;
        }
    }
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        const gcDesiredEnumerationEntry* entry = GetEntry(i);
        if (entry == nullptr || entry->kind == gcDesiredEnumerationEntry::kNone) {
            continue;
        }
        if (entry->kind == gcDesiredEnumerationEntry::kExplicit &&
            entry->choice == gcDesiredEnumerationEntry::kNoChoice && !entry->entry.IsValid(0)) {
            continue;
        }
        separate();
        text += "Enum=";
        entry->AppendTextWithIndex(text, false);
        wrote = true;
    }
    if (const gcStringValue* value = gcStringValue::Cast(string.Get())) {
        separate();
        char name[kReferenceDisplaySize] = {};
        value->GetDisplayName(name);
        name[kReferenceDisplaySize - 1] = '\0';
        text += "String=";
        text += name;
        wrote = true;
    }
    return wrote;
}

namespace {

void EvaluateForCall(cBase* object, gcEventContext* context, gcEventParams* params, char16_t* buffer, uint32_t size) {
    if (const gcDesiredEventParams* parameters = gcDesiredEventParams::Cast(object)) {
        parameters->Evaluate(*context, *params, buffer, size);
    }
}

bool AppendForCall(const cBase* object, std::string& text, bool writtenBefore) {
    const gcDesiredEventParams* parameters = gcDesiredEventParams::Cast(object);
    return parameters != nullptr && parameters->ToString(text, writtenBefore);
}

}  // namespace

void InstallEventParamsServices() {
    gcScriptDataServices services;
    services.evaluateEventParams = EvaluateForCall;
    services.appendEventParamsText = AppendForCall;
    InstallScriptDataServices(services);
}
