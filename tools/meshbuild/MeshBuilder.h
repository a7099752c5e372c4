#pragma once
// Writes meshes in their whole stored form: the descriptive data through the
// mesh classes and the geometry chunk with both buffer-vertex forms, packed
// from one float description. Used by the tests' fixtures and the demo data.
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eStaticMesh.h"

#include <array>
#include <cstdint>
#include <vector>

class cObjectStream;

namespace meshbuild {

struct Vertex {
    float position[3] = {};
    float normal[3] = {0.0f, 0.0f, 1.0f};
    float uv[2] = {};
};

struct StaticGeometry {
    uint32_t version = 2;  // below 2 the reader skips the chunk
    bool strip = false;
    std::vector<eMeshBatch> batches;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

// Versions 4 to 6; geometry null writes none.
void WriteStaticMesh(cObjectStream& stream, const eStaticMesh& mesh, const StaticGeometry* geometry,
                     uint32_t version = eStaticMesh::kVersion);

struct SourceVertex {
    float position[3] = {};
    uint8_t bones[4] = {};
    float weights[3] = {};
    float normal[3] = {0.0f, 0.0f, 1.0f};
    float uv[2] = {};
    uint32_t runLength = 0;  // not 0: the first vertex of a one-bone run of this length
};

struct MorphTarget {
    float factor = 1.0f;
    std::vector<eMorphDelta> deltas;
};

struct SkinnedPart {
    std::vector<eSkinnedPiece> skinned;
    std::vector<eRigidPiece> rigid;
    std::vector<MorphTarget> morphs;
};

struct SkinnedGeometry {
    uint32_t version = 6;
    bool strip = false;
    std::array<SkinnedPart, kMeshPartSlots> parts;
    std::vector<SourceVertex> sources;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    const char* name = "skin";
};

// The 16-byte skinned source vertex: position x the scale, bones, normal x 64,
// weights x 255 (truncated), or the run length over the last four bytes.
void PackSourceVertex(const SourceVertex& vertex, float positionScale, uint8_t out[16]);

// Versions 6 to 8 (other versions write the newest body under that number);
// version 6 and 7 carry an old physics block of one entry of kind 3.
void WriteDynamicMesh(cObjectStream& stream, const eDynamicMesh& mesh, const SkinnedGeometry* geometry,
                      uint32_t version = eDynamicMesh::kVersion);

}  // namespace meshbuild
