/*
 * Gives shape kinds their fallback behaviour and their shared storage. The defaults describe a
 * shape that hits nothing, holds no volume and projects to a single point, so a kind overrides
 * just what it supports. A kind's chunk nests the base chunk and then its sizes, and ReadWithSizes
 * puts the base fields back when a check fails. Pair tests run by double dispatch: CollideThrough
 * calls the other shape's slot with the sides exchanged, then has the new contacts flipped.
 */
#include "engine/physics/eShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/ePhysicsLog.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eShape, cBase, TypeId::eShape);

int32_t eShape::GetPartCount() const { return 1; }
// A plain shape is its own single part, so the index is ignored.
eShape* eShape::GetPart(int32_t) { return this; }
uint8_t eShape::GetFlags() const { return flagByte; }
uint32_t eShape::GetSurfaceIndex() const { return surfaceIndex; }
bool eShape::HasSphereHandlers() const { return false; }
// The query defaults report a miss and leave their outputs unwritten, so a caller may read those
// only after true.
bool eShape::IntersectRay(const cRay&, uint32_t, cVector3*, cVector3*, float*) const { return false; }
bool eShape::SweepSphere(const cSphere&, const eSweepRecord&, uint32_t, cVector3*, cVector3*, float*) const { return false; }
bool eShape::SweepSpheres(int32_t, const cSphere*, const eSweepRecord*, const eShapePrimitiveRef&, eCollisionHandler*) const {
    return false;
}
bool eShape::OverlapSpheres(int32_t, const cSphere*, const eShapePrimitiveRef&, eCollisionHandler*) const { return false; }
eCollisionHandler* eShape::GetEmbedHandler(const cVector3&) const { return nullptr; }
eCollisionHandler* eShape::GetSweptHandler(const cVector3&) const { return nullptr; }
void eShape::GetBoundingBox(cBox* outBox, const cTransform&) const { outBox->Reset(); }

// Each slot made here returns false and leaves the contact set alone, so a pair that no kind
// handles simply never touches.
#define BRZ_SHAPE_PAIR_DEFAULT(Name)                                                                   \
    bool eShape::Name(const eShape*, int32_t, int32_t, const cTransform&, const cTransform&, eContactSet*) const { \
        return false;                                                                                  \
    }
BRZ_SHAPE_PAIR_DEFAULT(CollideHeightmap)
BRZ_SHAPE_PAIR_DEFAULT(CollideMesh)
BRZ_SHAPE_PAIR_DEFAULT(CollideCompound)
BRZ_SHAPE_PAIR_DEFAULT(CollideConvexHull)
BRZ_SHAPE_PAIR_DEFAULT(CollideCylinder)
BRZ_SHAPE_PAIR_DEFAULT(CollideCapsule)
BRZ_SHAPE_PAIR_DEFAULT(CollideMultiSphere)
BRZ_SHAPE_PAIR_DEFAULT(CollideSphere)
BRZ_SHAPE_PAIR_DEFAULT(CollideBox)
#undef BRZ_SHAPE_PAIR_DEFAULT

// Each kind dispatches through CollideThrough; the base has no pair routine.
bool eShape::Collide(const eShape*, int32_t, int32_t, const cTransform&, const cTransform&, eContactSet*) const {
    return false;
}

float* eShape::GetInertia(float, float* outInertia) const {
    outInertia[0] = outInertia[1] = outInertia[2] = 0.0f;
    return outInertia;
}

float eShape::GetVolume() const { return 0.0f; }

void eShape::GetSubmergedVolume(eBuoyancyAccumulator*, const cPlane&, const cTransform& transform, float* outVolume,
                                cVector3* outCentre) const {
    *outVolume = 0.0f;
    *outCentre = transform.translation;
}

// The base has no extent, so both ends fall on the projected origin: a translation with z = 3 on
// the axis (0, 0, 1) gives [3, 3].
void eShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin, float* outMax) const {
    const float d = axis.Dot(transform.translation);
    *outMin = d;
    *outMax = d;
}

void eShape::GetSupportFeature(const cVector3&, const cTransform&, eSupportFeature*) const {}

void eShape::GetSupportPoint(const cVector3&, const cTransform&, cVector3* outPoint) const {
    *outPoint = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

bool eShape::GetRadius(float* outRadius) const {
    *outRadius = 0.0f;
    return false;
}

// ReadBase must take the fields in this same order. The flag byte, bounding radius and clearance
// are not stored, so reading leaves them as they were.
void eShape::WriteBase(cChunkWriter& writer) const {
    cChunkWriter chunk;
    chunk.Begin(*writer.stream, kBaseVersion);
    name.Write(chunk);
    chunk.WriteUInt32(surfaceIndex);
    chunk.WriteUInt32(secondWord);
    localTransform.Write(chunk);
    chunk.End();
}

// Reads straight into the members, so a chunk that ends early can leave them partly changed;
// ReadWithSizes keeps copies for that case. Another version is skipped before a field is touched.
bool eShape::ReadBase(cChunkReader& reader) {
    cChunkReader chunk;
    if (!chunk.Begin(*reader.stream, kBaseVersion, 0)) {
        return false;
    }
    if (chunk.version != kBaseVersion) {
        chunk.Skip();
        return false;
    }
    name.Read(chunk);
    surfaceIndex = chunk.ReadUInt32();
    secondWord = chunk.ReadUInt32();
    localTransform.Read(chunk);
    return chunk.End();
}

// Unlike the chunk, this also carries the flag byte, bounding radius and clearance, so the copy
// needs no UpdateClearance of its own.
void eShape::CopyBase(const eShape& source) {
    localTransform = source.localTransform;
    flagByte = source.flagByte;
    name = source.name;
    surfaceIndex = source.surfaceIndex;
    secondWord = source.secondWord;
    boundingRadius = source.boundingRadius;
    clearance = source.clearance;
}

void eShape::UpdateClearance() {
    cBox box;
    GetBoundingBox(&box, TransformIdentity());
    if (box.max.x < box.min.x && box.max.y < box.min.y && box.max.z < box.min.z) {
        clearance = 0.0f;
        return;
    }
    const float ex = box.max.x - box.min.x, ey = box.max.y - box.min.y, ez = box.max.z - box.min.z;
    float smallest = ex < ey ? ex : ey;
    smallest = smallest < ez ? smallest : ez;
    // Local bounds of 2 x 1 x 4 give 0.49. IntegratePart divides the clearance by dt to cap the
    // speed, which keeps one substep's travel below half the thinnest extent.
    clearance = float(double(0.49f) * double(smallest));
}

void eShape::GetProjectedBounds(cBox* outBox, const cTransform& transform) const {
    outBox->min = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    outBox->max = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        cVector3 unit = {0.0f, 0.0f, 0.0f, 0.0f};
        unit.Set(axis, 1.0f);
        float lo, hi;
        // The interval along a world axis is the box's range in that coordinate, so three
        // projections fill the box.
        ProjectOntoAxis(unit, transform, &lo, &hi);
        outBox->min.Set(axis, lo);
        outBox->max.Set(axis, hi);
    }
}

bool eShape::CollideThrough(PairSlot slot, const eShape* other, int32_t part, int32_t otherPart,
                            const cTransform& transform, const cTransform& otherTransform, eContactSet* result) const {
    // Taken before the call so that earlier contacts keep their normals: with 2 in the set and 3
    // added, the flip starts at index 2.
    const int32_t first = result->count;
    return FlipIfProduced(first, (other->*slot)(this, otherPart, part, otherTransform, transform, result), result);
}

void eShape::WriteWithSizes(cObjectStream& stream, const float* sizes, int32_t count) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kBaseVersion);
    WriteBase(chunk);
    for (int32_t i = 0; i < count; ++i) chunk.WriteFloat(sizes[i]);
    chunk.End();
}

bool eShape::ReadWithSizes(cObjectStream& stream, float* sizes, int32_t count, const char* kindName) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kBaseVersion, 0)) {
        PhysicsLog("%s: chunk damaged, not read", kindName);
        return false;
    }
    if (chunk.version != kBaseVersion) {
        PhysicsLog("%s: chunk version %u unknown, skipped", kindName, chunk.version);
        chunk.Skip();
        return false;
    }
    // ReadBase overwrites these members before the sizes are known to be good, hence the copies.
    const cTransform savedTransform = localTransform;
    const cNameKey savedName = name;
    const uint32_t savedSurface = surfaceIndex, savedWord = secondWord;
    const char* reason = nullptr;
    // Four slots bound every loop over the sizes, so a kind can store at most four.
    float read[4] = {};
    if (!ReadBase(chunk)) {
        reason = "base chunk unreadable";
    } else {
        for (int32_t i = 0; i < count && i < 4; ++i) read[i] = chunk.ReadFloat();
        if (!chunk.IsOk()) reason = "chunk truncated";
        for (int32_t i = 0; i < count && i < 4 && reason == nullptr; ++i) {
            // NaN is not less than zero, so the sign test alone would let it through. Zero is
            // accepted.
            if (!std::isfinite(read[i]) || read[i] < 0.0f) reason = "size not finite or negative";
        }
    }
    if (reason != nullptr) {
        localTransform = savedTransform;
        name = savedName;
        surfaceIndex = savedSurface;
        secondWord = savedWord;
        PhysicsLog("%s: %s, skipped", kindName, reason);
        chunk.Skip();
        return false;
    }
    for (int32_t i = 0; i < count && i < 4; ++i) sizes[i] = read[i];
    return chunk.End();
}
