#pragma once
// The mesh of skinned dynamic models: skeleton (parents before children),
// inverse bind matrices of the skin bones, aim nodes, collision shapes, the
// skinned geometry record and the shadow hull. Write stores the descriptive
// data only; the mesh builder appends the geometry chunk through WriteBody.
#include "cCore/cArray.h"
#include "cCore/cMatrix4.h"
#include "cCore/cNameKey.h"
#include "cCore/cObjectArray.h"
#include "cCore/cTransform.h"
#include "engine/geometry/eMesh.h"

inline constexpr uint32_t kMeshPartSlots = 32;

struct eMeshBone {
    uint32_t parent = 0xFFFFFFFFu;
    cTransform local;
    cNameKey name;
};

struct eAimNode {
    cNameKey name;
    uint32_t bone = 0;
    cVector3 translation;
    cVector3 postRotation[3];
    cVector3 preRotation[3];
};

struct eSkinnedPiece {
    uint32_t startIndex = 0;
    uint16_t firstSourceVertex = 0;
    uint16_t vertexCount = 0;
    uint16_t count = 0;
    uint16_t unused = 0;
    uint16_t boneCounts[4] = {};  // one-bone (in runs), two-, three- and four-bone vertices
};

struct eRigidPiece {
    uint32_t startIndex = 0;
    uint16_t baseVertex = 0;
    uint16_t vertexCount = 0;
    uint16_t count = 0;
    uint16_t bone = 0;
};

struct eMorphDelta {
    int16_t delta[3] = {};
    uint16_t vertex = 0;  // relative to the part's first source vertex
};

struct eMorphTarget {
    uint32_t deltaCount = 0;
    float factor = 0.0f;
    eMorphDelta* deltas = nullptr;
};

struct eSkinnedPart {
    uint8_t skinnedCount = 0, rigidCount = 0, morphCount = 0;
    eSkinnedPiece* skinned = nullptr;
    eRigidPiece* rigid = nullptr;
    eMorphTarget* morphs = nullptr;
};

struct eSkinnedGeometry {
    uint32_t refs = 1;
    uint8_t strip = 0;
    eSkinnedPart parts[kMeshPartSlots];
    uint32_t sourceVertexCount = 0;      // N
    uint8_t* sourceVertices = nullptr;   // N x 16
    int16_t* texCoords = nullptr;        // N x 2
    uint32_t vertexCount = 0;            // M
    uint32_t vertexStride = 0;
    uint8_t* vertices = nullptr;
    uint32_t indexCount = 0;
    uint16_t* indices = nullptr;
    uint32_t unusedWord = 0;
    cNameKey name;
    platform::VideoVertexBuffer* vertexBuffer = nullptr;
    platform::VideoIndexBuffer* indexBuffer = nullptr;
};
void ReleaseSkinnedGeometry(eSkinnedGeometry*& record);

// Vertices of the shadow hull: rigid and one-bone (position, two bytes, u16), two-bone (position, four bytes).
struct eHullVertex {
    float position[3] = {};
    uint8_t bytes[4] = {};
};

struct eShadowHull {
    uint32_t rigidCount = 0, oneBoneCount = 0, twoBoneCount = 0, edgeCount = 0, triangleCount = 0, part = 0;
    eHullVertex* vertices = nullptr;  // rigid, then one-bone, then two-bone
    uint16_t* edges = nullptr;        // four each
    uint16_t* triangles = nullptr;    // three each
};
void ReleaseShadowHull(eShadowHull*& hull);

class eDynamicMesh final : public eMesh {
public:
    static constexpr uint32_t kVersion = 8;
    static constexpr uint32_t kLeastGeometryVersion = 6;

    int16_t firstSkinBone = 0;
    uint16_t furtherValues[4] = {};
    uint16_t morphSlotCount = 0;
    cArray<eMeshBone> skeleton;
    cArray<cMatrix4> inverseBinds;
    cArray<eAimNode> aimNodes;
    cObjectArray shapes{this};
    eSkinnedGeometry* geometry = nullptr;
    eShadowHull* shadowHull = nullptr;

    explicit eDynamicMesh(cBase* owner = nullptr) : eMesh(owner, 1024.0f, 0.0009765625f) {}

    BRZ_DECLARE_CLASS(eDynamicMesh);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    ~eDynamicMesh() override;                                                 // 9
    void CopyFrom(const cBase* other) override;                               // 12

    void WriteBody(cChunkWriter& chunk, cObjectStream& stream) const;
    // Index of the first bone from start named name; -1 for an empty name or none.
    int32_t FindBone(const cNameKey& name, int32_t start) const;

private:
    bool ReadGeometry(cChunkReader& chunk, cMemPool* pool);
    bool ReadHull(cChunkReader& chunk, cMemPool* pool);
    const char* Validate() const;
    void ReleaseData();
};
