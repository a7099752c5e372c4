#pragma once
// Navigation meshes and the table of the active ones, which the world's
// navigation queries walk. A mesh stands in the table at most once, exactly
// while its registered flag is 1, and never after it is destroyed. Main
// thread only.
//
// A mesh is at most 255 triangles over at most 256 vertices stored in units
// of 1/128, mesh-local (world = local + origin). Edge codes 1 to 3 name the
// edges A-B, B-C and C-A; 0 names none. Routing is precomputed: a 2-bit
// matrix holds for every pair of triangles the edge to leave by.
#include "cCore/cArray.h"
#include "cCore/cBox.h"
#include "cCore/cObject.h"

#include <cmath>
#include <cstdint>

class eNavMesh;
struct eNavLocation;

struct ActiveNavMeshTable {
    static constexpr int32_t kSlotCount = 64;

    eNavMesh* slots[kSlotCount] = {};  // null = free
    int32_t count = -1;                // -1 until the first mesh is built
};

// The table of active meshes.
ActiveNavMeshTable& GetActiveNavMeshTable();

inline constexpr uint8_t kNavNone = 255;  // no triangle, no neighbour

// Positions from scripts and peers are checked with this before any use.
inline bool NavIsFinite(const cVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct eNavTriangle {
    // Flag bits: corner A, B, C is a corner of the walkable area; edge 1, 2, 3
    // leads into another mesh.
    static constexpr uint8_t kCornerA = 0x01;
    static constexpr uint8_t kLinkEdge1 = 0x10;
    static constexpr uint8_t kLinkEdges = 0x70;

    uint8_t corners[3] = {kNavNone, kNavNone, kNavNone};    // vertex indices of A, B, C
    uint8_t neighbours[3] = {kNavNone, kNavNone, kNavNone};  // across edges 1, 2, 3
    uint8_t flags = 0;
    uint8_t extra = kNavNone;  // stored and copied, never read
};
static_assert(sizeof(eNavTriangle) == 8);

struct eNavVertex {
    int16_t x = 0, y = 0, z = 0;  // units of 1/128
};
static_assert(sizeof(eNavVertex) == 6);

struct eNavLink {
    cObjectHandle mesh;
    uint8_t edge = 0;  // 0: the triangle's centre; 1 to 3: that edge's midpoint
    uint8_t triangle = 0;
    uint8_t targetTriangle = 0;
};

// A wedge of horizontal directions seen from a point: two unit sides, their
// normalised sum and the cosine of its half-angle.
struct eNavWindow {
    cVector3 first, second, middle;
    float cosine = 0.0f;
};

class eNavMesh : public cObject {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr int32_t kMaxTriangles = 255;
    static constexpr int32_t kMaxVertices = 256;
    static constexpr float kUnit = 0.0078125f;
    // How many links deep the route towards another mesh is searched.
    static constexpr int32_t kLinkSearchDepth = 5;

    cArray<eNavTriangle> triangles;
    cArray<eNavVertex> vertices;
    cArray<uint8_t> routes;
    cBox bounds = {};  // mesh-local
    cVector3 origin = {};
    cArray<eNavLink> links;
    uint8_t registered = 0;  // 1 exactly while the mesh stands in the table

    // Sets the table up on first use.
    explicit eNavMesh(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(eNavMesh);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Leaves the table.
    ~eNavMesh() override;                                                      // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // Everything but the registered byte, which stays the copy's own.
    void CopyFrom(const cBase* other) override;                                // 12

    // Registering takes the first free slot; it does nothing when the table is
    // full or the mesh is registered already. Unregistering empties the
    // mesh's slot; nothing for a mesh that is not in the table.
    void SetRegistered(bool isRegistered);

    // ---- routing and triangle geometry, mesh-local ----
    int32_t GetTriangleCount() const { return triangles.GetCount(); }
    // The edge code to leave from by towards to; 0 for none, for from = to and
    // for an index not below the triangle count.
    int32_t GetNextHop(int32_t from, int32_t to) const;
    // The neighbour across an edge code 1 to 3 of a triangle; kNavNone for none.
    uint8_t GetNeighbour(int32_t triangle, int32_t edge) const;
    cVector3 GetVertex(int32_t index) const;
    void GetTriangleVertices(int32_t triangle, cVector3 out[3]) const;
    void GetTriangleVertexIndices(int32_t triangle, uint8_t indices[3], cVector3 out[3]) const;
    // The mean of the corners; false for an index beyond the array.
    bool GetTriangleCentre(int32_t triangle, cVector3& out) const;
    // Code 1: A, B; 2: B, C; any other: C, A.
    void GetEdge(int32_t triangle, int32_t edge, uint8_t indices[2], cVector3 ends[2]) const;
    cVector3 GetEdgeMidpoint(int32_t triangle, int32_t edge) const;
    // Unit, in the triangle's plane, across the edge away from the third corner.
    cVector3 GetEdgeNormal(int32_t triangle, int32_t edge) const;
    // Which of the edge's two ends carry the corner flag; true when any does.
    bool GetEdgeCorners(int32_t triangle, int32_t edge, bool corner[2]) const;
    // The point's height becomes the triangle's surface under it; unchanged
    // for a triangle seen edge-on from above.
    void ProjectOntoSurface(int32_t triangle, cVector3& point) const;
    // The first link starting at the triangle; null when its link bits are all
    // clear or, for an edge code 1 to 3, that edge's bit is clear.
    const eNavLink* FindLinkAtTriangle(int32_t triangle, int32_t edge) const;
    // The link's mesh when it resolves and holds the link's target triangle.
    static eNavMesh* ResolveLink(const eNavLink& link);
    // The first edge code of the triangle that the 2-D segment from, to leaves
    // by (crossings at its ends count); 0 for none. An edge towards excluded is
    // ignored (kNavNone excludes nothing). fraction: where along the segment.
    int32_t SegmentCrossesEdge(int32_t triangle, const cVector3& from, const cVector3& to, uint8_t* crossedNeighbour,
                               bool* linkEdge, uint8_t excluded, float* fraction = nullptr) const;

    // ---- finding meshes and links, world positions ----
    // The closest surface not above the point (local height up to 10000).
    // boxOnly: only the bounds test, distance 0.
    bool FindTriangleBelow(const cVector3& point, float& distance, uint8_t& triangle, bool boxOnly) const;
    // The link of this mesh leading towards target over at most depth further
    // meshes, least in summed squared distance from reference; null for none.
    const eNavLink* FindLinkTowards(const cVector3& reference, const eNavMesh* target, int32_t depth, float& cost,
                                    uint8_t excludedTriangle) const;
    // The link's point in world space: its edge's midpoint or its triangle's centre.
    cVector3 GetLinkPoint(const eNavLink& link) const;

    // ---- locations ----
    bool IsPointOverTriangle(const cVector3& point, int32_t triangle) const;
    // Puts location on this mesh: on its triangle or a neighbour when it has
    // one, else on the best triangle of a scan (see eNavLocation).
    bool LocatePoint(eNavLocation& location, bool project, bool& inside) const;
    // The local point's projection on the edge, kept 0.02 from both ends;
    // false for an edge too short for that.
    bool MoveOntoEdge(int32_t triangle, int32_t edge, const cVector3& local, cVector3& out) const;
    // Moves location in a straight line towards target over this mesh; the
    // link taken into another mesh, or null when the walk ended here.
    const eNavLink* MoveLocation(eNavLocation& location, const cVector3& target, bool snap) const;

    // ---- steering ----
    // A horizontal unit direction from from towards to, along the routes and
    // clear of the corners; false on different meshes or without a route.
    bool GetDirection(cVector3& direction, const eNavLocation& from, const eNavLocation& to, int32_t lookahead,
                      float clearance) const;
    bool OpenWindow(int32_t triangle, int32_t edge, const cVector3& from, float clearance, eNavWindow& window) const;
    bool NarrowWindow(int32_t triangle, int32_t edge, const cVector3& from, float clearance,
                      eNavWindow& window) const;

private:
    // The edge's corner flags as GetEdgeCorners, and its ends at height 0,
    // each moved the clearance towards the other when both lie that far from
    // from and the edge is longer than it.
    bool GetCornerEdge(int32_t triangle, int32_t edge, const cVector3& from, float clearance, bool corner[2],
                       cVector3 ends[2]) const;
    float SurfaceHeight(int32_t triangle, const cVector3& local, bool& found) const;
};

// The registered mesh with the closest surface below the point within 10000;
// among equals the earlier slot. Null for none.
eNavMesh* FindNavMeshAtPoint(const cVector3& point, uint8_t& triangle);
