/*
 * Gives constants, variables and external variables their shared storage, visiting and text
 * through one template, then adds what differs: copying, and assignment for the two kinds that
 * allow it. The node holds a handle, so each assignment resolves the resource again and writes to
 * the resource, not to the node.
 */
#include "game/script/gcValVariable.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcValConstant, gcValue, TypeId::gcValConstant);
BRZ_IMPLEMENT_CLASS(gcValVariable, gcLValue, TypeId::gcValVariable);
BRZ_IMPLEMENT_CLASS(gcValExternalVariable, gcLValue, TypeId::gcValExternalVariable);

template <class Resource, class Base>
void gcValResource<Resource, Base>::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    Base::Write(stream);
    resource.Write(chunk);
    chunk.End();
}

template <class Resource, class Base>
bool gcValResource<Resource, Base>::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !Base::Read(stream, pool)) {
        return chunk.Abandon();
    }
    // Dropped before the new one is read, so a failed handle read cannot leave the node naming its
    // former resource.
    resource = cObjectHandle{};
    bool ok = resource.Read(chunk, pool);
    return chunk.End() && ok;
}

template <class Resource, class Base>
void gcValResource<Resource, Base>::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                    void* context, void* context2) {
    Base::VisitReferences(mask, parent, callback, context, context2);
    // Passes the resolved resource, which is null when the handle names another class.
    VisitResource(GetResource(), mask, this, callback, context, context2);
}

template <class Resource, class Base>
void gcValResource<Resource, Base>::ToScriptText(std::string& text) const {
    // A reference that resolves to another class reads as one that no longer resolves.
    text += resource.Get() != nullptr && GetResource() == nullptr ? "[???]" : resource.GetName();
}

// The template's bodies are in this source file, so other sources can link only against the pairs
// instantiated here; a new pair of resource and base needs its own line.
template class gcValResource<gcConstant, gcValue>;
template class gcValResource<gcVariable, gcLValue>;
template class gcValResource<gcExternalVariable, gcLValue>;

void gcValConstant::CopyFrom(const cBase* other) {
    if (const gcValConstant* source = Cast(other)) {
        // Copies the handle alone: both nodes then name the same resource, whose number is
        // untouched.
        CopyResource(*source);
    }
}

void gcValVariable::CopyFrom(const cBase* other) {
    if (const gcValVariable* source = Cast(other)) {
        CopyResource(*source);
    }
}

void gcValVariable::Assign(float value) {
    // A client's assignment is dropped silently, before the resource is resolved. External
    // variables have no such test.
    if ((NetworkSessionFlags & NetworkSessionClient) != 0) {
        return;  // variables belong to the host of a network game
    }
    if (gcVariable* target = GetResource()) {
        target->value = value;
    }
}

void gcValExternalVariable::CopyFrom(const cBase* other) {
    if (const gcValExternalVariable* source = Cast(other)) {
        CopyResource(*source);
    }
}

void gcValExternalVariable::Assign(float value) {
    if (gcExternalVariable* target = GetResource()) {
        target->value = value;
    }
}
