/*
 * Serialises, copies and sets up two kinds of placed object: one that owns geometry built from a
 * template, and one that ties a room to an environment and two events. In both, Read fills the
 * fields and then calls Initialise, which pushes them into the engine object, so the fields must
 * be complete before that call. The geometry is rebuilt from its template while its placement is
 * carried across. The room is only referenced by handle, and its pointer back to the instance is
 * set in Initialise and taken back in the destructor.
 */
#include "game/flow/gcStaticInstance.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTransform.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/world/eRoom.h"

BRZ_IMPLEMENT_CLASS(gcStaticInstance, cObject, TypeId::gcStaticInstance);
BRZ_IMPLEMENT_CLASS(gcRoomInstance, cObject, TypeId::gcRoomInstance);
BRZ_IMPLEMENT_CLASS(gcStaticInstanceGroup, cGroup, TypeId::gcStaticInstanceGroup);
BRZ_IMPLEMENT_CLASS(gcRoomInstanceGroup, cGroup, TypeId::gcRoomInstanceGroup);

namespace {

// The geometry's transform, brought up to date when it is pending.
cTransform CurrentTransform(eGeom* geom) {
    // Identity is the answer for null geometry, so an instance without any yet starts at the
    // origin.
    cTransform transform;
    transform.SetIdentity();
    if (geom != nullptr) transform = geom->GetWorldMatrix();
    return transform;
}

// Gives geom the transform: always while its own is pending, else only when it differs.
void GiveTransform(eGeom* geom, const cTransform& transform) {
    // While the geometry is dirty its worldMatrix is out of date, so a comparison with it would
    // prove nothing; once clean, an equal transform is not set again.
    if (geom->IsDirty() || TransformDiffers(geom->worldMatrix, transform)) geom->SetTransform(transform);
}

}  // namespace

gcStaticInstance::~gcStaticInstance() {
    delete geometry;
    geometry = nullptr;
}

void gcStaticInstance::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base part goes inside this chunk, and Read must follow the same order. The template
    // handle precedes the geometry because Read needs it before the geometry's body.
    cObject::Write(stream);
    geomTemplate.Write(chunk);
    chunk.WriteObject(geometry);
    chunk.WriteFloat(distance);
    chunk.WriteUInt8(flag);
    chunk.End();
}

bool gcStaticInstance::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    // Version 8 or 11, for example, is passed over as a whole chunk and none of its fields are
    // read.
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcStaticInstance");
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = geomTemplate.Read(chunk, pool);
    // CreateObject works on a cBase pointer, so the owned pointer goes through a local and is cast
    // back afterwards.
    cBase* slot = geometry;
    cBase* made = chunk.CreateObject(pool, this, &slot, eGeom::GetStaticType());
    geometry = static_cast<eGeom*>(slot);
    if (made != nullptr) {
        // The template first, without initialising: the geometry's own chunk may depend on it.
        geometry->SetTemplate(geomTemplate, false);
        ok = chunk.ReadExistingObject(geometry) && ok;
    } else if (!chunk.IsOk()) {
        // Getting no object is an error only when the chunk itself reports one; otherwise reading
        // goes on without new geometry.
        ok = false;
    }
    distance = chunk.ReadFloat();
    // Version 9 has two extra 32-bit words between the distance and the flag. They are read and
    // dropped, since otherwise the flag would come from the first of them.
    if (version == 9) {
        static_cast<void>(chunk.ReadUInt32());
        static_cast<void>(chunk.ReadUInt32());
    }
    flag = chunk.ReadUInt8();
    ok = chunk.End() && ok && !stream.IsFailed();
    // Runs only after a clean read; on failure the fields read so far stay, but the geometry is
    // not refreshed from them.
    if (ok) Initialise(cMemPool::FindOwner(this), 0);
    return ok;
}

void gcStaticInstance::Initialise(cMemPool* pool, uint32_t) {
    // Taken before anything else because the update below may replace the geometry, and the old
    // placement would go with it.
    const cTransform kept = CurrentTransform(geometry);
    eGeomTemplate* source = eGeomTemplate::Cast(geomTemplate.Get());
    if (geometry != nullptr && source != nullptr && geometry->geomTemplate == source) {
        // With the template unchanged the existing geometry object is kept and only refreshed; a
        // different or missing template goes through UpdateGeomFromTemplate, which may change the
        // pointer.
        geometry->SetTemplate(geomTemplate, true);
    } else {
        UpdateGeomFromTemplate(pool, this, source, &geometry);
    }
    if (geometry != nullptr) {
        GiveTransform(geometry, kept);
        geometry->SetFlags(geomflags::ScaleAxes, 0);
        // The floor applies to the value handed over, not to the field: a distance of 0 gives a
        // scale of 1e-5, while 2.5 passes unchanged.
        geometry->SetScale(distance > kLeastDistance ? distance : kLeastDistance, geomflags::ScaleAxes);
        if (flag != 0) {
            geometry->SetFlags(geomflags::ThirdList, 0);
        } else {
            geometry->SetFlags(0, geomflags::ThirdList);
        }
    }
    // Without a resolved template the instance keeps the name it had.
    if (source != nullptr) SetName(source->name.length != 0 ? source->name.text : "( Unnamed )");
}

void gcStaticInstance::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(geomTemplate, mask, this, callback, context, context2);
}

void gcStaticInstance::CopyFrom(const cBase* other) {
    // Null passes this test and is caught by the next one, so null, a foreign type and self-copy
    // all leave the instance untouched.
    if (other != nullptr && !other->IsKindOf(GetStaticType())) return;
    const gcStaticInstance* source = static_cast<const gcStaticInstance*>(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    geomTemplate = source->geomTemplate;
    distance = source->distance;
    // Must follow the handle and distance, which it reads. The copy gets geometry of its own,
    // never the source's pointer, and the source's placement is applied afterwards.
    Initialise(cMemPool::FindOwner(this), 0);
    if (geometry != nullptr && source->geometry != nullptr) {
        GiveTransform(geometry, source->geometry->GetWorldMatrix());
    }
    // Replaces the plain template name that Initialise has just set.
    if (const eGeomTemplate* named = eGeomTemplate::Cast(geomTemplate.Get())) SetNumberedName(named->name.text);
}

gcRoomInstance::~gcRoomInstance() {
    if (eRoom* target = eRoom::Cast(room.Get())) {
        // Another instance may have claimed the same room since, and its pointer must survive this
        // destructor.
        if (target->roomInstance == this) target->roomInstance = nullptr;
    }
    firstEvent.list.Clear();
    secondEvent.list.Clear();
}

void gcRoomInstance::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    room.Write(chunk);
    attachment.Write(chunk);
    firstEvent.Write(stream);
    secondEvent.Write(stream);
    chunk.End();
}

bool gcRoomInstance::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcRoomInstance")) return false;
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    room = {};
    attachment = {};
    bool ok = room.Read(chunk, pool);
    // The read stands before "&& ok" so that it still runs after an earlier failure; the other way
    // round, short-circuiting would skip it.
    ok = attachment.Read(chunk, pool) && ok;
    ok = firstEvent.Read(stream, pool) && ok;
    ok = secondEvent.Read(stream, pool) && ok;
    ok = chunk.End() && ok && !stream.IsFailed();
    if (ok) Initialise(cMemPool::FindOwner(this), 0);
    return ok;
}

void gcRoomInstance::Initialise(cMemPool*, uint32_t) {
    // When several instances name the same room, the last one initialised holds it. A handle that
    // does not resolve to a room changes nothing.
    if (eRoom* target = eRoom::Cast(room.Get())) {
        target->environment = attachment;
        target->roomInstance = this;
    }
}

void gcRoomInstance::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(room, mask, this, callback, context, context2);
    VisitHandle(attachment, mask, this, callback, context, context2);
    firstEvent.VisitReferences(mask, this, callback, context, context2);
    secondEvent.VisitReferences(mask, this, callback, context, context2);
}

// Copies data only: the room is not told, and its environment and roomInstance stay as they are
// until Initialise runs on this instance.
void gcRoomInstance::CopyFrom(const cBase* other) {
    const gcRoomInstance* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    room = source->room;
    attachment = source->attachment;
    // Only the lists are assigned, so each event stays the object constructed with this instance.
    firstEvent.list.Assign(source->firstEvent.list);
    secondEvent.list.Assign(source->secondEvent.list);
    word = source->word;
}
