/*
 * Exercises a heightmap from submission to drawing, along with its vertex colours, surface lookup
 * and removal from the physics scene. The fixture builds a flat template from a temporary raw file
 * and gives its patches a recording material; Submit then fills a render queue with one item per
 * accepted patch, and Draw turns an item into a material call and device calls. A patch is
 * identified in the queue by a key with its row in the high four bits and its column in the low
 * four. The stamp passed to Submit decides whether the heightmap may be added again, so tests that
 * submit repeatedly have to change it.
 */
#include "engine/geometry/eHeightmap.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eVertexColorStream.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitMeshes.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Only the address matters: it lets a test recognise the material's format in a queue item.
eVertexFormat heightmapFormat;

// Records what the heightmap hands its material for each patch.
class RecordingHeightmapMtl final : public eHeightmapMtl {
public:
    struct Call {
        cVector3 offset;
        float patchSize;
        uint32_t orientation;
        uint32_t flags;
        float opacity;
    };
    std::vector<Call> calls;

    // Queue items take their vertex format from the material, so it must be set before anything is
    // submitted.
    RecordingHeightmapMtl() { vertexFormat = &heightmapFormat; }
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
    void Draw(eCamera*, eScene*, const cMatrix4&, float, float opacity, const cVector3& patchOffset, float patchSize,
              uint32_t orientation, eTexture*, uint32_t flags) override {
        // Keeps what varies by patch and drops the matrix and texture, so the draw test can
        // compare plain values.
        calls.push_back({patchOffset, patchSize, orientation, flags, opacity});
    }
};

// A geometry material that is not a heightmap material, used to show that such overrides are
// passed over.
class OtherMtl final : public eGeomMtl {
public:
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
};

class Heightmaps : public testing::Test {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        RegisterMaterialClasses();
        RegisterHeightmapClasses();
        std::string program;
        hadProgram = platform::GetProgramFilePath(program);
        savedProgram = program;
        platform::SetProgramFilePath((folder / "game").c_str());
        // Patches refer to their material by handle rather than by pointer, so it needs a handle
        // before MakeTemplate hands it out.
        ASSERT_TRUE(material.RegisterHandle());
        queue = std::make_unique<eRenderQueue>();
        queue->Init(0x0F, nullptr);
    }
    void TearDown() override {
        if (hadProgram) platform::SetProgramFilePath(savedProgram.c_str());
    }
    // A template over an n x n raw file of height 0.5 everywhere, every patch with the material.
    void MakeTemplate(int n) {
        std::string bytes;
        const float v = 0.5f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < n * n; ++i)
            for (int b = 0; b < 4; ++b) bytes.push_back(char(bits >> (8 * b)));
        ASSERT_TRUE(folder.WriteFile("Heightmaps/flat.raw", bytes));
        eHeightmapTemplate source;
        source.rawName.SetText("flat");
        source.size = n;
        // Four cells to a patch: 65 samples give 16 patches a side, 17 give 4 and 9 give 2.
        source.patchesPerSide = (n - 1) / 4;
        (void)source.patches.Resize(source.patchesPerSide * source.patchesPerSide);
        cMemoryStream stream;
        source.Write(stream);
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(heightmapTemplate.Read(in, nullptr));
        // References resolve through factories; the test hands the patches theirs directly.
        for (int32_t i = 0; i < heightmapTemplate.patches.GetCount(); ++i) {
            heightmapTemplate.patches[i].material = material.GetHandle();
            // A different value for each patch lets GetSurface's result be traced back to one
            // index.
            heightmapTemplate.patches[i].surface.value = 0x10000u + uint32_t(i);
        }
        heightmap.SetHeightmapTemplate(&heightmapTemplate);
        // Has to follow the template assignment, since the colour count and the radius are taken
        // from the template.
        heightmap.Initialise(nullptr, 0);
    }
    eSubmitArgs Args(uint32_t stamp, uint32_t mask = 0x7F) {
        eSubmitArgs args;
        args.stamp = stamp;
        args.camera = &camera;
        args.frustum = &camera.worldFrustum;
        args.queue = queue.get();
        args.planeMask = mask;
        // Ends up as the opacity of the queued items.
        args.argument = 0.75f;
        return args;
    }

    kit::TempFolder folder;
    std::string savedProgram;
    bool hadProgram = false;
    // Members are destroyed in reverse order, so the queue goes before the heightmap, the
    // heightmap before its template, and the material last. Moving these declarations would change
    // what outlives what.
    RecordingHeightmapMtl material;
    eHeightmapTemplate heightmapTemplate;
    eHeightmap heightmap;
    eCamera camera;
    std::unique_ptr<eRenderQueue> queue;
};

TEST_F(Heightmaps, WhollyInsideAddsEveryResolvedPatchOncePerStamp) {
    MakeTemplate(65);
    // Index 17 is 1 * 16 + 1, so its key would be 0x11; an empty handle makes Submit leave it out.
    heightmapTemplate.patches[17].material = cObjectHandle{};  // patch (1, 1) does not resolve
    // The offset is a 3-4-5 triangle, sqrt(30 * 30 + 40 * 40) = 50, which gives the round distance
    // expected in the depth key.
    heightmap.worldMatrix.translation = cVector3{30.0f, 40.0f, 0.0f, 0.0f};
    heightmap.Submit(Args(5));
    ASSERT_EQ(queue->count, 255);
    const eRenderQueueItem* found = nullptr;
    // Looks the item up by its key, so the test does not depend on the order in which patches are
    // queued.
    for (int32_t i = 0; i < queue->count; ++i)
        if (queue->items[i].part == 0x3A) found = &queue->items[i];
    ASSERT_NE(found, nullptr);
    const eRenderQueueItem& item = *found;
    EXPECT_EQ(item.material, &material);
    EXPECT_EQ(item.vertexFormat, &heightmapFormat);
    EXPECT_FLOAT_EQ(item.opacity, 0.75f);
    EXPECT_EQ(item.depthKey, RenderDepthKey(50.0f));
    for (int32_t i = 0; i < queue->count; ++i) EXPECT_NE(queue->items[i].part, 0x11);

    // Stamp 5 has already been used, so the count must stay put; the new stamp below adds another
    // 255, making 510.
    heightmap.Submit(Args(5));
    EXPECT_EQ(queue->count, 255);
    heightmap.Submit(Args(6));
    EXPECT_EQ(queue->count, 510);
}

TEST_F(Heightmaps, OverridesUseTheFirstHeightmapMaterialOrNothing) {
    MakeTemplate(17);
    OtherMtl other;
    RecordingHeightmapMtl second;
    void* onlyOther[] = {&other};
    eSubmitArgs args = Args(1);
    args.overrideCount = 1;
    args.overrides = onlyOther;
    heightmap.Submit(args);
    // Overrides without a usable material draw nothing; the patches' own material is not a
    // fallback.
    EXPECT_EQ(queue->count, 0);

    // The first entry is skipped as the wrong kind and the second wins, although the third would
    // fit as well.
    void* list[] = {&other, &second, &material};
    args = Args(2);
    args.overrideCount = 3;
    args.overrides = list;
    camera.worldFrustum.SetOrthographic(-1000.0f, 1000.0f, -1000.0f, 1000.0f, 1000.0f, -1000.0f);
    heightmap.Submit(args);
    // Size 17 gives 4 x 4 patches, and the volume set above is wide enough to hold them all.
    ASSERT_EQ(queue->count, 16);
    for (int32_t i = 0; i < queue->count; ++i) EXPECT_EQ(queue->items[i].material, &second);
}

TEST_F(Heightmaps, VolumeAddsOnlyThePatchesUnderItsBox) {
    MakeTemplate(65);  // patches 16 units wide, from -128 to 128, all at height 64
    void* list[] = {&material};
    struct Case {
        const char* name;
        float bottom, top;
        uint16_t queueMask;
        uint8_t patchMask;
        int32_t expected;
    };
    // The first three cases move only the height range around the ground at 64. The last two share
    // bit 0x01 between queue and material, yet a queue mask with 0x10 also demands that bit from
    // the material.
    const Case cases[] = {
        {"CoversTheHeights", 0.0f, 100.0f, 0x0F, 1, 4},
        {"BelowTheGround", 0.0f, 50.0f, 0x0F, 1, 0},
        {"AboveTheGround", 70.0f, 100.0f, 0x0F, 1, 0},
        {"FlaggedQueueSkipsUnflagged", 0.0f, 100.0f, 0x11, 0x01, 0},
        {"FlaggedQueueTakesFlagged", 0.0f, 100.0f, 0x11, 0x11, 4},
    };
    uint32_t stamp = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        material.passMask = c.patchMask;
        // Starting the queue afresh for each case resets its count, so the expected numbers do not
        // add up across cases.
        queue->Init(c.queueMask, nullptr);
        // x from -128 to -100, y from -200 to -100 (clamped at the edge), z as given.
        cFrustum volume;
        // The first pair of arguments is the y range and the second the x range, as the corner
        // check below confirms for x.
        volume.SetOrthographic(-200.0f, -100.0f, -128.0f, -100.0f, c.top, c.bottom);
        cVector3 corners[8];
        volume.GetCorners(corners);
        ASSERT_FLOAT_EQ(std::min(corners[0].x, corners[1].x), -128.0f);
        // A fresh stamp each time, or the second case onwards would add nothing whatever its
        // volume.
        eSubmitArgs args = Args(stamp++, kFrustumRootMask);
        args.frustum = &volume;
        args.overrideCount = 1;
        args.overrides = list;
        heightmap.Submit(args);
        ASSERT_EQ(queue->count, c.expected);
        std::vector<uint16_t> parts;
        for (int32_t i = 0; i < queue->count; ++i) parts.push_back(queue->items[i].part);
        // Queue order is not part of what is tested. In x, -128 to -100 touches columns 0 and 1,
        // the second starting at -112; y reaches rows 0 and 1 the same way.
        std::sort(parts.begin(), parts.end());
        if (c.expected == 4) {
            EXPECT_EQ(parts, (std::vector<uint16_t>{0x00, 0x01, 0x10, 0x11}));
        }
    }
}

TEST_F(Heightmaps, ReadWithoutColoursGetsTheDefaultStreamAndWrongCountsAreReplaced) {
    MakeTemplate(65);
    // Initialise has already given the heightmap a stream, which must be released before the
    // pointer is overwritten.
    eVertexColorStream::Release(heightmap.vertexColors);
    heightmap.vertexColors = eVertexColorStream::Create(nullptr, 3);  // does not fit the template
    cMemoryStream out;
    eHeightmap plain;
    plain.Write(out);
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(heightmap.Read(in, nullptr));
    // The stored heightmap had no colours, so reading drops the old stream instead of keeping it.
    EXPECT_EQ(heightmap.vertexColors, nullptr);
    heightmap.vertexColors = eVertexColorStream::Create(nullptr, 3);
    // Three colours cannot cover 256 * 25 = 6400 vertices, so the stream is replaced by a default
    // one.
    heightmap.Initialise(nullptr, 0);
    ASSERT_NE(heightmap.vertexColors, nullptr);
    ASSERT_EQ(heightmap.vertexColors->count, 6400u);
    EXPECT_EQ(heightmap.vertexColors->colours[0], 0x00FFFFFFu);
    // The top byte of a default colour is the vertex's index within its patch: 26 is index 1 of
    // the second patch, and 6399 is index 24, or 0x18, of the last.
    EXPECT_EQ(heightmap.vertexColors->colours[26], 0x01FFFFFFu);
    EXPECT_EQ(heightmap.vertexColors->colours[6399], 0x18FFFFFFu);
    EXPECT_FLOAT_EQ(heightmap.radius, heightmapTemplate.GetBoundingRadius());

    // A stored stream round-trips with its colours.
    heightmap.vertexColors->colours[7] = 0x12345678u;
    cMemoryStream again;
    heightmap.Write(again);
    // This copy has no template, so the stored colours are read without a vertex count to compare
    // them with.
    eHeightmap copy;
    cMemoryStream back(again.Bytes());
    ASSERT_TRUE(copy.Read(back, nullptr));
    ASSERT_NE(copy.vertexColors, nullptr);
    EXPECT_EQ(copy.vertexColors->colours[7], 0x12345678u);
}

TEST_F(Heightmaps, GetSurfaceGivesThePatchHandleAndZeroOutside) {
    MakeTemplate(9);
    // A starting value other than 0 shows that the lookup really writes its result.
    uint32_t handle = 7;
    heightmap.GetSurface(&handle, 3);
    EXPECT_EQ(handle, 0x10003u);
    // Size 9 has 2 x 2 patches, so 3 is the last valid index and 4 the first outside.
    heightmap.GetSurface(&handle, 4);
    EXPECT_EQ(handle, 0u);
}

// The parameter is the set of shader flags given to the device, so the same test covers both
// vertex forms.
class HeightmapDraw : public Heightmaps, public testing::WithParamInterface<uint32_t> {};

TEST_P(HeightmapDraw, Key3ADrawsPatch10And3WithTheStridesOfThePath) {
    const bool shaders = GetParam() != 0;
    kit::MeshDevice device(GetParam());
    ASSERT_TRUE(CreateHeightmapTemplateData());
    MakeTemplate(65);
    heightmap.Submit(Args(1));
    ASSERT_EQ(queue->count, 256);
    const eRenderQueueItem* found = nullptr;
    for (int32_t i = 0; i < queue->count; ++i)
        if (queue->items[i].part == 0x3A) found = &queue->items[i];
    ASSERT_NE(found, nullptr);
    const eRenderQueueItem& item = *found;
    // The counter is shared by the whole program, so the test compares the increase and not the
    // absolute value.
    const uint32_t triangles = FrameStatistics()[framestat::StaticTriangles];
    // Discards the calls recorded during setup, leaving only those made by Draw.
    device.recording->ClearLines();
    heightmap.Draw(&item);
    ASSERT_EQ(material.calls.size(), 1u);
    // Key 0x3A is row 3, column 10. Offsets count from the middle of the 16 x 16 grid: x = (10 -
    // 8) * 16 = 32 and y = (3 - 8) * 16 = -80.
    EXPECT_FLOAT_EQ(material.calls[0].offset.x, 32.0f);
    EXPECT_FLOAT_EQ(material.calls[0].offset.y, -80.0f);
    EXPECT_FLOAT_EQ(material.calls[0].patchSize, 16.0f);
    EXPECT_EQ(material.calls[0].flags, 1u);
    const std::vector<std::string> draws = device.recording->Lines("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    // The patch index is 3 * 16 + 10 = 58, so its vertices start at 58 * 25 = 1450. The indices
    // are relative to that base, cover 25 vertices and form 44 triangles.
    EXPECT_NE(draws[0].find("(5, 1450, 0, 25, 0, 44)"), std::string::npos) << draws[0];
    const std::vector<std::string> streams = device.recording->Lines("SetStreamSource");
    ASSERT_EQ(streams.size(), 2u);
    // The last number is the stride: 8 bytes for packed shader vertices, 48 for fixed-function
    // ones. Stream 1 carries the colours at 4 bytes each on both paths.
    EXPECT_NE(streams[0].find(shaders ? ", 0, 8)" : ", 0, 48)"), std::string::npos) << streams[0];
    EXPECT_EQ(streams[1].find("SetStreamSource(1, "), 0u) << streams[1];
    EXPECT_NE(streams[1].find(", 0, 4)"), std::string::npos) << streams[1];
    EXPECT_EQ(FrameStatistics()[framestat::StaticTriangles], triangles + 44);

    // A key outside a smaller template draws nothing.
    eRenderQueueItem outside = item;
    outside.part = 0x3A;
    // Now 4 patches a side, so row 3 still exists but column 10 does not. Draw must check the key
    // against the current template, as a queued item can be older than it.
    MakeTemplate(17);
    material.calls.clear();
    device.recording->ClearLines();
    heightmap.Draw(&outside);
    EXPECT_TRUE(material.calls.empty());
    EXPECT_TRUE(device.recording->Lines("DrawIndexedPrimitive").empty());
    // The device is local to this test and is destroyed before the fixture's members, so what was
    // created with it is released by hand here.
    eVertexColorStream::Release(heightmap.vertexColors);
    heightmapTemplate.ReleaseVertexData();
    ReleaseHeightmapTemplateData();
}

INSTANTIATE_TEST_SUITE_P(eHeightmap, HeightmapDraw, testing::Values(shaderflags::Vertex | shaderflags::Pixel, 0u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return info.param != 0 ? std::string("Shaders") : std::string("FixedFunction");
                         });

}  // namespace

// A heightmap leaving the scene takes its patches' pairs with it, so no pair
// keeps the address of an unloaded heightmap.
TEST(HeightmapPairs, LeavingTheSceneDropsThePairsOfItsPatches) {
    kit::PhysicsScene scene;
    eHeightmapTemplate heightmapTemplate;
    ASSERT_TRUE(heightmapTemplate.patches.Resize(4));
    for (int32_t p = 0; p < 4; ++p) heightmapTemplate.patches[p].surface = scene.surfaces[0]->GetHandle();
    // Held on the heap so that it can be freed while the scene lives on.
    auto heightmap = std::make_unique<eHeightmap>();
    heightmap->SetHeightmapTemplate(&heightmapTemplate);
    kit::StaticBoxes patches(scene.surfaces[0]->GetHandle());
    // Each box carries its patch number and the heightmap's address, so the resulting pairs are
    // attributed to this heightmap.
    for (uint16_t p = 0; p < 4; ++p) patches.Add(1, 1, 1, p, heightmap.get());
    scene.AddSphere(0.5f, kit::Placed(0, 0, 0));
    ePhysicsBroadPhase& broadPhase = GetPhysicsWorld()->broadPhase;
    eContactPair* gathered[8];
    // One pair for each of the four boxes with the sphere. Without this check, the later count of
    // 0 could pass for want of any pairs.
    ASSERT_EQ(broadPhase.GatherGeomPairs(heightmap.get(), gathered, 8), 4);
    heightmap->OnRemovedFromScene();
    EXPECT_EQ(broadPhase.GatherGeomPairs(heightmap.get(), gathered, 8), 0);
    patches.items.clear();  // gone from the scene, the cull no longer finds it
    heightmap.reset();
    // Wakes the bodies so that the following steps really process the sphere.
    scene.WakeAll();
    scene.Step(3);  // the step meets no pair of the freed heightmap
}
