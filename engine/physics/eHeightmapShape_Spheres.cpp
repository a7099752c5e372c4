// The heightmap's sphere-list slots: the 32 triangle records of the
// reference's patch, each against every list sphere, every hit reported
// with the patch's surface (none when its handle does not resolve).
#include "engine/physics/eHeightmapShape.h"

#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eTriangleShape.h"

namespace {

// The loop both slots share. The test gets a sphere, its list index and a triangle record, fills
// contact and feature and returns whether they hit; kind goes on to the report, 0 for sweeps and 1
// for overlaps. Hits arrive triangle by triangle, and one sphere may be reported for several
// triangles of the patch.
template <class Test>
bool ReportPatchContacts(const eHeightmapShape& heightmap, int32_t kind, int32_t count, const cSphere* spheres,
                         const eShapePrimitiveRef& reference, eCollisionHandler* handler, Test&& test) {
    alignas(16) cVector3 vertices[25];
    const uint16_t* table = nullptr;
    const int32_t triangles = HeightmapPatchTriangles(&heightmap, int32_t(reference.primitiveIndex), vertices, &table);
    if (triangles == 0 || count < 1) return false;
    const eSurface* surface = nullptr;
    bool any = false;
    // A reference without a geom still has its hits reported, with a null owner.
    cBase* owner = reference.geom != nullptr ? reference.geom->owner : nullptr;
    for (int32_t t = 0; t < triangles; ++t) {
        cTriangle record;
        record.SetCorners(vertices[table[3 * t]], vertices[table[3 * t + 1]], vertices[table[3 * t + 2]], 255u);
        for (int32_t i = 0; i < count; ++i) {
            cShapeContact contact;
            uint32_t feature = 0;
            if (!test(spheres[i], i, record, contact, feature)) continue;
            // Resolved at the first hit and reused, so a patch that is missed costs no lookup. The
            // flag any marks it as done, since a null surface is a valid result and cannot do so.
            if (!any) surface = ResolveReferenceSurface(reference);
            any = true;
            ReportTriangleContact(handler, kind, contact.point1, contact.normal, contact.depth, reference.geom,
                                  reference.partIndex, owner, surface, feature, record, false);
        }
    }
    return any;
}

}  // namespace

bool eHeightmapShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                                   const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    return ReportPatchContacts(*this, 0, count, spheres, reference, handler,
                               [sweeps](const cSphere& sphere, int32_t i, const cTriangle& record,
                                        cShapeContact& contact, uint32_t& feature) {
                                   // The sweeps run parallel to the spheres and need count
                                   // entries; i keeps each sphere with its own sweep.
                                   return sphere.SweepTriangle(SweepOf(sweeps[i]), record, contact, feature);
                               });
}

bool eHeightmapShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                     eCollisionHandler* handler) const {
    // An overlap has no motion to look up, so the list index goes unused.
    return ReportPatchContacts(*this, 1, count, spheres, reference, handler,
                               [](const cSphere& sphere, int32_t, const cTriangle& record, cShapeContact& contact,
                                  uint32_t& feature) { return sphere.IntersectTriangle(record, contact, feature); });
}
