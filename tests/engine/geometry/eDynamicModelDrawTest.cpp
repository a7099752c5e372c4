/*
 * Checks how a dynamic model gets from Submit to device calls. Submit picks the materials for the
 * parts, skins vertices into a shared cache and appends queue items; Draw then turns one item into
 * draw calls, so a test submits before it draws. The cached vertices and the shadow hull are tied
 * to the global frame counter, which the tests set by hand. ModelDraw runs its cases with and
 * without shader flags, and the plain tests at the end cover extrusion, instance colours and large
 * meshes.
 */
#include "engine/geometry/eDynamicModel.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eModelSkinning.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ModelDraw : public testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { Build(GetParam()); }
    // Each case starts in frame 1 with a skin chosen, an empty queue and the model updated by zero
    // ticks. The vertex caches and the dynamic buffer are created before the model.
    void Build(uint32_t shaderFlags) {
        f = kit::MakeModelFixture(shaderFlags);
        ASSERT_TRUE(CreateDynamicVertCaches());
        ASSERT_TRUE(CreateDynamicVertexBuffer());
        GetVideoFrameState().frameCounter = 1;
        model = kit::MakeModel(*f);
        model->SetSkinByIndex(0, 0, 0, 0);
        queue = std::make_unique<eRenderQueue>();
        queue->Init(1, nullptr);
        model->Update(0);
    }
    // The model goes first, while the buffers it was drawn through still exist. The fixture data
    // in f is freed later, with the members.
    void TearDown() override {
        model.reset();
        ReleaseDynamicVertexBuffer();
        ReleaseDynamicVertCaches();
    }
    // A call that is meant to queue needs a stamp not used by the call before it. Items are
    // appended, so a test that wants to count from zero resets the queue's count itself.
    void SubmitOnce(uint32_t stamp, int32_t overrideCount = 0, void* const* overrides = nullptr) {
        eSubmitArgs args;
        args.stamp = stamp;
        args.camera = &camera;
        args.queue = queue.get();
        args.argument = 1.0f;
        args.overrideCount = overrideCount;
        args.overrides = overrides;
        model->Submit(args);
    }
    std::vector<std::string> DeviceLines(const char* call) { return f->device->recording->Lines(call); }

    std::unique_ptr<kit::ModelFixture> f;
    std::unique_ptr<eDynamicModel> model;
    std::unique_ptr<eRenderQueue> queue;
    eCamera camera;
};

TEST_P(ModelDraw, QueuesOneItemPerPartOncePerStamp) {
    SubmitOnce(1);
    ASSERT_EQ(queue->count, 2);
    EXPECT_EQ(queue->items[0].part, 0);
    EXPECT_EQ(queue->items[0].material, f->materials[0].get());
    EXPECT_EQ(queue->items[1].material, f->materials[1].get());
    EXPECT_EQ(queue->items[0].vertexFormat, &kit::RecordingModelMtl::plainFormat);
    EXPECT_EQ(queue->items[0].alpha, 255);
    EXPECT_EQ(queue->items[0].geometry, model.get());
    SubmitOnce(1);
    EXPECT_EQ(queue->count, 2);

    // Further pass materials follow as passes 1, 2, ...
    ASSERT_TRUE(f->materials[1]->layers.Resize(1));
    f->materials[1]->layers[0] = f->materials[3]->GetHandle();
    // Three items join the first two, 2 + 3 = 5: one for each part's own material and one for the
    // extra layer of part 1, which comes last.
    SubmitOnce(2);
    ASSERT_EQ(queue->count, 5);
    EXPECT_EQ(queue->items[4].material, f->materials[3].get());
    EXPECT_EQ(queue->items[4].part, 1);
}

TEST_P(ModelDraw, OverridesAndMissingMaterials) {
    // A skin set is not a material, so alone it yields no items. In the second list it is passed
    // over, and material 3 stands in for both parts' own materials.
    void* notAMaterial[] = {f->skin.get()};
    SubmitOnce(1, 1, notAMaterial);
    EXPECT_EQ(queue->count, 0);
    void* overrides[] = {f->skin.get(), f->materials[3].get()};
    SubmitOnce(2, 2, overrides);
    ASSERT_EQ(queue->count, 2);
    EXPECT_EQ(queue->items[0].material, f->materials[3].get());
    EXPECT_EQ(queue->items[1].material, f->materials[3].get());

    queue->count = 0;
    f->sets[0]->materials[1] = cObjectHandle{};  // an empty slot draws nothing
    SubmitOnce(3);
    EXPECT_EQ(queue->count, 1);
    queue->count = 0;
    model->SetSkinVariant(7, 0);  // no variant
    SubmitOnce(4);
    EXPECT_EQ(queue->count, 0);
}

TEST_P(ModelDraw, CameraMaterialKindPicksTheAlternative) {
    ASSERT_TRUE(f->materials[0]->alternatives.Resize(2));
    f->materials[0]->alternatives[1] = f->materials[2]->GetHandle();
    // The camera's word is the index into the alternatives: 1 picks entry 1, which is material 2.
    camera.spareWord = 1;
    SubmitOnce(1);
    EXPECT_EQ(queue->items[0].material, f->materials[2].get());
    EXPECT_EQ(queue->items[1].material, f->materials[1].get());  // no alternative list
}

// The fade lasts 40 ticks, in halves of 20. At tick 10 the incoming skin is at 10 / 20 = 0.5 over
// a solid outgoing one; at tick 30 the outgoing skin is at 1 - 10 / 20 = 0.5 and the incoming one
// is solid. Each fading part queues a pair, outgoing first.
TEST_P(ModelDraw, CrossFadeHalves) {
    model->SetSkinVariant(1, 40);
    model->Update(10);  // first half: outgoing 1, incoming 10/20
    SubmitOnce(1);
    ASSERT_EQ(queue->count, 4);
    EXPECT_EQ(queue->items[0].material, f->materials[0].get());
    EXPECT_EQ(queue->items[0].alpha, 255);
    // Key bits 0x30 tell the pair apart: 0x10 marks the outgoing item and 0x20 the incoming one.
    EXPECT_EQ(queue->items[0].key & 0x30, 0x10);
    EXPECT_EQ(queue->items[1].material, f->materials[2].get());
    EXPECT_EQ(queue->items[1].alpha, RenderAlphaByte(0.5f));
    EXPECT_EQ(queue->items[1].key & 0x30, 0x20);
    queue->count = 0;
    model->Update(20);  // second half: outgoing 1 - 10/20, incoming 1
    SubmitOnce(2);
    EXPECT_EQ(queue->items[0].alpha, RenderAlphaByte(0.5f));
    EXPECT_EQ(queue->items[1].alpha, 255);

    // Both materials of a part with pass-mask bit 0x40: no cross-fade for it.
    queue->count = 0;
    f->materials[1]->passMask |= 0x40;
    f->materials[3]->passMask |= 0x40;
    SubmitOnce(3);
    // Part 0 still queues its pair, while part 1 queues only its outgoing material at full alpha:
    // 2 + 1 = 3.
    ASSERT_EQ(queue->count, 3);
    EXPECT_EQ(queue->items[2].material, f->materials[1].get());
    EXPECT_EQ(queue->items[2].alpha, 255);
}

TEST_P(ModelDraw, SkinsOncePerFrameAndKeepsWholeFrameStamps) {
    SubmitOnce(1);
    const int32_t used = GetDynamicVertCache(0).used;
    EXPECT_EQ(used, 4);  // the skinned part's four vertices
    EXPECT_TRUE(model->partStamps[0].valid);
    SubmitOnce(2);  // a second camera in the same frame
    EXPECT_EQ(GetDynamicVertCache(0).used, used);
    // 65 536 frames later the low 16 bits match again: still a new frame.
    GetVideoFrameState().frameCounter = 65537;
    const int32_t parts[] = {0};
    EXPECT_TRUE(model->PartsNeedSkinning(model->GetMesh(), 1, parts));
    SubmitOnce(3);
    EXPECT_EQ(GetDynamicVertCache(0).used, 2 * used);
    EXPECT_EQ(model->partStamps[0].frame, 65537u);
}

TEST_P(ModelDraw, FullCacheSkipsSkinnedPartsAndRigidPartsStillDraw) {
    // No room is left for the four skinned vertices, so Submit leaves the stamp invalid and Draw
    // skips that part without calling its material. The rigid part needs nothing from the cache.
    GetDynamicVertCache(0).used = int32_t(DynamicVertCacheCapacity());
    SubmitOnce(1);
    EXPECT_FALSE(model->partStamps[0].valid);
    f->device->recording->ClearLines();
    model->Draw(&queue->items[0]);
    EXPECT_TRUE(DeviceLines("DrawIndexedPrimitive").empty());
    EXPECT_TRUE(f->materials[0]->draws.empty());
    model->Draw(&queue->items[1]);
    EXPECT_EQ(DeviceLines("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(f->materials[1]->draws.size(), 1u);
}

TEST_P(ModelDraw, DrawsSkinnedPiecesFromTheCacheAndRigidPiecesByBone) {
    GetDynamicVertCache(0).used = 8;  // the part's reservation starts at 8
    SubmitOnce(1);
    ASSERT_EQ(model->partStamps[0].baseVertex, 8u);
    f->device->recording->ClearLines();
    model->Draw(&queue->items[0]);
    model->Draw(&queue->items[1]);
    const std::vector<std::string> draws = DeviceLines("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // Skinned piece: list, base 8, 4 vertices, start 0, 2 triangles; rigid piece: base 0, 3 vertices, start 6, 1.
    EXPECT_NE(draws[0].find("(4, 8, 0, 4, 0, 2)"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find("(4, 0, 0, 3, 6, 1)"), std::string::npos) << draws[1];
    ASSERT_EQ(f->materials[0]->draws.size(), 1u);
    EXPECT_EQ(f->materials[0]->draws[0], "0 5 FFFFFFFF 0.000");
    EXPECT_EQ(f->materials[1]->draws[0], "1 5 FFFFFFFF 1.000");  // bone 1's matrix, one unit up

    // The skinned vertices in the cache are the part skinned by the model's matrices.
    const uint32_t stride = DynamicVertCacheVertexSize();
    const uint8_t* cached = static_cast<const uint8_t*>(DynamicVertCacheLockRange(0, 8, 4));
    // The vertices are copied out before Unlock, after which the locked pointer may no longer be
    // used. The parity's low bit picks the buffer of the pair that is in use now.
    ASSERT_NE(cached, nullptr);
    std::vector<uint8_t> actual(cached, cached + 4 * stride);
    EXPECT_EQ(GetDynamicVertCache(0).buffers[DynamicVertCacheParity() & 1]->Unlock(),
              platform::VideoResult::Ok);
    const eDynamicMesh& mesh = *model->GetMesh();
    // The expected bytes come from the skinning function itself, given the same matrices and
    // stride. This checks what Submit passes on and where the result lands, not the skinning
    // arithmetic.
    std::vector<uint8_t> expected(4 * stride);
    SkinPartVertices(*mesh.geometry, mesh.geometry->parts[0], mesh.geometry->sourceVertices, 0, &model->skinMatrices[0],
                     mesh.positionScale, mesh.inversePositionScale, stride, expected.data());
    EXPECT_TRUE(kit::SameBytes(expected, actual));
}

// A strip of n indices holds n - 2 triangles: 4 give 2, and 2 give 0, for which no call is made.
// The leading 5 in the device line is the strip type, where lists show 4.
TEST_P(ModelDraw, StripsDrawTwoPrimitivesFewerThanTheirCount) {
    eSkinnedGeometry& g = *f->mesh->geometry;
    g.strip = 1;
    g.parts[0].skinned[0].count = 4;
    g.parts[1].rigid[0].count = 2;  // a strip of 2 indices draws nothing
    SubmitOnce(1);
    f->device->recording->ClearLines();
    model->Draw(&queue->items[0]);
    model->Draw(&queue->items[1]);
    const std::vector<std::string> draws = DeviceLines("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("(5, 0, 0, 4, 0, 2)"), std::string::npos) << draws[0];
}

TEST_P(ModelDraw, MaterialWithoutVertexFormatIssuesNoDraw) {
    SubmitOnce(1);
    // Works on a copy of the rigid part's item. That part needs no cached vertices, so the missing
    // format is the only reason for it not to draw.
    eRenderQueueItem item = queue->items[1];
    item.vertexFormat = nullptr;
    f->device->recording->ClearLines();
    model->Draw(&item);
    EXPECT_TRUE(DeviceLines("DrawIndexedPrimitive").empty());
}

TEST_P(ModelDraw, ShadowHullIsBuiltOncePerFrameAndDrawnOnlyThen) {
    eShadowHull& hull = *f->mesh->shadowHull;
    hull.part = 2;
    f->mesh->partCount = 3;
    ASSERT_TRUE(f->sets[0]->materials.Resize(3));
    f->sets[0]->materials[2] = f->materials[3]->GetHandle();
    // The mesh has gained a third part since the model was made, so the model is initialised
    // again, and its skin and update are repeated for the new part count.
    model->Initialise(nullptr, 1);
    model->SetSkinByIndex(0, 0, 0, 0);
    model->Update(0);
    SubmitOnce(1);
    // Light (0, 0, -1): three triangles face it (two at dot 0) and three edges part them: (3 + 3) x 6.
    ASSERT_TRUE(model->hullBatch.valid);
    EXPECT_EQ(model->hullBatch.count, 36u);
    const uint32_t first = model->hullBatch.first;
    SubmitOnce(2);
    EXPECT_EQ(model->hullBatch.first, first);
    f->device->recording->ClearLines();
    model->Draw(&queue->items[2]);
    EXPECT_EQ(f->materials[3]->draws.size(), 1u);
    EXPECT_EQ(DeviceLines("DrawPrimitive").size(), 1u);
    // The batch belongs to frame 1. With the counter at 2 and no new Submit it is out of date, so
    // Draw skips it and the material's draw count stays at 1.
    GetVideoFrameState().frameCounter = 2;
    model->Draw(&queue->items[2]);
    EXPECT_EQ(f->materials[3]->draws.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(eDynamicModel, ModelDraw, testing::Values(3u, 0u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param != 0 ? "Shaders" : "FixedFunction");
                         });

}  // namespace

namespace {

// Skinned pieces of every vertex form in the fixed-function path, and colours on rigid pieces.
TEST(eDynamicModelDraw, ExtrusionReadsCacheZeroBackIntoCacheOne) {
    auto f = kit::MakeModelFixture(0);
    ASSERT_TRUE(CreateDynamicVertCaches());
    GetVideoFrameState().frameCounter = 1;
    auto model = kit::MakeModel(*f);
    model->SetSkinByIndex(0, 0, 0, 0);
    model->Update(0);
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(1, nullptr);
    eCamera camera;
    eSubmitArgs args;
    args.stamp = 1, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
    model->Submit(args);
    f->materials[0]->passMask |= 0x20;  // extruding
    // The part starts at 0 in cache 0, so a start of 5 in cache 1 shows in the draw's base vertex
    // which cache was used.
    GetDynamicVertCache(1).used = 5;
    f->device->recording->ClearLines();
    model->Draw(&queue->items[0]);
    const std::vector<std::string> draws = f->device->recording->Lines("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("(4, 5, 0, 4, 0, 2)"), std::string::npos) << draws[0];
    const float* skinned = static_cast<const float*>(DynamicVertCacheLockRange(0, 0, 4));
    // A vertex is 8 floats in this path, with the position in 0 to 2 and the normal in 3 to 5, so
    // four vertices take 32.
    std::vector<float> source(skinned, skinned + 32);
    EXPECT_EQ(GetDynamicVertCache(0).buffers[DynamicVertCacheParity() & 1]->Unlock(),
              platform::VideoResult::Ok);
    const float* extruded = static_cast<const float*>(DynamicVertCacheLockRange(1, 5, 4));
    for (int v = 0; v < 4; ++v) {
        for (int a = 0; a < 3; ++a) {
            // The position moves by three times the normal: 1 with a normal of 1 becomes 4. The
            // normal itself is carried over unchanged.
            EXPECT_EQ(extruded[v * 8 + a], source[v * 8 + a] + source[v * 8 + 3 + a] * 3.0f) << v;
        }
        EXPECT_EQ(extruded[v * 8 + 5], source[v * 8 + 5]);
    }
    EXPECT_EQ(GetDynamicVertCache(1).buffers[DynamicVertCacheParity() & 1]->Unlock(),
              platform::VideoResult::Ok);
    // Draw took places 5 to 8 of cache 1, so the next four vertices start at 9, which is the value
    // returned.
    EXPECT_EQ(model->ExtrudeSkinnedVertices(3.0f, 0, 4), 9);
    // A cache that cannot lock gives -1 and the part is not drawn.
    GetDynamicVertCache(1).used = int32_t(DynamicVertCacheCapacity());
    EXPECT_EQ(model->ExtrudeSkinnedVertices(3.0f, 0, 4), -1);
    f->device->recording->ClearLines();
    model->Draw(&queue->items[0]);
    EXPECT_TRUE(f->device->recording->Lines("DrawIndexedPrimitive").empty());
    model.reset();
    ReleaseDynamicVertCaches();
}

TEST(eDynamicModelDraw, ColourRecordBindsOnlyWhenItsCountMatches) {
    auto f = kit::MakeModelFixture(3);
    f->mesh->perInstanceColours = 1;
    const uint32_t skinned = f->mesh->geometry->sourceVertexCount;
    f->mesh->geometry->sourceVertexCount = 0;  // no CPU-skinned vertices: colours are kept
    // The vertex count is changed before this call because the model gets its colour record when
    // it is made. The count is put back at the end.
    auto model = kit::MakeModel(*f);
    ASSERT_NE(model->instanceColours, nullptr);
    EXPECT_EQ(model->instanceColours->count, 3u);
    model->SetSkinByIndex(0, 0, 0, 0);
    model->Update(0);
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(1, nullptr);
    eCamera camera;
    eSubmitArgs args;
    args.stamp = 1, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
    model->Submit(args);
    EXPECT_EQ(queue->items[1].vertexFormat, &kit::RecordingModelMtl::format);  // the coloured format
    f->device->recording->ClearLines();
    model->Draw(&queue->items[1]);
    EXPECT_EQ(f->materials[1]->draws.back(), "1 1 FF000000 1.000");
    // One stream carries the geometry and the other the instance colours; with a count that does
    // not match, only the first is bound.
    EXPECT_EQ(f->device->recording->Lines("SetStreamSource").size(), 2u);
    model->instanceColours->count = 2;  // differs from the geometry: drawn without colours
    f->device->recording->ClearLines();
    model->Draw(&queue->items[1]);
    EXPECT_EQ(f->materials[1]->draws.back(), "1 5 FFFFFFFF 1.000");
    EXPECT_EQ(f->device->recording->Lines("SetStreamSource").size(), 1u);
    model->instanceColours->count = 3;
    f->mesh->geometry->sourceVertexCount = skinned;
}

// The work blocks follow the mesh: 300 skin bones and a 3500-vertex morphing
// part are skinned in full, nothing written past the blocks (checked under ASan).
TEST(eDynamicModelDraw, WorkBlocksAreSizedFromTheMesh) {
    kit::MeshDevice device(3);
    ASSERT_TRUE(CreateDynamicVertCaches());
    GetVideoFrameState().frameCounter = 1;
    constexpr uint32_t kBones = 300, kVertices = 3500;
    eDynamicMesh source;
    source.partCount = 1;
    source.radius = 1.0f;
    ASSERT_TRUE(source.skeleton.Resize(kBones));
    ASSERT_TRUE(source.inverseBinds.Resize(kBones));
    for (uint32_t b = 0; b < kBones; ++b) {
        source.skeleton[int32_t(b)].parent = b == 0 ? 0xFFFFFFFFu : b - 1;
        source.skeleton[int32_t(b)].local.SetIdentity();
        // Each bone sits 0.01 above its parent, and identity inverse binds leave the skin matrix
        // equal to the bone's place in the chain: 2.55 for bone 255 and 2.99 for bone 299.
        source.skeleton[int32_t(b)].local.translation = cVector3{0.0f, 0.0f, b == 0 ? 0.0f : 0.01f, 0.0f};
        source.inverseBinds[int32_t(b)].SetIdentity();
    }
    source.morphSlotCount = 1;
    meshbuild::SkinnedGeometry g;
    g.sources.resize(kVertices);
    for (uint32_t v = 0; v < kVertices; ++v) {
        g.sources[v].position[0] = float(v % 10) * 0.01f;
        g.sources[v].bones[0] = 255;
        // The first vertex carries the length of the run and the others 0, so the whole part is a
        // single run on bone 255.
        g.sources[v].runLength = v == 0 ? kVertices : 0;
    }
    eSkinnedPiece piece;
    piece.vertexCount = kVertices;
    piece.count = 1;
    piece.boneCounts[0] = kVertices;
    g.parts[0].skinned = {piece};
    // The one morph delta lands on the last vertex, 3499, so a work block that is too short would
    // be overrun at its end.
    g.parts[0].morphs = {{1.0f, {{{0, 0, 2}, uint16_t(kVertices - 1)}}}};
    g.vertices = {meshbuild::Vertex{}};
    g.indices = {0, 0, 0};
    cMemoryStream bytes;
    meshbuild::WriteDynamicMesh(bytes, source, &g);
    auto mesh = std::make_unique<eDynamicMesh>();
    cMemoryStream in(bytes.Bytes());
    ASSERT_TRUE(mesh->Read(in, nullptr));
    ASSERT_TRUE(mesh->RegisterHandle());

    eDynamicModelTemplate t;
    t.mesh = mesh->GetHandle();
    t.Initialise(nullptr, 0);
    eModelMtlSet set;
    kit::RecordingModelMtl material;
    ASSERT_TRUE(material.RegisterHandle());
    ASSERT_TRUE(set.materials.Resize(1));
    set.materials[0] = material.GetHandle();
    ASSERT_TRUE(set.RegisterHandle());
    eDynamicModel model;
    model.geomTemplate = &t;
    model.Initialise(nullptr, 1);
    model.variant = set.GetHandle();
    model.Update(0);
    EXPECT_EQ(model.skinMatrices.GetCount(), int32_t(kBones));
    EXPECT_GE(model.morphWork.GetCount(), int32_t(kVertices * 16));
    // Track 0 drives the morph slot at full weight. It is set after Update and before Submit,
    // which is where the part is skinned.
    model.floatTrackMask = 1;
    model.floatTrackValues[0] = 1.0f;
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(1, nullptr);
    eCamera camera;
    eSubmitArgs args;
    args.stamp = 1, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
    model.Submit(args);
    ASSERT_TRUE(model.partStamps[0].valid);
    // Matrix 299 is built: bone 299 sits 2.99 up the chain.
    EXPECT_NEAR(model.skinMatrices[299].m[3][2], 2.99f, 1e-4f);
    // The last vertex took the morph delta (2 units up) and bone 255's matrix (2.55 up).
    const uint8_t* out = static_cast<const uint8_t*>(DynamicVertCacheLockRange(0, 0, kVertices));
    const uint8_t* last = out + size_t(kVertices - 1) * 16;
    // A vertex is 16 bytes here, and its z is a signed 16-bit number, low byte first, in steps of
    // 1/1024: 4.55 is stored as about 4659. The tolerance of 0.002 is about two steps.
    const int16_t z = int16_t(last[4] | (last[5] << 8));
    EXPECT_NEAR(float(z) / 1024.0f, 4.55f, 2e-3f);
    EXPECT_EQ(GetDynamicVertCache(0).buffers[DynamicVertCacheParity() & 1]->Unlock(),
              platform::VideoResult::Ok);
    // The template is a local of this test, so the link is cut before the model's destructor runs.
    model.geomTemplate = nullptr;
    ReleaseDynamicVertCaches();
}

}  // namespace
