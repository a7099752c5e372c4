/*
 * Supplies mesh tests with small static and skinned meshes, their serialised bytes, a list of
 * damaged variants and a software video device. The Make functions build a mesh object together
 * with its geometry, and the Bytes functions pass both to the meshbuild writers. CorruptMeshes
 * takes a fresh valid fixture for each case, damages it and serialises the result, so the index,
 * vertex and bone counts chosen in the fixtures decide which values lie out of range. MeshDevice
 * installs its device in the global video state and clears that state when it goes.
 */
#include "tests/kit/kitMeshes.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eVideoDevice.h"
#include "platform/video/SoftwareDevice.h"
#include "tests/kit/kitClasses.h"
#include "tools/meshbuild/MeshShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

KIT_IMPLEMENT_CLASS(FakeShape, eShape, nullptr, nullptr, 0);

void FakeShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    WriteBase(chunk);
    chunk.WriteUInt32(value);
    chunk.End();
}

bool FakeShape::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) return false;
    if (chunk.version != 1 || !ReadBase(chunk)) {
        // Skipping moves the stream past the rest of the chunk, so what follows it can still be
        // read after this shape is refused.
        chunk.Skip();
        return false;
    }
    value = chunk.ReadUInt32();
    return chunk.End();
}

void FakeShape::CopyFrom(const cBase* other) {
    const auto* source = CheckedCast<FakeShape>(other);
    // An object that CheckedCast does not accept as a FakeShape leaves this one unchanged.
    if (source != nullptr) {
        CopyBase(*source);
        value = source->value;
    }
}

namespace {

// The normal has unit length, since 0.6 squared plus 0.8 squared is 0.36 + 0.64 = 1, and is tilted
// between two axes so that swapped components would show.
meshbuild::Vertex V(float x, float y, float z, float u, float v) {
    meshbuild::Vertex vertex;
    vertex.position[0] = x, vertex.position[1] = y, vertex.position[2] = z;
    vertex.normal[0] = 0.0f, vertex.normal[1] = 0.6f, vertex.normal[2] = 0.8f;
    vertex.uv[0] = u, vertex.uv[1] = v;
    return vertex;
}

// Nodes and boxes are parallel arrays, so both are sized from the node list; every box is the same
// cube from -1 to 1.
eMeshLevel Level(std::vector<eMeshNode> nodes, uint32_t batchCount, uint32_t firstBatch) {
    eMeshLevel level;
    level.batchCount = batchCount;
    level.firstBatch = firstBatch;
    EXPECT_TRUE(level.nodes.Resize(int32_t(nodes.size())));
    EXPECT_TRUE(level.boxes.Resize(int32_t(nodes.size())));
    for (size_t i = 0; i < nodes.size(); ++i) {
        level.nodes[int32_t(i)] = nodes[i];
        level.boxes[int32_t(i)].first = {-1.0f, -1.0f, -1.0f, 0.0f};
        level.boxes[int32_t(i)].second = {1.0f, 1.0f, 1.0f, 0.0f};
    }
    return level;
}

}  // namespace

StaticMeshFixture MakeBoxMesh() {
    StaticMeshFixture f;
    f.mesh = std::make_unique<eStaticMesh>();
    meshbuild::BuildBox(1.0f, *f.mesh, f.geometry);
    return f;
}

StaticMeshFixture MakeStaticMesh() {
    StaticMeshFixture f;
    f.mesh = std::make_unique<eStaticMesh>();
    f.mesh->partCount = 2;
    f.mesh->radius = 2.0f;
    EXPECT_TRUE(f.mesh->levels.Resize(2));
    // The root's low bits name node 1 as its first child, and its two top bits go with the two
    // children, nodes 1 and 2. This level takes batches 0 and 1; the next starts at batch 2.
    f.mesh->levels[0] = Level({{0xFFFF, 0x8000 | 0x4000 | 1}, {0, 0}, {1, 0}}, 2, 0);
    f.mesh->levels[1] = Level({{2, 0}}, 1, 2);
    // The batches fit the arrays exactly. Batch 1 uses vertices 4 to 7 of 8, and batch 2 starts at
    // index 12 with 2 triangles, ending at 12 + 6 = 18, the number of indices. Raising either by
    // one is enough to go out of range, and CorruptMeshes relies on that. The first member
    // combines the base vertex with the last-in-run flag.
    f.geometry.batches = {{kMeshBatchLastInRun | 0, 0, 4, 2, 0}, {kMeshBatchLastInRun | 4, 6, 4, 2, 1},
                          {kMeshBatchLastInRun | 0, 12, 8, 2, 0}};
    f.geometry.vertices = {V(0, 0, 0, 0, 0),       V(1, 0, 0, 1, 0),     V(1, 1, 0, 1, 1),   V(0, 1, 0, 0, 1),
                           V(0.5f, 0.25f, 1, 0.5f, 0.25f), V(-1, 0, 1, 0.125f, 0), V(-1, -1, 1, 0, 0.75f), V(0, -1, 1, 1, 1)};
    f.geometry.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 0, 4, 5, 5, 6, 7};
    return f;
}

SkinnedMeshFixture MakeSkinnedMesh() {
    SkinnedMeshFixture f;
    eDynamicMesh& m = *(f.mesh = std::make_unique<eDynamicMesh>());
    meshbuild::BuildTwoBoneSkeleton(m);
    EXPECT_TRUE(m.shapes.Resize(1));
    // Made with the mesh as its owner. The value and second word are set so that a test can tell
    // whether the shape survived a write and a read.
    auto* shape = new FakeShape(&m);
    shape->value = 77;
    shape->secondWord = 1;
    m.shapes.SetElement(0, shape);

    meshbuild::SkinnedGeometry& g = f.geometry;
    // Makes a source vertex that differs by height, bones and run length. The three weights add up
    // to 0.875 whatever the number of bones listed.
    auto source = [](float z, std::initializer_list<uint8_t> bones, uint32_t run) {
        meshbuild::SourceVertex v;
        v.position[2] = z;
        int i = 0;
        for (uint8_t b : bones) v.bones[i++] = b;
        v.weights[0] = 0.5f, v.weights[1] = 0.25f, v.weights[2] = 0.125f;
        v.runLength = run;
        return v;
    };
    // Sorted by number of bones, from one to four, to match the piece's boneCounts below: one
    // vertex of each kind, 4 in all, equal to vertexCount. Bone numbers stay at 0 and 1 because
    // the skeleton has two bones.
    g.sources = {source(0.0f, {1}, 1), source(0.25f, {0, 1}, 0), source(0.5f, {1, 0, 1}, 0), source(0.75f, {0, 1, 0, 1}, 0)};
    eSkinnedPiece piece;
    piece.startIndex = 0;
    piece.firstSourceVertex = 0;
    piece.vertexCount = 4;
    piece.count = 2;
    piece.boneCounts[0] = 1, piece.boneCounts[1] = 1, piece.boneCounts[2] = 1, piece.boneCounts[3] = 1;
    g.parts[0].skinned = {piece};
    g.parts[0].morphs = {{0.5f, {{{10, -20, 30}, 2}}}};
    // Starts at index 6, after the skinned piece's two triangles, and its one triangle ends at 9,
    // the number of indices. It uses all 3 rigid vertices and is bound to bone 1.
    g.parts[1].rigid = {{6, 0, 3, 1, 1}};
    g.vertices = {V(0, 0, 0, 0, 0), V(0, 0, 1, 0, 1), V(1, 0, 1, 1, 1)};
    g.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    return f;
}

std::vector<uint8_t> StaticMeshBytes(const StaticMeshFixture& f, uint32_t version) {
    cMemoryStream stream;
    meshbuild::WriteStaticMesh(stream, *f.mesh, &f.geometry, version);
    return stream.Bytes();
}

std::vector<uint8_t> SkinnedMeshBytes(const SkinnedMeshFixture& f, uint32_t version) {
    cMemoryStream stream;
    meshbuild::WriteDynamicMesh(stream, *f.mesh, &f.geometry, version);
    return stream.Bytes();
}

// The damage is done before serialising, so the bytes carry it. The last member of an entry tells
// skinned bytes (true) from static ones.
std::vector<CorruptMesh> CorruptMeshes() {
    std::vector<CorruptMesh> out;
    auto statics = [&](const char* name, const std::function<void(StaticMeshFixture&)>& damage) {
        StaticMeshFixture f = MakeStaticMesh();
        damage(f);
        out.push_back({name, StaticMeshBytes(f), false});
    };
    auto skinned = [&](const char* name, const std::function<void(SkinnedMeshFixture&)>& damage) {
        SkinnedMeshFixture f = MakeSkinnedMesh();
        damage(f);
        out.push_back({name, SkinnedMeshBytes(f), true});
    };
    statics("BatchVerticesBeyond", [](StaticMeshFixture& f) { f.geometry.batches[1].vertexCount = 5; });
    statics("BatchIndicesBeyond", [](StaticMeshFixture& f) { f.geometry.batches[2].startIndex = 13; });
    // Level 1 starts at batch 2, so a count of 2 reaches 2 + 2 = 4 where there are 3 batches.
    statics("LevelBatchesBeyond", [](StaticMeshFixture& f) { f.mesh->levels[1].batchCount = 2; });
    // Keeps both top bits but raises the low part from 1 to 0x2001, or 8193, in a level of three
    // nodes.
    statics("NodeChildBeyond", [](StaticMeshFixture& f) { f.mesh->levels[0].nodes[0].childBits = 0xE001; });
    // The low bits are 0, so node 2 points back to node 0.
    statics("NodeChildBeforeNode", [](StaticMeshFixture& f) { f.mesh->levels[0].nodes[2].childBits = 0x8000; });
    // Batch 2 already has base vertex 0, so this assignment changes nothing but the last-in-run
    // flag.
    statics("RunWithoutLast", [](StaticMeshFixture& f) { f.geometry.batches[2].baseVertex = 0; });
    // This case must stay seventh, because the patch at the end finds it as out[6]. It keeps one
    // batch so that the stored count is 1, the value the patch searches for.
    statics("HugeBatchCount", [](StaticMeshFixture& f) { f.geometry.batches.resize(1); });  // count patched below
    statics("PartCountAbove65536", [](StaticMeshFixture& f) { f.mesh->partCount = eStaticMesh::kMaxParts + 1; });
    skinned("BoneParentNotBelow", [](SkinnedMeshFixture& f) { f.mesh->skeleton[1].parent = 1; });
    skinned("SkinBonesBeyond", [](SkinnedMeshFixture& f) { f.mesh->firstSkinBone = 1; });
    skinned("SourceBoneBeyond", [](SkinnedMeshFixture& f) { f.geometry.sources[3].bones[3] = 2; });
    skinned("RunLengthZero", [](SkinnedMeshFixture& f) {
        f.geometry.sources[0].runLength = 0;
        f.geometry.sources[0].weights[0] = f.geometry.sources[0].weights[1] = f.geometry.sources[0].weights[2] = 0;
        f.geometry.sources[0].bones[3] = 0;
    });
    skinned("RunPastPiece", [](SkinnedMeshFixture& f) { f.geometry.sources[0].runLength = 2; });
    // The counts then add up to 1 + 1 + 1 + 2 = 5 for 4 vertices.
    skinned("CountsAboveVertices", [](SkinnedMeshFixture& f) { f.geometry.parts[0].skinned[0].boneCounts[3] = 2; });
    // Splits the one piece in two and stores them in the wrong order: the first covers source
    // vertices 1 to 3 and the second covers vertex 0. The bone counts are adjusted to add up to 3
    // and 1, so the order is the only thing wrong.
    skinned("PieceBeforePartStart", [](SkinnedMeshFixture& f) {
        eSkinnedPiece later = f.geometry.parts[0].skinned[0];
        f.geometry.parts[0].skinned[0].firstSourceVertex = 1;
        f.geometry.parts[0].skinned[0].vertexCount = 3;
        f.geometry.parts[0].skinned[0].boneCounts[0] = 0;
        later.vertexCount = 1;
        later.boneCounts[1] = later.boneCounts[2] = later.boneCounts[3] = 0;
        f.geometry.parts[0].skinned.push_back(later);
    });
    skinned("RigidBeyondVertices", [](SkinnedMeshFixture& f) { f.geometry.parts[1].rigid[0].vertexCount = 4; });
    skinned("RigidBoneBeyond", [](SkinnedMeshFixture& f) { f.geometry.parts[1].rigid[0].bone = 2; });
    skinned("MorphDeltaBeyond", [](SkinnedMeshFixture& f) { f.geometry.parts[0].morphs[0].deltas[0].vertex = 4; });
    skinned("AimNodeBoneBeyond", [](SkinnedMeshFixture& f) { f.mesh->aimNodes[0].bone = 2; });
    skinned("HullIndexBeyond", [](SkinnedMeshFixture& f) { f.mesh->shadowHull->triangles[5] = 4; });
    skinned("PartCountAbove32", [](SkinnedMeshFixture& f) { f.mesh->partCount = 33; });
    // An absurd batch count: the stored count word of the one batch left says 0x7FFFFFFF.
    CorruptMesh& huge = out[6];
    // Searches from the end for a 16-bit 1 followed by a 32-bit 1, both little-endian, and
    // overwrites the second with FF FF FF 7F. Starting 6 short of the size keeps i + 5 inside the
    // buffer. The reference into out is taken after the last push_back, which could otherwise have
    // moved the entries.
    for (size_t i = huge.bytes.size() - 6; i-- > 0;) {
        if (huge.bytes[i] == 1 && huge.bytes[i + 1] == 0 && huge.bytes[i + 2] == 1 && huge.bytes[i + 3] == 0 &&
            huge.bytes[i + 4] == 0 && huge.bytes[i + 5] == 0) {
            huge.bytes[i + 2] = 0xFF, huge.bytes[i + 3] = 0xFF, huge.bytes[i + 4] = 0xFF, huge.bytes[i + 5] = 0x7F;
            break;
        }
    }
    return out;
}

MeshDevice::MeshDevice(uint32_t shaderFlags) {
    platform::SoftwareFactoryOptions options;
    platform::VideoFactory* factory = platform::CreateSoftwareFactory(options);
    platform::VideoPresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 64;
    platform::VideoDevice* device = nullptr;
    EXPECT_EQ(factory->CreateDevice(0, platform::DeviceKind::Hardware, 0, platform::createflags::HardwareVertexProcessing, &params, &device), platform::VideoResult::Ok);
    // The wrapper, not the bare device, goes into the global state, so calls made through that
    // state pass through the recorder.
    recording = new RecordingDevice(device);
    VideoDeviceState& state = GetVideoDeviceState();
    state.factory = factory;
    state.device = recording;
    state.shaderFlags = shaderFlags;
}

// Releases whatever the global state holds, so only one MeshDevice may exist at a time. The device
// goes before the factory that made it, and the reset leaves no stale pointers for the next test.
MeshDevice::~MeshDevice() {
    VideoDeviceState& state = GetVideoDeviceState();
    state.device->Release();
    state.factory->Release();
    state = VideoDeviceState{};
}

}  // namespace kit
