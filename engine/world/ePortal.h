#pragma once
// A flat quadrilateral opening between two rooms. The corners serve the exact
// segment test and the frustum clip; the local frame places the rectangle
// (0, 0, 0) to (width, 0, height) for the sphere tests. The room slots are
// filled by the rooms that join a scene, never stored. The render walk passes
// only active portals; the geometric tests answer whatever the active byte
// says. Main thread only.
#include "cCore/cFrustum.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cRay.h"
#include "cCore/cTransform.h"

#include <cstdint>

class eRoom;

// A clipped polygon: four corners gain at most one point per plane.
inline constexpr int32_t kClipPolygonPoints = 8;

// Clips the n points against plane, keeping the side with a distance of 0
// or more: each point inside or on the plane, and each crossing of an edge
// between the two sides (the last edge closes the polygon). Points on the
// plane stay, so a portal sharing its edge with the one before is still seen
// through. True when at least 3 points remain; out has room for
// kClipPolygonPoints, and a point that would pass that is dropped.
bool ClipPolygonToPlane(const cVector3* points, int32_t count, const cPlane& plane, cVector3* out,
                        int32_t* outCount);

class ePortal final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cVector3 corners[4] = {};
    cPlane plane = {};        // the front side is where dot(n, p) - d >= 0
    cTransform localFrame;    // row 0 along the width, row 2 along the height
    float height = 0.0f;
    float width = 0.0f;
    cObjectHandle frontRoom;  // filled by the rooms of a scene
    cObjectHandle backRoom;
    uint8_t active = 1;       // the render walk passes active portals only

    explicit ePortal(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(ePortal);
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 1 only; another version, or a short chunk, leaves the portal as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Every field, both room slots and the active byte included.
    void CopyFrom(const cBase* other) override;                               // 12

    uint8_t SetActive(uint8_t isActive) { return active = isActive; }

    // Without reversed: dot(n, p) - d >= 0; with reversed: below 0.
    bool IsPointInFront(const cVector3& point, bool reversed) const {
        const float distance = plane.Dot(point) - plane.d;
        return reversed ? distance < 0.0f : distance >= 0.0f;
    }
    // The sphere, in the local frame, against the flat box (0, 0, 0) to (width, 0, height).
    bool SphereTouches(const cSphere& sphere) const;
    // The corners' bounds against the box; true unless the two are disjoint.
    bool OverlapsBox(const cBox& box) const;
    // Radius 0: the ray against the world corners as triangles (0, 1, 2) and
    // (0, 2, 3); otherwise against the local rectangle grown by the radius on
    // every side. Front faces only; flipped turns the triangles round.
    bool IntersectsSegment(const cRay& ray, float radius, bool flipped) const;
    // The frustum seen through the portal from eye: planes 0 and 1 copied,
    // the four sides through the eye and the bounding rectangle of the
    // corners clipped by planes 2 to 5. False when the clip leaves fewer than
    // 3 points, or points without area seen from the eye: on one line, or in
    // one plane with it (the portal seen edge-on).
    bool ClipFrustum(const cVector3& eye, const cFrustum& frustum, bool reversed, cFrustum* out) const;
    // The room on the far side for a room on the front (reversed false: the
    // back room) or on the back (the front room); null when it does not resolve.
    eRoom* GetNextRoom(bool reversed) const;
};
