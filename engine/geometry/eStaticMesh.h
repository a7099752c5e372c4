#pragma once
// The mesh of static models: levels of detail, each a batch range and a
// culling tree of nodes with model-space boxes, and one static geometry record
// shared by copies. Write stores the descriptive data only; the mesh builder
// of the tools appends the geometry chunk through WriteBody.
#include "cCore/cArray.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eMesh.h"

struct eMeshBatch {
    uint32_t baseVertex = 0;  // bit 31: last batch of a run
    uint32_t startIndex = 0;
    uint16_t vertexCount = 0;
    uint16_t count = 0;  // triangles for lists, indices for strips
    uint16_t materialSlot = 0;
};

struct eMeshNode {
    uint16_t firstBatch = 0xFFFF;  // 0xFFFF: no run
    uint16_t childBits = 0;        // 0x8000, 0x4000, 0x2000: one child each; low 13 bits: first child
};

struct eMeshLevel {
    uint32_t levelValue = 0;
    uint32_t batchCount = 0;
    uint32_t firstBatch = 0;
    cArray<eMeshNode> nodes;
    cArray<cVector3Pair> boxes;
};

struct eStaticGeometry {
    uint32_t refs = 1;  // copies of the mesh share the record
    uint8_t strip = 0;
    uint32_t batchCount = 0;
    eMeshBatch* batches = nullptr;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    uint8_t* vertices = nullptr;  // the kept form
    uint32_t indexCount = 0;
    uint16_t* indices = nullptr;
    platform::VideoVertexBuffer* vertexBuffer = nullptr;
    platform::VideoIndexBuffer* indexBuffer = nullptr;
};
void ReleaseStaticGeometry(eStaticGeometry*& record);

class eStaticMesh final : public eMesh {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kLeastGeometryVersion = 2;
    // Batches name their material slot (part) with a u16.
    static constexpr uint32_t kMaxParts = 0x10000;

    cArray<eMeshLevel> levels;
    eStaticGeometry* geometry = nullptr;
    cBase* ownedObject = nullptr;  // the collision eMeshShape

    explicit eStaticMesh(cBase* owner = nullptr) : eMesh(owner, 128.0f, 0.0078125f) {}

    BRZ_DECLARE_CLASS(eStaticMesh);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    ~eStaticMesh() override;                                                  // 9
    void CopyFrom(const cBase* other) override;                               // 12

    // Items 1-3 of the chunk (mesh chunk, levels, owned object), inside a chunk the caller opened.
    void WriteBody(cChunkWriter& chunk, cObjectStream& stream) const;
    // The collision shape physics reads; null when none was stored or its kind is not built.
    cBase* GetCollisionShape() const { return ownedObject; }

private:
    bool ReadLevels(cChunkReader& chunk, uint32_t version);
    bool ReadGeometry(cChunkReader& chunk, cMemPool* pool);
    const char* Validate() const;  // null when sound, else the reason
    void ReleaseData();
};
