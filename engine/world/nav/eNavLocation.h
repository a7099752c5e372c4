#pragma once
// Where an entity stands on the navigation meshes: a registered mesh, a world
// position and a triangle of that mesh. A plain value, embedded in entities
// and script values; every operation may be called on its own.
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

#include <cstdint>

class cBitStream;
class eNavMesh;

struct eNavLocation {
    // Link hops one move makes at most: a walk through every registered mesh.
    static constexpr int32_t kMaxHops = 64;

    cObjectHandle mesh;  // 0 for none
    cVector3 position = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t triangle = 255;  // a byte's value; 255 for none

    // Its mesh when the handle resolves and the triangle lies on it.
    eNavMesh* GetMesh() const;
    bool IsValid() const { return GetMesh() != nullptr; }
    // Takes the registered mesh and triangle under the position.
    bool Resolve();
    // Keeps the location on the meshes as its position changes: its own
    // triangle or a neighbour, else the best of all registered meshes.
    bool Update();
    // Walks straight towards target over the meshes, across links; true when
    // it stopped short of the target.
    bool MoveTo(const cVector3& target, bool snap);
    // Moves to a random point about distance away, along direction or a
    // random heading; with followLinks onto the mesh a link there leads to.
    bool PickRandomPointNear(float distance, const cVector3* direction, bool followLinks);

    // A valid bit, then the mesh, position (14.10 fixed point) and triangle.
    // A position beyond the field is clamped, with one line.
    void WriteBits(cBitStream& stream) const;
    // A triangle the mesh does not hold reads as 255. False when the stream ran out.
    bool ReadBits(cBitStream& stream);
};

// The steering direction from from towards to, over meshes joined by links:
// on one mesh its routes; else towards the nearest link leading to's mesh.
bool NavGetPathDirection(cVector3& direction, const eNavLocation& from, const eNavLocation& to, int32_t lookahead,
                         float clearance);
