/*
 * Fills mesh and geometry descriptions in memory for simple test shapes, ready for the mesh
 * writers. The box and the cube both draw their faces from AppendBoxFaces, then describe them as
 * one static batch or as one rigid piece on a bone. The two-bone function sets up only the mesh
 * side, with a shadow hull allocated from the pool.
 */
#include "tools/meshbuild/MeshShapes.h"

#include "cCore/cMemPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace meshbuild {

// Each face gets its own four vertices because the three faces meeting at a corner need different
// normals. Indices count from the start of the vector, so faces can be added behind existing ones,
// as long as the total stays within 65536 vertices.
void AppendBoxFaces(float half, std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
    // Normal n and the face's axes a, b with a x b = n.
    static const float faces[6][3][3] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& face : faces) {
        const uint16_t first = uint16_t(vertices.size());
        for (const auto& c : corners) {
            Vertex vertex;
            // A corner is the face's centre plus or minus both axes. With half 2, corner (1, -1)
            // of the +z face lands on (2, -2, 2) with uv (1, 0).
            for (int k = 0; k < 3; ++k) vertex.position[k] = half * (face[0][k] + c[0] * face[1][k] + c[1] * face[2][k]);
            std::copy(face[0], face[0] + 3, vertex.normal);
            vertex.uv[0] = (c[0] + 1) * 0.5f;
            vertex.uv[1] = (c[1] + 1) * 0.5f;
            vertices.push_back(vertex);
        }
        // The corners run anticlockwise because a x b = n, and both triangles keep that order. The
        // second face of an empty list starts at 4 and gives 4, 5, 6 and 4, 6, 7.
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(first + i));
    }
}

void BuildBox(float half, eStaticMesh& mesh, StaticGeometry& geometry) {
    mesh.partCount = 1;
    mesh.radius = half * std::sqrt(3.0f);
    (void)mesh.levels.Resize(1);
    eMeshLevel& level = mesh.levels[0];
    level.batchCount = 1;
    level.firstBatch = 0;
    (void)level.nodes.Resize(1);
    (void)level.boxes.Resize(1);
    level.nodes[0] = eMeshNode{0, 0};
    level.boxes[0].first = {-half, -half, -half, 0.0f};
    level.boxes[0].second = {half, half, half, 0.0f};
    AppendBoxFaces(half, geometry.vertices, geometry.indices);
    // The batch starts at 0 and spans all the vectors hold, so vertices already in geometry would
    // become part of it. Its count is in triangles: 36 indices make 12.
    geometry.batches = {{kMeshBatchLastInRun | 0, 0, uint16_t(geometry.vertices.size()),
                         uint16_t(geometry.indices.size() / 3), 0}};
}

void BuildCube(float side, eDynamicMesh& mesh, SkinnedGeometry& geometry) {
    const float half = side * 0.5f;
    mesh.partCount = 1;
    mesh.radius = half * std::sqrt(3.0f);
    (void)mesh.skeleton.Resize(1);
    mesh.skeleton[0].local.SetIdentity();
    mesh.skeleton[0].name.SetText("root");
    (void)mesh.inverseBinds.Resize(1);
    // The only bone sits at the origin without rotation, so its inverse bind is the identity as
    // well.
    mesh.inverseBinds[0].SetIdentity();
    AppendBoxFaces(half, geometry.vertices, geometry.indices);
    eRigidPiece piece;
    piece.startIndex = 0;
    piece.baseVertex = 0;
    piece.vertexCount = uint16_t(geometry.vertices.size());
    piece.count = uint16_t(geometry.indices.size() / 3);
    piece.bone = 0;
    geometry.parts[0].rigid = {piece};
}

void BuildTwoBoneSkeleton(eDynamicMesh& m) {
    m.partCount = 2;
    m.radius = 1.5f;
    (void)m.skeleton.Resize(2);
    m.skeleton[0].local.SetIdentity();
    m.skeleton[0].name.SetText("root");
    m.skeleton[1].parent = 0;
    m.skeleton[1].local.SetIdentity();
    m.skeleton[1].local.translation = {0.0f, 0.0f, 1.0f, 0.0f};
    m.skeleton[1].name.SetText("tip");
    (void)m.inverseBinds.Resize(2);
    m.inverseBinds[0].SetIdentity();
    m.inverseBinds[1].SetIdentity();
    // Undoes the tip's unit offset along z: a point at z = 1.5 in the mesh lies at 0.5 in the
    // tip's space.
    m.inverseBinds[1].m[3][2] = -1.0f;
    (void)m.aimNodes.Resize(1);
    eAimNode& aim = m.aimNodes[0];
    aim.name.SetText("look");
    aim.bone = 1;
    aim.translation = {0.0f, 0.1f, 0.0f, 0.0f};
    for (int r = 0; r < 3; ++r) {
        aim.postRotation[r] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, 0.0f};
        aim.preRotation[r] = aim.postRotation[r];
    }
    // The pool returns raw memory, so the hull is constructed in place before its fields are set.
    // The mesh should come in without a hull, since its pointer is simply replaced.
    m.shadowHull = static_cast<eShadowHull*>(PoolAlloc(sizeof(eShadowHull), nullptr));
    ::new (m.shadowHull) eShadowHull{};
    eShadowHull& hull = *m.shadowHull;
    hull.rigidCount = 4;
    hull.edgeCount = 6;
    hull.triangleCount = 4;
    hull.vertices = static_cast<eHullVertex*>(PoolAlloc(sizeof(eHullVertex) * 4, nullptr));
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        hull.vertices[i] = eHullVertex{{corners[i][0], corners[i][1], corners[i][2]}, {1, 0, 0, 0}};
    }
    // Four numbers per edge: its two vertices, then the two triangles that share it. The entry 1,
    // 2, 0, 2 is the edge from vertex 1 to 2 between triangles 0 and 2. Reordering the triangles
    // below means renumbering these.
    static const uint16_t edges[24] = {0, 1, 0, 1, 1, 2, 0, 2, 2, 0, 0, 3, 0, 3, 1, 3, 1, 3, 2, 3, 2, 3, 1, 2};
    static const uint16_t triangles[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    hull.edges = static_cast<uint16_t*>(PoolAlloc(sizeof edges, nullptr));
    hull.triangles = static_cast<uint16_t*>(PoolAlloc(sizeof triangles, nullptr));
    std::memcpy(hull.edges, edges, sizeof edges);
    std::memcpy(hull.triangles, triangles, sizeof triangles);
}

}  // namespace meshbuild
