/*
 * Provides the common base for references to objects: lookup, display text, copying and chunk
 * layout. A relationship part, when present, takes the place of the selector in both lookup and
 * text. The selector draws on the event context and parameters that gcScriptFrame currently holds,
 * and its object counts only if it has the type GetTargetType names. A reference chunk starts with
 * a nested relationship chunk, which BeginReferenceChunk and OpenReferenceChunk handle; their
 * caller then processes the remaining fields and ends the outer chunk.
 */
#include "game/data/gcDesiredObject.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcObjectRelationship, cBase, TypeId::gcObjectRelationship);

// ---- The selector part ----

cBase* SelectEventObject(uint32_t kind) {
    using Kind = gcDesiredObjectHelper::Kind;
    // These kinds need only the event context, while the remaining ones need the parameter block.
    // The subtraction below relies on the four kinds being consecutive and in the array's order.
    if (kind >= Kind::kInitiator && kind <= Kind::kParticipant3) {
        const gcEventContext* context = gcScriptFrame::GetContext();
        if (context == nullptr) {
            return nullptr;
        }
        cBase* const objects[] = {context->initiator, context->participant1, context->participant2,
                                  context->participant3};
        return objects[kind - Kind::kInitiator];
    }
    const gcEventParams* params = gcScriptFrame::GetParams();
    if (params == nullptr) {
        return nullptr;
    }
    switch (kind) {
        case Kind::kIterator: return params->iterator;
        case Kind::kTempObject1: return params->tempObject[0];
        case Kind::kTempObject2: return params->tempObject[1];
        case Kind::kTempObject3: return params->tempObject[2];
        case Kind::kTempObject4: return params->tempObject[3];
        case Kind::kTempObject5: return params->tempObject[4];
        default: return nullptr;
    }
}

cBase* gcDesiredObjectHelper::GetSelectedObject(uint32_t kind, const cObjectHandle& object) {
    // Both parts of the frame are required even for an explicit object, so outside a running event
    // every kind selects null.
    if (gcScriptFrame::GetContext() == nullptr || gcScriptFrame::GetParams() == nullptr) {
        return nullptr;
    }
    return kind == kExplicit ? object.Get() : SelectEventObject(kind);
}

void gcDesiredObjectHelper::AppendText(std::string& text) const {
    text += kind == kExplicit ? object.GetName() : "???";
}

void gcDesiredObjectHelper::Write(cChunkWriter& writer) const {
    cChunkWriter chunk;
    chunk.Begin(*writer.stream, kVersion);
    chunk.WriteUInt32(kind);
    object.Write(chunk);
    chunk.End();
}

bool gcDesiredObjectHelper::Read(cChunkReader& reader) {
    cChunkReader chunk;
    if (!chunk.Begin(*reader.stream, kVersion, 0)) {
        return false;
    }
    bool ok = ReadFields(chunk);
    // The chunk is ended even when a field failed, so the stream leaves it before the failure is
    // reported.
    return chunk.End() && ok;
}

bool gcDesiredObjectHelper::ReadFields(cChunkReader& chunk) {
    kind = chunk.ReadUInt32();
    // The handle is emptied first, so a failed read cannot leave the previously referenced object
    // in place.
    object = cObjectHandle{};
    return object.Read(chunk, cMemPool::FindOwner(this));
}

// ---- References ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcDesiredObject, cBase, TypeId::gcDesiredObject);

// A null type matches nothing, so a reference without a target type never yields its selected
// object.
bool gcDesiredObject::IsOfType(const cBase* object, const cType* type) {
    return object != nullptr && type != nullptr && object->IsKindOf(type);
}

// Never returns null, so the result can go straight into text and log formats.
const char* gcDesiredObject::TypeName(const cType* type) {
    const cTypeTableRow* row = type != nullptr ? FindTypeTableRow(type->id) : nullptr;
    return row != nullptr && row->className != nullptr ? row->className : "???";
}

gcObjectRelationship* gcDesiredObject::GetRelationship() const {
    return gcObjectRelationship::Cast(relationship.Get());
}

cBase* gcDesiredObject::FindTarget(uint32_t word) {
    // There is no fallback: when the relationship finds nothing, the selector is not tried. The
    // word matters only on this path.
    if (gcObjectRelationship* part = GetRelationship()) {
        return part->GetTarget(word, GetTargetType());
    }
    cBase* object = selector.GetSelectedObject();
    return IsOfType(object, GetTargetType()) ? object : nullptr;
}

void gcDesiredObject::AppendTargetText(std::string& text) const {
    if (GetRelationship() == nullptr) {
        selector.AppendText(text);
    }
}

bool gcDesiredObject::HasRelation(const cEntryRef&, bool) {
    return false;
}

bool gcDesiredObject::HasCategory(const cEntryRef&) {
    return false;
}

// The base knows no relations, so it leaves the output array untouched and reports 0 objects.
int32_t gcDesiredObject::GetRelatedObjects(const cObjectHandle&, int32_t, cBase**) {
    return 0;
}

// With a target type named T and an explicit object named Door this gives "T( Door )". With a
// relationship part the base text is empty and only the brackets remain.
void gcDesiredObject::AppendDisplayName(std::string& text) const {
    text += TypeName(GetTargetType());
    text += "( ";
    AppendTargetText(text);
    text += " )";
}

void gcDesiredObject::GetDisplayName(char* buffer) const {
    std::string text;
    AppendDisplayName(text);
    // The caller's buffer must hold kReferenceDisplaySize characters; longer text is cut to fit.
    StrCopyN(buffer, text.c_str(), kReferenceDisplaySize);
}

void gcDesiredObject::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    cBase::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(GetRelationship(), mask, this, callback, context, context2);
    VisitHandle(selector.object, mask, this, callback, context, context2);
}

void gcDesiredObject::CopyFrom(const cBase* other) {
    // The types must be identical, not merely related, which also makes the cast below valid. Any
    // other source leaves this reference unchanged.
    if (other == nullptr || other == this || other->GetType() != GetType()) {
        return;
    }
    const auto* source = static_cast<const gcDesiredObject*>(other);
    relationship.Assign(source->relationship);
    selector = source->selector;
}

// Leaves the outer chunk open: the caller writes its own fields next and must then call End on it.
void gcDesiredObject::BeginReferenceChunk(cChunkWriter& chunk, cObjectStream& stream, uint32_t version) const {
    chunk.Begin(stream, version);
    cChunkWriter part;
    part.Begin(stream, kRelationshipVersion);
    part.WriteObject(GetRelationship());
    part.End();
}

bool gcDesiredObject::OpenReferenceChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t version) {
    const char* className = TypeName(GetType());
    if (!chunk.Begin(stream, version, 0)) {
        return false;
    }
    // Only the exact version is accepted, as this function has no branch for other layouts.
    if (chunk.version != version) {
        DataLog("%s: chunk version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    cChunkReader part;
    if (!part.Begin(stream, kRelationshipVersion, 0)) {
        chunk.Skip();
        return false;
    }
    bool ok = part.version == kRelationshipVersion;
    if (!ok) {
        DataLog("%s: relationship chunk version %u unknown", className, part.version);
    } else if (!relationship.Read(part, gcObjectRelationship::GetStaticType())) {
        DataLog("%s: relationship part not read", className);
        ok = false;
    }
    // The nested chunk is closed whether or not its content was usable.
    ok = part.End() && ok;
    // On failure the outer chunk is already skipped, so a caller that gets false must return
    // without ending it. On true it stays open, positioned after the relationship chunk.
    if (!ok) {
        chunk.Skip();
    }
    return ok;
}

void gcDesiredObject::WritePlain(cObjectStream& stream, uint32_t version) const {
    cChunkWriter chunk;
    BeginReferenceChunk(chunk, stream, version);
    selector.Write(chunk);
    chunk.End();
}

bool gcDesiredObject::ReadPlain(cObjectStream& stream, uint32_t version) {
    cChunkReader chunk;
    if (!OpenReferenceChunk(chunk, stream, version)) {
        return false;
    }
    bool ok = selector.Read(chunk);
    return chunk.End() && ok;
}

// Data older than firstVersion holds a bare object handle instead of a reference chunk. With
// firstVersion 4, a version 3 reader takes the handle as an explicit object, while version 4 goes
// through the reference's own virtual Read.
bool gcDesiredObject::ReadCompatible(gcDesiredObject& reference, cChunkReader& reader, uint32_t firstVersion) {
    if (reader.version < firstVersion) {
        reference.selector.kind = gcDesiredObjectHelper::kExplicit;
        reference.selector.object = cObjectHandle{};
        return reference.selector.object.Read(reader, cMemPool::FindOwner(&reference));
    }
    return reference.Read(*reader.stream, cMemPool::FindOwner(&reference));
}
