/*
 * Checks how static and skinned meshes are read from bytes into device buffers, and what is left
 * when geometry is old, absent or corrupt. Fixtures from the test kit supply a mesh and its
 * geometry, get changed where a case needs it, and are turned into bytes that a fresh mesh reads.
 * A recording device shows which buffers were created and with what arguments, and the log sink
 * counts reported failures. Tests that create a device do so before the read, since the device's
 * shader flags pick the vertex form.
 */
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eStaticMesh.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eVideoDevice.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

class MeshTest : public testing::Test {
protected:
    void SetUp() override {
        kit::FakeShape::GetStaticType();
        SetGeometryLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> logLines;
};

// Copies size bytes out while the buffer is locked, as the pointer is only good until Unlock. The
// caller must not ask for more than the buffer holds, because nothing here checks size against it.
std::vector<uint8_t> BufferBytes(platform::VideoBuffer* buffer, size_t size) {
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), platform::VideoResult::Ok);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    EXPECT_EQ(buffer->Unlock(), platform::VideoResult::Ok);
    return bytes;
}

// Builds the vertex bytes a buffer should hold. The stride must be 16 or 32, since anything but 16
// is packed as the 32-byte form: vertex 2 starts at byte 32 in the first and at byte 64 in the
// second. The scale matters only to the 16-byte form, and callers pass 128 for static and 1024 for
// skinned meshes.
std::vector<uint8_t> Packed(const std::vector<meshbuild::Vertex>& vertices, uint32_t stride, float scale) {
    std::vector<uint8_t> out(vertices.size() * stride);
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (stride == 16) PackShaderVertex(vertices[i].position, vertices[i].normal, vertices[i].uv, scale, &out[i * 16]);
        else PackFixedVertex(vertices[i].position, vertices[i].normal, vertices[i].uv, &out[i * 32]);
    }
    return out;
}

// Pairs a device's shader flags with the vertex stride a mesh must then choose, so each path test
// runs once per form.
struct PathCase {
    const char* name;
    uint32_t shaderFlags;
    uint32_t stride;
};
const PathCase kPaths[] = {{"ShaderPath", 3, 16}, {"FixedFunction", 0, 32}};

class MeshPaths : public MeshTest, public testing::WithParamInterface<PathCase> {};

TEST_P(MeshPaths, StaticMeshKeepsThePathsFormInItsBuffers) {
    kit::MeshDevice device(GetParam().shaderFlags);
    kit::StaticMeshFixture f = kit::MakeStaticMesh();
    cMemoryStream stream(kit::StaticMeshBytes(f));
    eStaticMesh mesh;
    ASSERT_TRUE(mesh.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_NE(mesh.geometry, nullptr);
    EXPECT_EQ(mesh.geometry->vertexStride, GetParam().stride);
    EXPECT_EQ(mesh.geometry->batchCount, 3u);
    // The base vertex and the end-of-run flag share one word, so code that wants the plain base
    // vertex, 4 here, has to mask the flag off.
    EXPECT_EQ(mesh.geometry->batches[1].baseVertex, kMeshBatchLastInRun | 4);
    EXPECT_EQ(mesh.geometry->batches[1].materialSlot, 1);
    ASSERT_EQ(mesh.levels.GetCount(), 2);
    EXPECT_EQ(mesh.levels[0].nodes[0].childBits, 0xC001);
    const std::vector<uint8_t> expected = Packed(f.geometry.vertices, GetParam().stride, 128.0f);
    EXPECT_TRUE(kit::SameBytes(expected, BufferBytes(mesh.geometry->vertexBuffer, expected.size())));
    // Indices are 16 bits wide, hence two bytes each; they are compared as raw bytes and must be
    // the same on both paths.
    std::vector<uint8_t> indices(f.geometry.indices.size() * 2);
    std::memcpy(indices.data(), f.geometry.indices.data(), indices.size());
    EXPECT_TRUE(kit::SameBytes(indices, BufferBytes(mesh.geometry->indexBuffer, indices.size())));
    const auto created = device.recording->Lines("CreateVertexBuffer");
    ASSERT_EQ(created.size(), 1u);
    // The first number is the buffer size for eight vertices. The shader path must give "128, 0x8,
    // 0x0" and the fixed-function path "256, 0x8, 0x112".
    EXPECT_NE(created[0].find(std::to_string(8 * GetParam().stride) + ", 0x8, 0x" + (GetParam().stride == 16 ? "0" : "112")),
              std::string::npos)
        << created[0];
}

TEST_P(MeshPaths, SkinnedMeshKeepsThePathsFormAndItsParts) {
    kit::MeshDevice device(GetParam().shaderFlags);
    kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
    cMemoryStream stream(kit::SkinnedMeshBytes(f));
    eDynamicMesh mesh;
    ASSERT_TRUE(mesh.Read(stream, nullptr));
    ASSERT_NE(mesh.geometry, nullptr);
    const eSkinnedGeometry& g = *mesh.geometry;
    EXPECT_EQ(g.vertexStride, GetParam().stride);
    const std::vector<uint8_t> expected = Packed(f.geometry.vertices, GetParam().stride, 1024.0f);
    EXPECT_TRUE(kit::SameBytes(expected, BufferBytes(g.vertexBuffer, expected.size())));
    ASSERT_EQ(g.parts[0].skinnedCount, 1);
    EXPECT_EQ(g.parts[0].skinned[0].startIndex, 0u);
    EXPECT_EQ(g.parts[0].skinned[0].boneCounts[3], 1);
    EXPECT_EQ(g.parts[1].rigid[0].bone, 1);
    EXPECT_EQ(g.parts[1].rigid[0].startIndex, 6u);
    uint32_t run = 0;
    std::memcpy(&run, g.sourceVertices + 12, 4);
    EXPECT_EQ(run, 1u);
    EXPECT_EQ(mesh.morphSlotCount, 1);
    EXPECT_EQ(mesh.skeleton[1].local.translation.z, 1.0f);
    // The -1 undoes the bone's translation of +1 in z, and shows that translation sits in the
    // matrix's last row.
    EXPECT_EQ(mesh.inverseBinds[1].m[3][2], -1.0f);
    ASSERT_EQ(mesh.shapes.GetCount(), 1u);
    auto* shape = static_cast<kit::FakeShape*>(mesh.shapes.GetElement(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->value, 77u);
    EXPECT_EQ(shape->GetBoneIndex(), 1u);
    ASSERT_NE(mesh.shadowHull, nullptr);
    EXPECT_EQ(mesh.shadowHull->triangles[11], 3);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshPaths, testing::ValuesIn(kPaths), kit::CaseName());

TEST_F(MeshTest, BuffersAreMadeUnderTheDeviceLockFromALoaderThread) {
    kit::MeshDevice device(3);
    kit::StaticMeshFixture f = kit::MakeStaticMesh();
    const std::vector<uint8_t> bytes = kit::StaticMeshBytes(f);
    eStaticMesh mesh;
    bool ok = false;
    // The lock is taken before the loader starts, so the read cannot create its buffers first. It
    // has to be released before the join, or both threads would wait for each other. Checks in
    // between use EXPECT, because an early return would destroy a thread that is still joinable
    // and end the program.
    GetVideoDeviceLock().Lock();
    std::thread loader([&] {
        cMemoryStream stream(bytes);
        ok = mesh.Read(stream, nullptr);
    });
    // Gives the loader time to get as far as the lock. A loader that ignored the lock would
    // normally have created its buffer by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(device.recording->Lines("CreateVertexBuffer").empty());  // the loader waits for the lock
    GetVideoDeviceLock().Unlock();
    loader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(device.recording->Lines("CreateVertexBuffer").size(), 1u);
}

TEST_F(MeshTest, OldStaticMeshWithOldGeometryHasLevelsOnly) {
    kit::MeshDevice device(3);
    kit::StaticMeshFixture f = kit::MakeStaticMesh();
    // Geometry of version 1 inside a mesh of version 4 is passed over without failing the read:
    // the levels arrive, but geometry stays null and no vertex buffer is made.
    f.geometry.version = 1;
    cMemoryStream stream(kit::StaticMeshBytes(f, 4));
    eStaticMesh mesh;
    ASSERT_TRUE(mesh.Read(stream, nullptr));
    EXPECT_EQ(mesh.geometry, nullptr);
    ASSERT_EQ(mesh.levels.GetCount(), 2);
    EXPECT_EQ(mesh.levels[0].nodes.GetCount(), 3);
    EXPECT_EQ(mesh.levels[0].boxes[2].second.x, 1.0f);
    EXPECT_TRUE(device.recording->Lines("CreateVertexBuffer").empty());
}

TEST_F(MeshTest, WriteKeepsToTheDescriptiveDataAndReadsBackWithoutGeometry) {
    kit::StaticMeshFixture f = kit::MakeStaticMesh();
    f.mesh->reservedValue = 5;
    cMemoryStream stream;
    // Write leaves geometry out, so the mesh read back has a null geometry while its counts and
    // levels match.
    f.mesh->Write(stream);
    cMemoryStream back(stream.Bytes());
    eStaticMesh mesh;
    ASSERT_TRUE(mesh.Read(back, nullptr));
    EXPECT_EQ(mesh.geometry, nullptr);
    EXPECT_EQ(mesh.reservedValue, 5u);
    EXPECT_EQ(mesh.partCount, 2u);
    EXPECT_EQ(mesh.levels[1].firstBatch, 2u);

    kit::SkinnedMeshFixture s = kit::MakeSkinnedMesh();
    cMemoryStream skinned;
    s.mesh->Write(skinned);
    cMemoryStream skinnedBack(skinned.Bytes());
    eDynamicMesh dynamicMesh;
    ASSERT_TRUE(dynamicMesh.Read(skinnedBack, nullptr));
    EXPECT_EQ(dynamicMesh.geometry, nullptr);
    EXPECT_EQ(dynamicMesh.aimNodes[0].bone, 1u);
    EXPECT_EQ(dynamicMesh.shadowHull->edgeCount, 6u);
}

TEST_F(MeshTest, DynamicMeshVersions) {
    kit::MeshDevice device(3);
    // Versions on either side of the accepted ones must fail. The four extra bytes stand for
    // whatever follows in a stream: stopping right before them shows that a refused mesh is still
    // skipped to its exact end, so a caller can carry on from there.
    for (uint32_t version : {5u, 9u}) {
        kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
        std::vector<uint8_t> bytes = kit::SkinnedMeshBytes(f, version);
        bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC, 0xDD});
        cMemoryStream stream(bytes);
        eDynamicMesh mesh;
        EXPECT_FALSE(mesh.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size() - 4) << version;
    }
    kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
    // Version 6 is still accepted, but yields no shapes and no shadow hull, so users of a mesh
    // must cope with both being absent.
    cMemoryStream stream(kit::SkinnedMeshBytes(f, 6));
    eDynamicMesh mesh;
    ASSERT_TRUE(mesh.Read(stream, nullptr));
    EXPECT_EQ(mesh.shapes.GetCount(), 0u);
    EXPECT_EQ(mesh.shadowHull, nullptr);
    ASSERT_NE(mesh.geometry, nullptr);
    EXPECT_EQ(mesh.geometry->vertexCount, 3u);
}

TEST_F(MeshTest, FindBone) {
    kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
    cNameKey tip, none, empty;
    tip.SetText("tip");
    none.SetText("toe");
    // The second argument is the index to start from, and it is included in the search: "tip" is
    // bone 1, so starting at 0 or 1 finds it and starting at 2 gives -1.
    EXPECT_EQ(f.mesh->FindBone(tip, 0), 1);
    EXPECT_EQ(f.mesh->FindBone(tip, 1), 1);
    EXPECT_EQ(f.mesh->FindBone(tip, 2), -1);
    EXPECT_EQ(f.mesh->FindBone(none, 0), -1);
    EXPECT_EQ(f.mesh->FindBone(empty, 0), -1);
}

TEST_F(MeshTest, NoSkinnedVerticesKeepsRigidPiecesAndMorphSlotsAreTheLargestPerPart) {
    kit::MeshDevice device(0);
    kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
    // The skinned pieces and morphs of part 0 go together with the source vertices, so nothing in
    // that part still refers to them.
    f.geometry.sources.clear();
    f.geometry.parts[0].skinned.clear();
    f.geometry.parts[0].morphs.clear();
    f.geometry.parts[5].morphs = {{1.0f, {}}, {1.0f, {}}, {1.0f, {}}};
    f.geometry.parts[9].morphs = {{1.0f, {}}};
    cMemoryStream stream(kit::SkinnedMeshBytes(f));
    eDynamicMesh mesh;
    ASSERT_TRUE(mesh.Read(stream, nullptr));
    EXPECT_EQ(mesh.geometry->sourceVertexCount, 0u);
    EXPECT_EQ(mesh.geometry->parts[1].rigidCount, 1);
    // Parts 5 and 9 have three morphs and one; the slot count is the larger, 3, not the sum of 4.
    EXPECT_EQ(mesh.morphSlotCount, 3);
}

TEST_F(MeshTest, UnbuiltShapeKindsLeaveNulls) {
    kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
    cMemoryStream raw(kit::SkinnedMeshBytes(f));
    std::vector<uint8_t> bytes = raw.Bytes();
    // The shape's class id becomes the compound shape's, a kind without a factory yet.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        // Looks for 729 as a little-endian word, the bytes D9 02 00 00, at any offset. Replacing
        // it with 557 makes the first two bytes 2D 02. Only the first match is changed.
        if (bytes[i] == 729 % 256 && bytes[i + 1] == 729 / 256 && bytes[i + 2] == 0 && bytes[i + 3] == 0) {
            bytes[i] = 557 % 256, bytes[i + 1] = 557 / 256;
            break;
        }
    }
    cMemoryStream stream(bytes);
    eDynamicMesh mesh;
    ASSERT_TRUE(mesh.Read(stream, nullptr));
    // The array keeps its stored length with a null in the slot, so code walking the shapes must
    // check each element. The geometry still loads, so one unknown shape does not cost the mesh.
    ASSERT_EQ(mesh.shapes.GetCount(), 1u);
    EXPECT_EQ(mesh.shapes.GetElement(0), nullptr);
    ASSERT_NE(mesh.geometry, nullptr);
}

// A part count at its limit reads whether or not geometry follows. Written
// without geometry, the mesh holds fewer bytes than parts: nothing stored per
// part bounds the count, its limit does.
TEST_F(MeshTest, PartCountsAtTheirLimitReadWithAndWithoutGeometry) {
    kit::MeshDevice device(3);
    for (bool withGeometry : {true, false}) {
        kit::StaticMeshFixture f = kit::MakeStaticMesh();
        f.mesh->partCount = eStaticMesh::kMaxParts;
        cMemoryStream described;
        f.mesh->Write(described);
        const std::vector<uint8_t> bytes = withGeometry ? kit::StaticMeshBytes(f) : described.Bytes();
        ASSERT_LT(bytes.size(), eStaticMesh::kMaxParts);
        cMemoryStream stream(bytes);
        eStaticMesh mesh;
        EXPECT_TRUE(mesh.Read(stream, nullptr)) << withGeometry;
        EXPECT_EQ(mesh.partCount, eStaticMesh::kMaxParts);
        EXPECT_EQ(mesh.geometry != nullptr, withGeometry);
    }
    auto bareSkinned = [](uint32_t parts) {
        eDynamicMesh bare;
        bare.partCount = parts;
        cMemoryStream described;
        bare.Write(described);
        return described.Bytes();
    };
    const std::vector<uint8_t> bare = bareSkinned(kMeshPartSlots), fewer = bareSkinned(kMeshPartSlots - 1);
    // The two streams differ only in the part count, so the first mismatch finds it without fixing
    // the layout here. A number and the one below it always differ in their lowest byte, which
    // little-endian order stores first, so this is the start of the word. The 4 subtracted below
    // is the count itself.
    const size_t countAt = size_t(std::mismatch(bare.begin(), bare.end(), fewer.begin()).first - bare.begin());
    // Less than the three count bytes each part holds in a skinned geometry chunk.
    ASSERT_LT(bare.size() - countAt - 4, 3 * kMeshPartSlots);
    for (bool withGeometry : {true, false}) {
        kit::SkinnedMeshFixture f = kit::MakeSkinnedMesh();
        f.mesh->partCount = kMeshPartSlots;
        cMemoryStream stream(withGeometry ? kit::SkinnedMeshBytes(f) : bare);
        eDynamicMesh mesh;
        EXPECT_TRUE(mesh.Read(stream, nullptr)) << withGeometry;
        EXPECT_EQ(mesh.partCount, kMeshPartSlots);
        EXPECT_EQ(mesh.geometry != nullptr, withGeometry);
    }
    // Covers all four reads above: a count at its limit must not even be reported.
    EXPECT_EQ(logLines.size(), 0u);
}

class CorruptMeshes : public MeshTest, public testing::WithParamInterface<kit::CorruptMesh> {};

TEST_P(CorruptMeshes, FailWithOneLineAndNoBuffers) {
    kit::MeshDevice device(3);
    std::vector<uint8_t> bytes = GetParam().bytes;
    // Trailing bytes again mark where the damaged mesh ends; the position check below fails if the
    // read stops early or runs into them.
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    cMemoryStream stream(bytes);
    bool ok = true;
    if (GetParam().skinned) {
        eDynamicMesh mesh;
        ok = mesh.Read(stream, nullptr);
        EXPECT_EQ(mesh.geometry, nullptr);
        // A part count of zero shows that a failed read leaves no half-filled mesh, whichever
        // point it had reached.
        EXPECT_EQ(mesh.partCount, 0u);
    } else {
        eStaticMesh mesh;
        ok = mesh.Read(stream, nullptr);
        EXPECT_EQ(mesh.geometry, nullptr);
        EXPECT_EQ(mesh.partCount, 0u);
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 4);
    // Damage has to be found before any vertex buffer is created, so a failure leaves none on the
    // device to release.
    EXPECT_TRUE(device.recording->Lines("CreateVertexBuffer").empty());
}

INSTANTIATE_TEST_SUITE_P(Meshes, CorruptMeshes, testing::ValuesIn(kit::CorruptMeshes()), kit::CaseName());

}  // namespace
