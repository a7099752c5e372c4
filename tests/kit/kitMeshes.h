#pragma once
// Mesh fixtures for the model tests, built with the mesh builder: a static
// mesh of two parts, a two-bone skinned mesh, one damaged copy per rule of the
// meshes' validation, a fake collision shape, and a device fixture that puts
// a recording software device under the video state.
#include "engine/physics/eShape.h"
#include "tests/kit/RecordingDevice.h"
#include "tools/meshbuild/MeshBuilder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// A registered shape kind with a factory and one stored word.
class FakeShape final : public eShape {
public:
    uint32_t value = 0;
    explicit FakeShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(FakeShape);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};

struct StaticMeshFixture {
    std::unique_ptr<eStaticMesh> mesh;
    meshbuild::StaticGeometry geometry;
};
// 2 parts; level 0 a root with two one-batch children, level 1 one node; 3
// batches over 8 vertices and 18 indices.
StaticMeshFixture MakeStaticMesh();
// A 2 x 2 x 2 box about the origin: one part, one batch, one node; four
// vertices per face with the face's normal, wound anticlockwise seen from outside.
StaticMeshFixture MakeBoxMesh();

struct SkinnedMeshFixture {
    std::unique_ptr<eDynamicMesh> mesh;
    meshbuild::SkinnedGeometry geometry;
};
// Bones "root" and "tip" at (0, 0, 1); an aim node on bone 1; part 0 a skinned
// piece of a 1-, 2-, 3- and 4-bone vertex and a morph delta; part 1 a rigid
// piece on bone 1; a tetrahedron hull; one fake shape.
SkinnedMeshFixture MakeSkinnedMesh();

std::vector<uint8_t> StaticMeshBytes(const StaticMeshFixture& f, uint32_t version = eStaticMesh::kVersion);
std::vector<uint8_t> SkinnedMeshBytes(const SkinnedMeshFixture& f, uint32_t version = eDynamicMesh::kVersion);

struct CorruptMesh {
    std::string name;
    std::vector<uint8_t> bytes;
    bool skinned;
};
// One damaged copy per validation rule, static and skinned.
std::vector<CorruptMesh> CorruptMeshes();

// A recording software device as the video state's device with the given
// shader flags; restores an empty state on destruction.
class MeshDevice {
public:
    explicit MeshDevice(uint32_t shaderFlags);
    ~MeshDevice();
    RecordingDevice* recording = nullptr;
};

}  // namespace kit
