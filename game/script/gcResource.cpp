/*
 * Stores, copies and walks the resources that scripts name. Reading starts in OpenResourceChunk,
 * which leaves the chunk open behind the object part so that the class's own Read takes the rest
 * and ends it; the Write methods lay the parts down in that same order. Copying goes through a
 * Cast to the exact resource class before a value moves. VisitResource is the way in for nodes
 * that name a resource, and it relies on the marks that a resource's own visit leaves.
 */
#include "game/script/gcResource.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

// The type records name cObject or cGroup as the base, because gcNumberResource and
// gcResourceGroup declare no type record of their own.
BRZ_IMPLEMENT_CLASS(gcVariable, cObject, TypeId::gcVariable);
BRZ_IMPLEMENT_CLASS(gcConstant, cObject, TypeId::gcConstant);
BRZ_IMPLEMENT_CLASS(gcExternalVariable, cObject, TypeId::gcExternalVariable);
BRZ_IMPLEMENT_CLASS(gcFunction, cObject, TypeId::gcFunction);
BRZ_IMPLEMENT_CLASS(gcFunctionGroup, cGroup, TypeId::gcFunctionGroup);
BRZ_IMPLEMENT_CLASS(gcVariableGroup, cGroup, TypeId::gcVariableGroup);
BRZ_IMPLEMENT_CLASS(gcConstantGroup, cGroup, TypeId::gcConstantGroup);
BRZ_IMPLEMENT_CLASS(gcExternalVariableGroup, cGroup, TypeId::gcExternalVariableGroup);

bool OpenResourceChunk(cChunkReader& chunk, cObject& object, cObjectStream& stream, cMemPool* pool) {
    if (!chunk.Begin(stream, 1, 0)) {
        return false;
    }
    // The qualified call keeps to the object part; a virtual call would enter the Read that called
    // this function and recurse.
    if (chunk.version != 1 || !object.cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return true;
}

void gcNumberResource::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteFloat(value);
    chunk.End();
}

bool gcNumberResource::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenResourceChunk(chunk, *this, stream, pool)) {
        return false;
    }
    value = chunk.ReadFloat();
    return chunk.End();
}

void gcNumberResource::CopyNumber(const gcNumberResource& source) {
    cObject::CopyFrom(&source);
    value = source.value;
}

// A source that Cast turns down leaves this resource as it was.
void gcVariable::CopyFrom(const cBase* other) {
    if (const gcVariable* source = Cast(other)) {
        CopyNumber(*source);
    }
}

void gcConstant::CopyFrom(const cBase* other) {
    if (const gcConstant* source = Cast(other)) {
        CopyNumber(*source);
    }
}

void gcExternalVariable::CopyFrom(const cBase* other) {
    if (const gcExternalVariable* source = Cast(other)) {
        CopyNumber(*source);
    }
}

void gcFunction::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    body.Write(stream);
    chunk.End();
}

bool gcFunction::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenResourceChunk(chunk, *this, stream, pool)) {
        return false;
    }
    // Statements go into the pool that holds this function, whatever pool was passed in.
    bool ok = body.Read(stream, cMemPool::FindOwner(this));
    // End comes first so the chunk is closed even when the body failed.
    return chunk.End() && ok;
}

void gcFunction::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    // The object part is visited before the body, so a body that names its own function finds it
    // already marked and the walk ends.
    cObject::VisitReferences(mask, parent, callback, context, context2);
    body.VisitReferences(mask, this, callback, context, context2);
}

void gcFunction::CopyFrom(const cBase* other) {
    const gcFunction* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    cObject::CopyFrom(source);
    // Clones the statements, so the two functions never share one.
    body.list.Assign(source->body.list);
    body.name = source->body.name;
}

void VisitResource(cObject* resource, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                   void* context2) {
    if (resource == nullptr) {
        return;
    }
    const uint32_t marks = mask & cObject::kReferenceMarks;
    // One shared mark is enough to count as visited.
    if (marks == 0 || (resource->flags & marks) != 0) {
        if (callback != nullptr) {
            callback(parent, resource, context);
        }
        return;
    }
    resource->VisitReferences(mask, parent, callback, context, context2);
}
