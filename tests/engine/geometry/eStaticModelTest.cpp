/*
 * Takes a static model from loading to drawing, on a small mesh whose batches can be told apart by
 * number. The fixture writes the mesh to bytes, reads it back and links it through handles to a
 * material set, a template and a model. Submit puts batches into a render queue, where the tests
 * read part numbers, opacity, keys and materials; Draw passes one queued item to a material that
 * records its arguments. A new walk needs a new stamp, because the model remembers which nodes a
 * stamp has already visited.
 */
#include "engine/geometry/eStaticModel.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eVertexColorStream.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/world/eSurfaceSet.h"
#include "tests/kit/kitMeshes.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Told apart by address alone: the tests compare an item's vertexFormat pointer with these two to
// see whether the coloured or the plain layout was chosen.
eVertexFormat colouredFormat, plainFormat;

// A model material whose pass hooks do nothing and whose Draw appends its arguments to calls, so a
// test can check them without rendering. With one instance per slot, the records of different
// materials stay apart.
class RecordingModelMtl final : public eModelMtl {
public:
    struct Call {
        uint16_t part;
        float positionScale;
        uint32_t flags;
        uint32_t light;
    };
    std::vector<Call> calls;
    RecordingModelMtl() {
        vertexFormat = &colouredFormat;
        plainVertexFormat = &plainFormat;
    }
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
    void Draw(const eRenderQueueItem* item, const cMatrix4&, float positionScale, uint32_t flags,
              const cColor& light) override {
        calls.push_back({item->part, positionScale, flags, light.value});
    }
};

// A geometry material that is not an eModelMtl. It feeds the paths that must tell the classes
// apart: CopyFrom given a foreign object, and an override list in which it has to be passed over.
class OtherMtl final : public eGeomMtl {
public:
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
};

meshbuild::Vertex V(float x, float y, float z) {
    meshbuild::Vertex v;
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    v.normal[2] = 1.0f;
    return v;
}

// Nodes and boxes are parallel arrays: box i bounds node i, so xRanges needs at least as many
// entries as nodes. The boxes differ in x only and span -1..1 in y and z, which lets the tests
// cull by x alone. firstBatch and batchCount give the level's range in the mesh-wide batch list: 0
// and 3 cover batches 0 to 2.
eMeshLevel Level(std::vector<eMeshNode> nodes, std::vector<std::pair<float, float>> xRanges, uint32_t batchCount,
                 uint32_t firstBatch) {
    eMeshLevel level;
    level.batchCount = batchCount;
    level.firstBatch = firstBatch;
    EXPECT_TRUE(level.nodes.Resize(int32_t(nodes.size())));
    EXPECT_TRUE(level.boxes.Resize(int32_t(nodes.size())));
    for (size_t i = 0; i < nodes.size(); ++i) {
        level.nodes[int32_t(i)] = nodes[i];
        level.boxes[int32_t(i)].first = {xRanges[i].first, -1.0f, -1.0f, 0.0f};
        level.boxes[int32_t(i)].second = {xRanges[i].second, 1.0f, 1.0f, 0.0f};
    }
    return level;
}

// Level 0: root (no run) over node 1 (x -10..-8, batch 0) and node 2 (x 8..10,
// batch 1, slot 1), both over the shared node 3 (x -9..9, batch 2). Levels 1
// and 2: one node each with batches 3 and 4.
kit::StaticMeshFixture ThreeLevelMesh(bool strip) {
    kit::StaticMeshFixture f;
    f.mesh = std::make_unique<eStaticMesh>();
    f.mesh->partCount = 1;
    f.mesh->radius = 12.0f;
    EXPECT_TRUE(f.mesh->levels.Resize(3));
    f.mesh->levels[0] = Level({{0xFFFF, 0xC001}, {0, 0x8003}, {1, 0x8003}, {2, 0}},
                              {{-10, 10}, {-10, -8}, {8, 10}, {-9, 9}}, 3, 0);
    f.mesh->levels[1] = Level({{3, 0}}, {{-10, 10}}, 1, 3);
    f.mesh->levels[2] = Level({{4, 0}}, {{-10, 10}}, 1, 4);
    // The first field packs the base vertex with the run bit: batch 4 starts at vertex 2 and uses
    // vertices 2 to 5, the last of the six below. The fourth field counts indices for a strip but
    // triangles for a list, hence 6 or 2 for the same index data. With the last-in-run bit set on
    // all five, a node brings in exactly one batch.
    for (uint32_t b = 0; b < 5; ++b) {
        eMeshBatch batch{kMeshBatchLastInRun | (b == 4 ? 2u : 0u), 0, 4, uint16_t(strip ? 6 : 2),
                         uint16_t(b == 1 ? 1 : 0)};
        f.geometry.batches.push_back(batch);
    }
    f.geometry.strip = strip;
    f.geometry.vertices = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0, 0, 1), V(1, 0, 1)};
    f.geometry.indices = {0, 1, 2, 0, 2, 3};
    return f;
}

// Holds one complete chain from mesh to model. Members are destroyed from the bottom up, so model
// and template go before the set, materials and mesh they refer to.
class StaticModels : public testing::Test {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        RegisterMaterialClasses();
        RegisterGeomTemplateClasses();
        RegisterStaticModelClasses();
        queue = std::make_unique<eRenderQueue>();
        // Mask 0x0F lets the test materials in as they are constructed; the pass test further down
        // uses 0x11 to keep them out.
        queue->Init(0x0F, nullptr);
    }
    // The triangle counter lives outside the fixture, so it is reset here to keep one test's draws
    // out of the next.
    void TearDown() override { FrameStatistics()[framestat::StaticTriangles] = 0; }
    // Sends the mesh through its byte form, so the tests run on what Read builds.
    // perInstanceColours is set before the bytes are made, since it has to travel with them.
    // Objects are registered before their handles are taken, and the template gets its mesh before
    // the model is initialised, because the model sizes its visit words from that mesh.
    void Build(bool strip = false, bool perInstanceColours = false) {
        kit::StaticMeshFixture f = ThreeLevelMesh(strip);
        f.mesh->perInstanceColours = perInstanceColours ? 1 : 0;
        cMemoryStream in(kit::StaticMeshBytes(f));
        ASSERT_TRUE(mesh.Read(in, nullptr));
        ASSERT_TRUE(mesh.RegisterHandle());
        ASSERT_TRUE(first.RegisterHandle());
        ASSERT_TRUE(second.RegisterHandle());
        ASSERT_TRUE(set.materials.Resize(2));
        set.materials[0] = first.GetHandle();
        set.materials[1] = second.GetHandle();
        ASSERT_TRUE(set.RegisterHandle());
        modelTemplate.mesh = mesh.GetHandle();
        modelTemplate.materialSet = set.GetHandle();
        modelTemplate.Initialise(nullptr, 0);
        model.geomTemplate = &modelTemplate;
        model.Initialise(nullptr, 0);
    }
    // A mask of 0x7F says the model is already known to lie wholly inside the frustum;
    // kFrustumRootMask makes the walk test the boxes. argument is the caller's fade, which shows
    // up as an item's opacity where no near or far fade applies. Submits that share a stamp count
    // as views of one walk. Camera and frustum go in by pointer, so a test sets them up before it
    // submits.
    eSubmitArgs Args(uint32_t stamp, uint32_t mask = 0x7F) {
        eSubmitArgs args;
        args.stamp = stamp;
        args.camera = &camera;
        args.frustum = &frustum;
        args.queue = queue.get();
        args.planeMask = mask;
        args.argument = 0.75f;
        return args;
    }
    // The model sits at the origin, so a view translation of -distance along y puts it exactly
    // that far from the camera; the fade test expects the same figure back in the depth key.
    void PlaceCamera(float distance) { camera.view.translation = cVector3{0.0f, -distance, 0.0f, 0.0f}; }
    // Batch numbers in queue order with duplicates kept, so a batch queued twice makes a
    // comparison fail.
    std::vector<uint16_t> Parts() const {
        std::vector<uint16_t> parts;
        for (int32_t i = 0; i < queue->count; ++i) parts.push_back(queue->items[i].part);
        return parts;
    }

    eStaticMesh mesh;
    RecordingModelMtl first, second;
    eModelMtlSet set;
    eStaticModelTemplate modelTemplate;
    eStaticModel model;
    eCamera camera;
    cFrustum frustum;
    std::unique_ptr<eRenderQueue> queue;
};

TEST_F(StaticModels, TemplateGetsDefaultDistancesAndModelItsSizes) {
    Build();
    // With no stored distances, Initialise gives the levels 1000 x (index + 1), hence 3000 for the
    // third. The model gets one array of visit words per level and one word per node: four for
    // level 0, one for level 2.
    ASSERT_EQ(modelTemplate.lodDistances.GetCount(), 3);
    EXPECT_FLOAT_EQ(modelTemplate.lodDistances[0], 1000.0f);
    EXPECT_FLOAT_EQ(modelTemplate.lodDistances[1], 2000.0f);
    EXPECT_FLOAT_EQ(modelTemplate.lodDistances[2], 3000.0f);
    EXPECT_FLOAT_EQ(model.radius, 12.0f);
    ASSERT_EQ(model.visitWords.GetCount(), 3);
    EXPECT_EQ(model.visitWords[0].GetCount(), 4);
    EXPECT_EQ(model.visitWords[2].GetCount(), 1);

    // Stored distances are kept; without mesh they are emptied.
    modelTemplate.lodDistances[1] = 1500.0f;
    modelTemplate.Initialise(nullptr, 0);
    EXPECT_FLOAT_EQ(modelTemplate.lodDistances[1], 1500.0f);
    modelTemplate.mesh = cObjectHandle{};
    modelTemplate.Initialise(nullptr, 0);
    EXPECT_EQ(modelTemplate.lodDistances.GetCount(), 0);
}

// The older template forms: version 3 with lists of two sets, version 4 with single sets; both end in the switch.
std::vector<uint8_t> OldTemplateBytes(uint32_t version, bool colours) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    eStaticModelTemplate base;
    // The qualified call writes the base class's part alone; a plain base.Write would pick the
    // template's own Write and its newer layout.
    base.eStaticGeomTemplate::Write(stream);
    cObjectHandle none;
    none.Write(chunk);
    // In version 3 a set takes a count and two handles, in version 4 a single handle, so over two
    // sets the older form is longer by 2 x (4 bytes + one handle).
    for (int set = 0; set < 2; ++set) {
        if (version < 4) {
            chunk.WriteUInt32(2);
            none.Write(chunk);
        }
        none.Write(chunk);
    }
    chunk.WriteFloat(25.0f);
    chunk.WriteUInt32(0);
    chunk.WriteBool(colours);
    // End comes before Bytes because the chunk's end offset is known only once its contents are
    // written.
    chunk.End();
    return stream.Bytes();
}

TEST_F(StaticModels, OlderTemplatesReadTheirSetsAndTheColourSwitch) {
    Build();
    for (uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        // Reset in each round, so a 1 afterwards can only come from this read: the switch stored
        // in an old template is handed on to the mesh it refers to.
        mesh.perInstanceColours = 0;
        eStaticModelTemplate read;
        read.mesh = mesh.GetHandle();  // a null reference leaves the handle as it is
        cMemoryStream in(OldTemplateBytes(version, true));
        ASSERT_TRUE(read.Read(in, nullptr));
        EXPECT_FLOAT_EQ(read.nearDistance, 25.0f);  // the dropped second entries kept the stream in step
        EXPECT_EQ(mesh.perInstanceColours, 1);
        ASSERT_EQ(read.lodDistances.GetCount(), 3);
        EXPECT_FLOAT_EQ(read.lodDistances[2], 3000.0f);
    }

    modelTemplate.nearDistance = 7.0f;
    modelTemplate.lodDistances[0] = 900.0f;
    cMemoryStream out;
    modelTemplate.Write(out);
    eStaticModelTemplate read;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_FLOAT_EQ(read.nearDistance, 7.0f);
    EXPECT_EQ(read.lodDistances.GetCount(), 0);  // the mesh reference did not resolve without a factory

    std::vector<uint8_t> bad = out.Bytes();
    bad[8] = 6;  // version word after marker and end offset
    cMemoryStream badIn(bad);
    EXPECT_FALSE(read.Read(badIn, nullptr));
}

TEST_F(StaticModels, ModelChunkRoundTripsWithItsValueAndColours) {
    Build(false, true);
    // Initialise makes the stream because the mesh asks for per-instance colours, with one entry
    // for each of its six vertices.
    ASSERT_NE(model.vertexColors, nullptr);
    EXPECT_EQ(model.vertexColors->count, 6u);
    model.vertexColors->colours[4] = 0x11223344u;
    model.instanceValue = 99;
    model.worldMatrix.translation = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    cMemoryStream out;
    model.Write(out);
    eStaticModel read;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.instanceValue, 99u);
    EXPECT_FLOAT_EQ(read.worldMatrix.translation.z, 3.0f);
    ASSERT_NE(read.vertexColors, nullptr);
    EXPECT_EQ(read.vertexColors->colours[4], 0x11223344u);

    // A copy keeps its own stream.
    eStaticModel copy;
    copy.CopyFrom(&model);
    EXPECT_EQ(copy.vertexColors, nullptr);
    EXPECT_EQ(copy.instanceValue, 99u);
    EXPECT_EQ(copy.visitWords.GetCount(), 3);
    // An object of another class is ignored, so the 5 set just before the call survives.
    OtherMtl notAModel;
    copy.instanceValue = 5;
    copy.CopyFrom(&notAModel);
    EXPECT_EQ(copy.instanceValue, 5u);
}

TEST_F(StaticModels, LevelChoiceAndFades) {
    Build();
    modelTemplate.nearDistance = 0.0f;
    struct Case {
        const char* name;
        float distance;
        float nearDistance;
        uint32_t cameraFlags;
        std::vector<uint16_t> parts;
        float opacity;
    };
    // With distances 1000, 2000 and 3000, 500 picks level 0 and 1500 level 1. Past the last
    // distance the model fades out until 3010, so 3005 gives 1 - 5 / 10 = 0.5. One unit beyond a
    // near distance of 50 the opacity is 0.5 too. Neither fade is multiplied with the caller's
    // value, as 0.75 x 0.5 would give 0.375.
    const Case cases[] = {
        {"Level0", 500.0f, 0.0f, 0, {0, 1, 2}, 0.75f},
        {"Level1AtCallersFade", 1500.0f, 0.0f, 0, {3}, 0.75f},
        {"FarFadeOfLastLevel", 3005.0f, 0.0f, 0, {4}, 0.5f},
        {"BeyondTheFarFade", 3010.0f, 0.0f, 0, {}, 0.0f},
        {"HiddenCloserThanNear", 40.0f, 50.0f, 0, {}, 0.0f},
        {"NearFade", 51.0f, 50.0f, 0, {0, 1, 2}, 0.5f},
        {"NearFadeOffByCameraFlag", 40.0f, 50.0f, eCamera::kFlagNearFade, {0, 1, 2}, 0.75f},
    };
    uint32_t stamp = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue->Init(0x0F, nullptr);
        modelTemplate.nearDistance = c.nearDistance;
        camera.flags = c.cameraFlags;
        PlaceCamera(c.distance);
        // Takes a fresh stamp per case: with a repeated one the nodes would count as visited in
        // this walk, and the later case would queue nothing.
        model.Submit(Args(stamp++));
        EXPECT_EQ(Parts(), c.parts);
        for (int32_t i = 0; i < queue->count; ++i) {
            EXPECT_FLOAT_EQ(queue->items[i].opacity, c.opacity);
            EXPECT_EQ(queue->items[i].depthKey, RenderDepthKey(c.distance));
        }
    }

    // Geometry flag bit 3 draws all of level 0 at any distance.
    queue->Init(0x0F, nullptr);
    camera.flags = 0;
    modelTemplate.nearDistance = 0.0f;
    PlaceCamera(5000.0f);
    // At 5000 the model is past the end of the far fade at 3010 and would queue nothing without
    // this flag.
    model.flags |= 0x08;
    model.Submit(Args(stamp++, kFrustumRootMask));
    EXPECT_EQ(Parts(), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(StaticModels, CullingWalksTheNodeTree) {
    Build();
    PlaceCamera(10.0f);
    // All inside: every batch of the level and every node stamped.
    model.Submit(Args(3, 0x7F));
    EXPECT_EQ(Parts(), (std::vector<uint16_t>{0, 1, 2}));
    // A visit word holds the stamp times four, so stamp 3 reads 12.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(model.visitWords[0][i], 12u);

    // A frustum over x -20..0 meets nodes 0, 1 and 3, not node 2.
    queue->Init(0x0F, nullptr);
    frustum.SetOrthographic(-100.0f, 100.0f, -20.0f, 0.0f, 100.0f, -100.0f);
    model.Submit(Args(4, kFrustumRootMask));
    EXPECT_EQ(Parts(), (std::vector<uint16_t>{0, 2}));
    // Stamp 4 would read 16; the old 12 shows that this walk did not mark node 2, whose box spans
    // x 8..10.
    EXPECT_EQ(model.visitWords[0][2], 12u);

    // Wide: node 3 is reached through both parents and submitted once, and again in the next walk.
    for (uint32_t stamp : {5u, 6u}) {
        queue->Init(0x0F, nullptr);
        frustum.SetOrthographic(-100.0f, 100.0f, -50.0f, 50.0f, 100.0f, -100.0f);
        model.Submit(Args(stamp, kFrustumRootMask));
        std::vector<uint16_t> parts = Parts();
        // Sorted because the order depends on the descent: node 3 can be reached through node 1
        // before node 2 is looked at.
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, (std::vector<uint16_t>{0, 1, 2}));
        EXPECT_EQ(model.visitWords[0][3], stamp * 4);
    }
}

// One walk reaching the model through several views (portals, rooms): each
// view is a plane mask and an orthographic frustum over x left..right.
struct View {
    uint32_t mask;
    float left, right;
};
struct ViewCase {
    const char* name;
    float cameraDistance;  // 10: level 0 (four nodes); 1500: level 1 (one node)
    bool levelWithoutNodes;
    bool levelZeroFlag;
    std::vector<View> views;
    std::vector<uint16_t> parts;  // sorted
};
// The two portals meet at x = 0. Root and node 3 reach into both, node 1 only into the left and
// node 2 only into the right. The left one alone yields batches 0 and 2, the right one 1 and 2, so
// the expected three need both.
constexpr View kLeft{kFrustumRootMask, -20.0f, 0.0f}, kRight{kFrustumRootMask, 0.0f, 20.0f};
constexpr View kInside{0x7F, -50.0f, 50.0f};
const ViewCase kViewCases[] = {
    // The second portal sees node 2 below the root the first one stamped.
    {"TwoPortals", 10.0f, false, false, {kLeft, kRight}, {0, 1, 2}},
    {"TwoRoomsWhollyInside", 10.0f, false, false, {kInside, kInside}, {0, 1, 2}},
    {"PortalThenWhollyInside", 10.0f, false, false, {kLeft, kInside}, {0, 1, 2}},
    {"WhollyInsideThenPortal", 10.0f, false, false, {kInside, kRight}, {0, 1, 2}},
    {"OneNodeLevel", 1500.0f, false, false, {kLeft, kRight}, {3}},
    {"LevelWithoutNodes", 1500.0f, true, false, {kLeft, kInside}, {3}},
    {"LevelZeroOwnerList", 5000.0f, false, true, {kLeft, kRight}, {0, 1, 2}},
};
class StaticModelViews : public StaticModels, public testing::WithParamInterface<ViewCase> {};

// Submits once per view with the same stamp and leaves the queue alone in between, so the sorted
// list reveals both a batch that a later view missed and one that was queued twice.
TEST_P(StaticModelViews, QueueEachBatchOncePerWalk) {
    const ViewCase& c = GetParam();
    Build();
    PlaceCamera(c.cameraDistance);
    // The level keeps its batch range, so batch 3 is still expected with the nodes gone.
    // Initialise runs again so that the model's visit words are sized for the emptied level.
    if (c.levelWithoutNodes) {
        mesh.levels[1].nodes.Clear();
        mesh.levels[1].boxes.Clear();
        model.Initialise(nullptr, 0);
    }
    if (c.levelZeroFlag) model.flags |= 0x08;
    for (uint32_t stamp : {7u, 8u}) {  // the next walk queues them again
        queue->Init(0x0F, nullptr);
        for (const View& view : c.views) {
            frustum.SetOrthographic(-100.0f, 100.0f, view.left, view.right, 100.0f, -100.0f);
            model.Submit(Args(stamp, view.mask));
        }
        std::vector<uint16_t> parts = Parts();
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, c.parts) << stamp;
    }
}
INSTANTIATE_TEST_SUITE_P(eStaticModel, StaticModelViews, testing::ValuesIn(kViewCases), kit::CaseName());

TEST_F(StaticModels, ItemsCarryMaterialsFormatsAndPasses) {
    Build();
    PlaceCamera(10.0f);
    RecordingModelMtl alternative, layer;
    ASSERT_TRUE(alternative.RegisterHandle());
    ASSERT_TRUE(layer.RegisterHandle());

    // Alternatives at the camera's material kind; layers queued with flags i + 1.
    ASSERT_TRUE(first.alternatives.Resize(2));
    first.alternatives[1] = alternative.GetHandle();
    ASSERT_TRUE(alternative.layers.Resize(1));
    alternative.layers[0] = layer.GetHandle();
    // Picks alternatives[1] for the first material; entry 0 stays empty. The second material has
    // no alternatives and is queued as it is.
    camera.spareWord = 1;
    model.Submit(Args(1));
    ASSERT_EQ(queue->count, 5);  // batches 0 and 2 with their layer, batch 1
    EXPECT_EQ(queue->items[0].material, &alternative);
    EXPECT_EQ(queue->items[0].vertexFormat, &plainFormat);
    EXPECT_EQ(queue->items[0].key & 0x3, 0);  // the low bits carry the pass flags
    EXPECT_EQ(queue->items[1].material, &layer);
    EXPECT_EQ(queue->items[1].key & 0x3, 1);
    EXPECT_EQ(queue->items[2].material, &second);
    // With -1 no alternative is chosen, so from here the first material itself is queued, without
    // the layer that belongs to its alternative.
    camera.spareWord = -1;

    // A missing material skips its batch; a flagged queue skips unflagged materials.
    queue->Init(0x0F, nullptr);
    set.materials[1] = cObjectHandle{};
    model.Submit(Args(2));
    EXPECT_EQ(Parts(), (std::vector<uint16_t>{0, 2}));
    queue->Init(0x11, nullptr);
    model.Submit(Args(3));
    EXPECT_EQ(queue->count, 0);
    // The material's mask now equals the queue's, so batches 0 and 2 return; batch 1 still has no
    // material.
    first.passMask = 0x11;
    model.Submit(Args(4));
    EXPECT_EQ(Parts(), (std::vector<uint16_t>{0, 2}));

    // Overrides: the first model material, or nothing.
    queue->Init(0x0F, nullptr);
    OtherMtl other;
    void* onlyOther[] = {&other};
    // Both submits below use stamp 5, yet the second queues three batches: a list without a model
    // material has to end the submit before any node is marked as visited. The override also
    // serves batch 1, whose own slot is still empty.
    eSubmitArgs args = Args(5);
    args.overrideCount = 1;
    args.overrides = onlyOther;
    model.Submit(args);
    EXPECT_EQ(queue->count, 0);
    void* list[] = {&other, &layer, &first};
    args.overrideCount = 3;
    args.overrides = list;
    model.Submit(args);
    ASSERT_EQ(queue->count, 3);
    for (int32_t i = 0; i < queue->count; ++i) EXPECT_EQ(queue->items[i].material, &layer);
}

TEST_F(StaticModels, ColouredFormatOnlyWithAColourStream) {
    Build(false, true);
    PlaceCamera(10.0f);
    ASSERT_NE(model.vertexColors, nullptr);
    // Without a device the stream has no buffer: the plain format.
    model.Submit(Args(1));
    ASSERT_GT(queue->count, 0);
    EXPECT_EQ(queue->items[0].vertexFormat, &plainFormat);
}

TEST_F(StaticModels, GetSurfaceThroughTheSurfaceSet) {
    Build();
    eSurfaceSet surfaces;
    ASSERT_TRUE(surfaces.surfaces.Resize(2));
    surfaces.surfaces[1].value = 0x4242u;
    ASSERT_TRUE(surfaces.RegisterHandle());
    // Starts at 7 so that a 0 afterwards proves GetSurface wrote it, for a missing set as well as
    // for index 2, one past the set's two entries.
    uint32_t handle = 7;
    model.GetSurface(&handle, 1);
    EXPECT_EQ(handle, 0u);  // no surface set yet
    modelTemplate.surfaceSet = surfaces.GetHandle();
    model.GetSurface(&handle, 1);
    EXPECT_EQ(handle, 0x4242u);
    model.GetSurface(&handle, 2);
    EXPECT_EQ(handle, 0u);
}

TEST_F(StaticModels, RemovalTakesEveryContactPairOfTheModelOut) {
    Build();
    model.OnRemovedFromScene();  // no world: nothing happens
    kit::PhysicsScene scene(kit::SurfaceValues{}, kit::Box(-100, -100, -100, 100, 100, 100), 500, 6000, 1000);
    eSurfaceSet surfaces;
    ASSERT_TRUE(surfaces.surfaces.Resize(1));
    surfaces.surfaces[0] = scene.surfaces[0]->GetHandle();
    ASSERT_TRUE(surfaces.RegisterHandle());
    modelTemplate.surfaceSet = surfaces.GetHandle();
    kit::StaticBoxes boxes(scene.surfaces[0]->GetHandle());
    for (uint16_t i = 0; i < 500; ++i) boxes.Add(1, 1, 1, i, &model);
    // Ten bodies, the first two touching each other: 5000 static pairs and one body pair.
    for (int32_t i = 0; i < 10; ++i) scene.AddSphere(0.5f, kit::Placed(i == 1 ? 0.5f : float(i) * 5.0f, 0, 0));
    ePhysicsBroadPhase& broadPhase = GetPhysicsWorld()->broadPhase;
    // Has room for more than the expected 5000, so the result is the real count and not the
    // array's limit.
    std::vector<eContactPair*> gathered(6000);
    ASSERT_EQ(broadPhase.GatherGeomPairs(&model, gathered.data(), 6000), 5000);
    model.OnRemovedFromScene();  // more than one gathering
    EXPECT_EQ(broadPhase.GatherGeomPairs(&model, gathered.data(), 6000), 0);
    // The pair between the two bodies stays, since neither belongs to the model.
    EXPECT_EQ(broadPhase.pairTree.count, 1);
}

class StaticModelDraw : public StaticModels, public testing::WithParamInterface<std::tuple<uint32_t, bool>> {};

TEST_P(StaticModelDraw, DrawsTheBatchWithThePathsStrides) {
    const uint32_t shaderFlags = std::get<0>(GetParam());
    const bool strip = std::get<1>(GetParam());
    // The device has to exist before Build, because without one the colour stream gets no vertex
    // buffer and the plain format would be chosen.
    kit::MeshDevice device(shaderFlags);
    Build(strip, true);
    PlaceCamera(10.0f);
    ASSERT_NE(model.vertexColors, nullptr);
    ASSERT_NE(model.vertexColors->buffer, nullptr);
    model.Submit(Args(1));
    ASSERT_EQ(queue->count, 3);
    EXPECT_EQ(queue->items[0].vertexFormat, &colouredFormat);
    // With no last drawn geometry the model counts as new, which sets bit 0 of the recorded flags.
    // The state is global, so it is set here instead of relying on what ran before.
    GetRenderFlushState().geometry = nullptr;
    const uint32_t triangles = FrameStatistics()[framestat::StaticTriangles];
    device.recording->ClearLines();
    model.Draw(&queue->items[0]);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_FLOAT_EQ(first.calls[0].positionScale, 0.0078125f);
    EXPECT_EQ(first.calls[0].flags, 1u);                 // new geometry, colours used
    EXPECT_EQ(first.calls[0].light, 0xFF000000u);
    const std::vector<std::string> streams = device.recording->Lines("SetStreamSource");
    // Stream 0 carries the mesh, at 16 bytes per vertex with shaders and 32 without; stream 1
    // carries the colours at 4 bytes per vertex.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NE(streams[0].find(shaderFlags != 0 ? ", 0, 16)" : ", 0, 32)"), std::string::npos) << streams[0];
    EXPECT_EQ(streams[1].find("SetStreamSource(1, "), 0u) << streams[1];
    EXPECT_NE(streams[1].find(", 0, 4)"), std::string::npos) << streams[1];
    const std::vector<std::string> draws = device.recording->Lines("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    const uint32_t primitives = strip ? 4u : 2u;
    // The first argument is the primitive type, 5 for a strip and 4 for a list, and the last is
    // the primitive count: a strip of six indices makes 6 - 2 = 4, the list 2.
    EXPECT_NE(draws[0].find(strip ? "(5, 0, 0, 4, 0, 4)" : "(4, 0, 0, 4, 0, 2)"), std::string::npos) << draws[0];
    EXPECT_EQ(FrameStatistics()[framestat::StaticTriangles], triangles + primitives);

    // Batch 4 (base vertex 2 with the run bit) drawn by the same model again: no new-geometry bit;
    // without its colours bit 2 and a white light.
    GetRenderFlushState().geometry = &model;
    // The item copied below still names the coloured format. Draw goes by the model's stream as it
    // is now, so it sets one stream only and reports white light.
    eVertexColorStream::Release(model.vertexColors);
    eRenderQueueItem item = queue->items[0];
    item.part = 4;
    device.recording->ClearLines();
    model.Draw(&item);
    ASSERT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(first.calls[1].flags, 4u);
    EXPECT_EQ(first.calls[1].light, 0xFFFFFFFFu);
    EXPECT_EQ(device.recording->Lines("SetStreamSource").size(), 1u);
    const std::vector<std::string> again = device.recording->Lines("DrawIndexedPrimitive");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].find(strip ? ", 2, 0, 4, 0, 4)" : ", 2, 0, 4, 0, 2)"), std::string::npos) << again[0];
    // The global state must not keep a pointer to the model, which is destroyed with the fixture.
    GetRenderFlushState().geometry = nullptr;
    // The mesh belongs to the fixture and outlives the local device, so its geometry is released
    // by hand first.
    ReleaseStaticGeometry(mesh.geometry);  // while the device is there
}

// Two shader settings times list and strip make four runs.
INSTANTIATE_TEST_SUITE_P(eStaticModel, StaticModelDraw,
                         testing::Combine(testing::Values(shaderflags::Vertex | shaderflags::Pixel, 0u),
                                          testing::Bool()));

}  // namespace
