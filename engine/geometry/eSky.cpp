/*
 * Turns a sky's descriptions into geometry instances and queues them for drawing. Initialise
 * builds backgroundInstances from backgroundTemplates and placedInstances from pieces, index for
 * index, and Submit hands both instance lists to the render queue. Read accepts three chunk
 * versions, brings the older two into the same lists and ends with Initialise, so a loaded sky is
 * ready to submit. Code that changes the templates or pieces later has to call Initialise again
 * before the instances follow.
 */
#include "engine/geometry/eSky.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eRenderQueue.h"

// ---- eSkyGeomTemplate ----

BRZ_IMPLEMENT_CLASS(eSkyGeomTemplate, cBase, TypeId::eSkyGeomTemplate);

void eSkyGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    geometryTemplate.Write(chunk);
    chunk.WriteUInt8(placed);
    for (float value : position) chunk.WriteFloat(value);
    chunk.WriteFloat(heading);
    chunk.WriteFloat(pitch);
    chunk.WriteFloat(scale);
    chunk.End();
}

// The values go into locals first and reach the members once the whole chunk has read well, so
// damaged data leaves the piece as it was. The order must match Write.
bool eSkyGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eSkyGeomTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eSkyGeomTemplate")) return false;
    cObjectHandle readTemplate;
    const bool templateRead = readTemplate.Read(chunk, pool);
    const uint8_t readPlaced = chunk.ReadBool() ? 1 : 0;
    float readPosition[3];
    for (float& value : readPosition) value = chunk.ReadFloat();
    const float readHeading = chunk.ReadFloat();
    const float readPitch = chunk.ReadFloat();
    const float readScale = chunk.ReadFloat();
    if (!templateRead || !chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    geometryTemplate = readTemplate;
    placed = readPlaced;
    for (int i = 0; i < 3; ++i) position[i] = readPosition[i];
    heading = readHeading;
    pitch = readPitch;
    scale = readScale;
    return chunk.End();
}

void eSkyGeomTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    // Passes on the parent it was given, not this: when the walk comes from eSky::VisitReferences,
    // the template is reported as referenced by the sky.
    VisitHandle(geometryTemplate, mask, parent, callback, context, context2);
}

void eSkyGeomTemplate::CopyFrom(const cBase* other) {
    const eSkyGeomTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    geometryTemplate = source->geometryTemplate;
    placed = source->placed;
    for (int i = 0; i < 3; ++i) position[i] = source->position[i];
    heading = source->heading;
    pitch = source->pitch;
    scale = source->scale;
}

// ---- eSky ----

namespace {

// Version 4's pieces: one unplaced piece per stored handle, with the sky's scale.
bool ReadUnplacedPieces(cChunkReader& chunk, cMemPool* pool, eSky& sky, float scale) {
    // The count is checked against the least bytes a stored handle takes before Resize, so a
    // damaged count is refused before memory is asked for.
    const uint32_t count = chunk.ReadUInt32();
    if (!ArrayCheckStoredCount(chunk, count, cArrayElement<cObjectHandle>::kLeastStoredBytes)) return false;
    if (!sky.pieces.Resize(count)) {
        chunk.stream->Fail();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* piece = static_cast<eSkyGeomTemplate*>(CreateInPool<eSkyGeomTemplate>(pool, &sky));
        if (piece == nullptr) {
            chunk.stream->Fail();
            return false;
        }
        // placed is not set here and keeps its default 0, so Initialise gives these pieces a scale
        // but no transform.
        sky.pieces.SetElement(i, piece);
        piece->scale = scale;
        if (!piece->geometryTemplate.Read(chunk, pool)) return false;
    }
    return chunk.IsOk();
}

// The template a handle names, or null.
eGeomTemplate* ResolveTemplate(const cObjectHandle& handle) { return eGeomTemplate::Cast(handle.Get()); }

// Slots that are empty or hold something other than an eGeom are passed over.
void SubmitAll(const cObjectArray& instances, const eSubmitArgs& args) {
    for (uint32_t i = 0; i < instances.GetCount(); ++i) {
        if (eGeom* geom = eGeom::Cast(instances.GetElement(i))) geom->Submit(args);
    }
}

}  // namespace

BRZ_IMPLEMENT_CLASS(eSky, cObject, TypeId::eSky);

void eSky::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    backgroundTemplates.Write(chunk);
    pieces.Write(chunk);
    chunk.End();
}

bool eSky::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eSky", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, 3, kVersion, "eSky")) return false;
    bool ok = cObject::Read(stream, pool);
    // Versions 3 and 4 store one scale for the whole sky ahead of the templates. Version 3 makes
    // no use of it, but it must still be read or the template list would start four bytes early.
    // In version 4 it goes to the pieces: a scale of 2 with three handles gives three pieces of
    // scale 2.
    const float storedScale = ok && chunk.version <= 4 ? chunk.ReadFloat() : 1.0f;
    ok = ok && backgroundTemplates.Read(chunk);
    if (ok && chunk.version == 5) {
        ok = pieces.Read(chunk, eSkyGeomTemplate::GetStaticType());
    } else if (ok && chunk.version == 4) {
        ok = ReadUnplacedPieces(chunk, pool, *this, storedScale);
    } else if (ok) {
        // Version 3 stores the background instances; each takes the template of its index.
        pieces.Clear();
        ok = backgroundInstances.Read(chunk, eGeom::GetStaticType());
        const uint32_t count = backgroundInstances.GetCount();
        // The link to the template lets Initialise, run at the end of Read, recognise the instance
        // and keep it. Instances past the last template get none: with three instances and two
        // templates the third is left alone here, and Initialise then cuts the list to two.
        for (uint32_t i = 0; ok && i < count; ++i) {
            eGeom* geom = eGeom::Cast(backgroundInstances.GetElement(i));
            if (geom != nullptr && int32_t(i) < backgroundTemplates.GetCount()) {
                geom->SetTemplate(backgroundTemplates[int32_t(i)], true);
            }
        }
    }
    if (!ok || !chunk.IsOk()) {
        GeometryLog("eSky: chunk damaged, skipped");
        chunk.Skip();
        return false;
    }
    // Instances are built after the chunk has closed properly, so a failed read never reaches
    // Initialise.
    if (!chunk.End()) return false;
    Initialise(pool, 0);
    return true;
}

// Safe to repeat: the lists are resized to match their descriptions and each slot is brought up to
// date in place. If a Resize fails, the function stops there, and a failure on the background list
// leaves the placed instances untouched.
void eSky::Initialise(cMemPool* pool, uint32_t) {
    const int32_t backgroundCount = backgroundTemplates.GetCount();
    if (!backgroundInstances.Resize(uint32_t(backgroundCount))) return;
    for (int32_t i = 0; i < backgroundCount; ++i) {
        UpdateGeomFromTemplate(pool, this, ResolveTemplate(backgroundTemplates[i]), backgroundInstances, uint32_t(i));
        // A slot may hold no geometry after the update, for instance when its handle names no
        // template, so it is tested before use.
        if (eGeom* geom = eGeom::Cast(backgroundInstances.GetElement(uint32_t(i)))) {
            geom->SetFlags(geomflags::OwnList, 0);
            geom->SetScale(1.0f, geomflags::ScaleAxes);
        }
    }

    const uint32_t pieceCount = pieces.GetCount();
    if (!placedInstances.Resize(pieceCount)) return;
    for (uint32_t i = 0; i < pieceCount; ++i) {
        const eSkyGeomTemplate* piece = eSkyGeomTemplate::Cast(pieces.GetElement(i));
        UpdateGeomFromTemplate(pool, this, piece != nullptr ? ResolveTemplate(piece->geometryTemplate) : nullptr,
                               placedInstances, i);
        eGeom* geom = eGeom::Cast(placedInstances.GetElement(i));
        if (geom == nullptr) continue;
        geom->SetScale(piece->scale, geomflags::ScaleAxes);  // raised to 1e-5
        // An unplaced piece gets the same flags as a background instance and no transform; its
        // position, heading and pitch are ignored.
        if (piece->placed == 0) {
            geom->SetFlags(geomflags::OwnList, 0);
            continue;
        }
        // Holds rotation and translation alone, since the scale has already gone in through
        // SetScale.
        cTransform placement;
        placement.rotation.SetFromHeadingPitch(piece->heading, piece->pitch);
        placement.translation = {piece->position[0], piece->position[1], piece->position[2], 0.0f};
        // A piece already standing there stays clean.
        if (geom->IsDirty() || TransformDiffers(geom->worldMatrix, placement)) geom->SetTransform(placement);
    }
}

void eSky::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(backgroundTemplates.data, backgroundTemplates.GetCount(), mask, this, callback, context, context2);
    // Pieces are walked through their own VisitReferences with the sky as parent. The instance
    // lists are not walked here.
    for (uint32_t i = 0; i < pieces.GetCount(); ++i) {
        if (cBase* piece = pieces.GetElement(i)) piece->VisitReferences(mask, this, callback, context, context2);
    }
}

void eSky::CopyFrom(const cBase* other) {
    const eSky* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    backgroundTemplates = source->backgroundTemplates;
    // The instance lists are copied along with the descriptions; Initialise is not called.
    pieces.CopyFrom(source->pieces);
    backgroundInstances.CopyFrom(source->backgroundInstances);
    placedInstances.CopyFrom(source->placedInstances);
}

void eSky::Submit(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue) {
    if (queue == nullptr) return;
    const eSubmitArgs args{stamp, camera, &frustum, queue, kFrustumRootMask, 0, nullptr, 1.0f};
    // The override is state of the queue, so it has to be on for the background pass and off again
    // before the placed one. Left on, it would force the placed pieces into kind 0 as well and
    // their materials' own kinds would be lost.
    queue->kindOverride = true;
    queue->overridePassKind = 0;
    SubmitAll(backgroundInstances, args);
    // Back to kind 2, not to what it was before.
    queue->kindOverride = false;
    queue->overridePassKind = 2;
    SubmitAll(placedInstances, args);
}

void SubmitSky(cObject* sky, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue) {
    if (eSky* drawn = eSky::Cast(sky)) drawn->Submit(stamp, camera, frustum, queue);
}
