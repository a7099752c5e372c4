/*
 * Follows camera effects from submission through the render queue to the device, and through their
 * stored form. A camera names effects by handle in slots and in fixed places; SubmitCameraEffects
 * turns their layers into queue items that point at the queue's copy of the camera, and Flush
 * draws those items. Materials and effects must therefore be registered before their handles are
 * taken, and the camera must be in the queue's table before submission. The first tests inspect
 * queue items, the middle ones compare chunk bytes, and the last ones read recorded draws,
 * vertices and device calls.
 */
#include "engine/geometry/eCameraEffect.h"

#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/video/eScene.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/geometry/EffectsTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using effectskit::RecordingSpriteMtl;

namespace {

// Bit 8 of an item's key. The tests compare the low nine bits with it, so the eight bits below
// must be zero.
constexpr uint16_t kEffectItemFlag = 256;

// An effect of one layer per material, in order, each of the given pass kind.
void AddLayers(eCameraEffect& effect, const std::vector<eMaterial*>& materials, uint32_t renderLayer = 3) {
    ASSERT_TRUE(effect.layers.Resize(uint32_t(materials.size())));
    for (size_t k = 0; k < materials.size(); ++k) {
        auto* layer = new eCameraEffectLayer(&effect);
        layer->renderLayer = renderLayer;
        // The handle is taken at this moment, so callers register the material first. A null entry
        // leaves the layer without a material, which is enough for the storage tests.
        if (materials[k] != nullptr) layer->material = materials[k]->GetHandle();
        effect.layers.SetElement(uint32_t(k), layer);
    }
}

// Writes the slot's fields directly, so the strength at submission is exactly the one given.
void SetSlot(eCamera& camera, uint32_t index, const eCameraEffect& effect, float strength) {
    eCameraEffectSlot& slot = camera.effects.slots[index];
    slot.active = 1;
    slot.strength = strength;
    slot.direction = 1.0f;
    slot.effect = effect.GetHandle();
}

class CameraEffects : public testing::Test {
protected:
    void SetUp() override {
        RegisterEffectClasses();
        // The mask is a global that one test changes, so it is set before each test and put back
        // afterwards.
        RenderFeatureMask = ~0xE000u;
        for (RecordingSpriteMtl& m : materials) ASSERT_TRUE(m.RegisterHandle());
        for (eCameraEffect* effect : {&first, &second}) ASSERT_TRUE(effect->RegisterHandle());
    }
    void TearDown() override { RenderFeatureMask = ~0xE000u; }

    RecordingSpriteMtl materials[3];
    eCameraEffect first, second;
    eCamera camera, other;
};

TEST_F(CameraEffects, SlotsThenFixedEffectsQueueTheirLiveLayersThroughTheCamerasCopy) {
    RecordingSpriteMtl stale;
    ASSERT_TRUE(stale.RegisterHandle());
    AddLayers(first, {&materials[0], &stale, &materials[1]}, 5);
    // The layer took its handle while the material was registered; now the handle no longer
    // resolves. The layer must be skipped without renumbering the next one, which keeps part 2.
    stale.UnregisterHandle();
    AddLayers(second, {&materials[2]}, 1);
    SetSlot(camera, 0, first, 1.0f);
    camera.effects.slots[0].active = 0;  // inactive: skipped
    SetSlot(camera, 1, second, 1.0f);
    camera.effects.slots[1].effect.value ^= 0x00020000u;  // stale: skipped
    SetSlot(camera, 2, first, 0.6f);
    // Set on the same camera as the slots, yet expected last in the queue, because slots are
    // submitted before fixed effects.
    camera.effects.fixedEffects[3] = second.GetHandle();

    // The other camera comes first in the table, so taking the first entry instead of searching
    // would give the wrong copy.
    auto queue = effectskit::QueueWithCameras({&other, &camera});
    eCamera* copy = queue->FindCamera(&camera);
    ASSERT_NE(copy, nullptr);
    SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());

    struct Expected {
        eMaterial* material;
        uint32_t passKind;
        uint16_t part, texture;
        uint8_t alpha;
    };
    // In these rows the low byte of the texture value is the layer index, as in 0x602 for layer 2.
    // The high byte is 3 for fixed effect 3 and 6 for slot 2, which is the slot index plus 4.
    // Strength 0.6 becomes the alpha, while a fixed effect gets the full 255.
    const Expected expected[] = {{&materials[0], 5, 0, 0x600, RenderAlphaByte(0.6f)},
                                 {&materials[1], 5, 2, 0x602, RenderAlphaByte(0.6f)},
                                 {&materials[2], 1, 0, 0x300, 255}};
    ASSERT_EQ(queue->count, 3);
    for (int i = 0; i < 3; ++i) {
        const eRenderQueueItem& item = queue->items[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.material, expected[i].material);
        EXPECT_EQ(item.PassKind(), expected[i].passKind);
        EXPECT_EQ(item.key & 0x1FF, kEffectItemFlag);
        EXPECT_EQ(item.camera, copy);
        EXPECT_EQ(item.part, expected[i].part);
        EXPECT_EQ(item.texture, expected[i].texture);
        EXPECT_EQ(item.alpha, expected[i].alpha);
        // Strength travels in the alpha alone, so opacity stays 1 even for the slot at 0.6.
        EXPECT_EQ(item.opacity, 1.0f);
        EXPECT_EQ(item.depthKey, 0);
    }
    // Items point at the geometry inside the effect itself, whose owner leads back to the effect.
    // The effect must therefore outlive the queue's use of its items.
    EXPECT_EQ(queue->items[0].geometry, &first.geometry);
    EXPECT_EQ(queue->items[2].geometry, &second.geometry);
    EXPECT_EQ(first.geometry.owner, &first);
}

TEST_F(CameraEffects, NothingIsQueuedWithoutTheFeatureBitOrTheCamerasCopy) {
    AddLayers(first, {&materials[0]});
    camera.effects.fixedEffects[0] = first.GetHandle();
    auto queue = effectskit::QueueWithCameras({&other});
    SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());  // not in the table
    EXPECT_EQ(queue->count, 0);

    ASSERT_TRUE(queue->AddCamera(&camera));
    // The camera is in the table now, so only the cleared bit can hold the layer back; setting it
    // again queues one item.
    RenderFeatureMask &= ~kFeatureCameraEffects;
    SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());
    EXPECT_EQ(queue->count, 0);
    RenderFeatureMask |= kFeatureCameraEffects;
    SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());
    EXPECT_EQ(queue->count, 1);
}

struct Motion {
    const char* name;
    float minimum, maximum, movement, turn, factor;
};
// The factor runs from minimum to maximum by the larger of movement / 10 and turn / 30, held at 1.
// For TheLargerOfTheTwo these are 0.3 and 0.8, so 0.2 + 0.6 * 0.8 = 0.68. At rest the minimum
// remains.
const Motion kMotions[] = {
    {"HalfFullSpeed", 0.0f, 1.0f, 5.0f, 0.0f, 0.5f},
    {"HalfFullTurn", 0.0f, 1.0f, 0.0f, 15.0f, 0.5f},
    {"FasterThanFullSpeed", 0.0f, 1.0f, 25.0f, 0.0f, 1.0f},
    {"TheLargerOfTheTwo", 0.2f, 0.8f, 3.0f, 24.0f, 0.68f},
    {"AtRest", 0.25f, 1.0f, 0.0f, 0.0f, 0.25f},
};
class MotionStrength : public CameraEffects, public testing::WithParamInterface<Motion> {};

TEST_P(MotionStrength, ScalesTheSlotStrength) {
    const Motion& m = GetParam();
    AddLayers(first, {&materials[0]});
    first.motionStrength = 1;
    first.minimumStrength = m.minimum;
    first.maximumStrength = m.maximum;
    // 0.6 and 0.8 are the sides of a right triangle with hypotenuse 1, so the vector's length is
    // exactly the movement. Reading a single component would give too small a speed.
    camera.smoothedMovement = {0.0f, m.movement * 0.6f, m.movement * 0.8f, 0.0f};
    camera.turn = m.turn;
    EXPECT_NEAR(first.GetMotionFactor(camera), m.factor, 1e-6f);
    SetSlot(camera, 4, first, 0.8f);
    auto queue = effectskit::QueueWithCameras({&camera});
    SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());
    ASSERT_EQ(queue->count, 1);
    // The motion factor multiplies the slot's strength before the conversion to a byte: at half
    // full speed, 0.8 * 0.5 = 0.4.
    EXPECT_EQ(queue->items[0].alpha, RenderAlphaByte(0.8f * first.GetMotionFactor(camera)));

    first.motionStrength = 0;  // a fixed effect is never scaled, nor is a plain slot
    EXPECT_EQ(first.GetMotionFactor(camera), 1.0f);
}
INSTANTIATE_TEST_SUITE_P(CameraEffects, MotionStrength, testing::ValuesIn(kMotions), kit::CaseName());

TEST_F(CameraEffects, OnlyIfLayerUsedCountsItemsOfItsPassKindForThisCameraAlone) {
    AddLayers(first, {&materials[0]}, 3);
    first.onlyIfLayerUsed = 1;
    camera.effects.fixedEffects[1] = first.GetHandle();
    auto queue = effectskit::QueueWithCameras({&camera, &other});
    eCameraEffectGeom someGeometry;
    // The queue is not emptied between calls, so each call reports only the items it added.
    auto submit = [&] {
        const int32_t before = queue->count;
        SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());
        return queue->count - before;
    };
    EXPECT_EQ(submit(), 0);  // an empty frame
    // The other viewport's items of that kind, and this camera's of another kind, do not count.
    queue->AddItem(&materials[1], nullptr, 3, 0, &other, &someGeometry, 0, 0.0f, 1.0f, 1.0f);
    queue->AddItem(&materials[1], nullptr, 2, 0, &camera, &someGeometry, 0, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(submit(), 0);
    // The first item to match both the pass kind and the camera, which is what lets the effect
    // through.
    queue->AddItem(&materials[1], nullptr, 3, 0, &camera, &someGeometry, 0, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(submit(), 1);

    // A render layer above 7 is masked by the queue, for the test as for the item.
    eCameraEffectLayer* layer = first.GetLayer(0);
    // 11 & 7 is 3, the kind already in use, so the layer passes the test and its item reports 3.
    layer->renderLayer = 11;
    EXPECT_EQ(submit(), 1);
    EXPECT_EQ(queue->items[queue->count - 1].PassKind(), 3u);
}

TEST_F(CameraEffects, AFullQueueKeepsItsLastItemAndDropsFurtherLayers) {
    AddLayers(first, {&materials[0], &materials[1]});
    camera.effects.fixedEffects[0] = first.GetHandle();
    auto queue = effectskit::QueueWithCameras({&camera});
    eCameraEffectGeom someGeometry;
    // Fills the queue up to one free place, leaving two layers to compete for it.
    while (queue->count < kRenderQueueItems - 1)
        ASSERT_NE(queue->AddItem(&materials[2], nullptr, 2, 0, &camera, &someGeometry, 0, 0.0f, 1.0f, 1.0f), nullptr);
    SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());
    ASSERT_EQ(queue->count, kRenderQueueItems);
    // The first layer takes the last place and the second is dropped, without overwriting an item
    // already queued.
    EXPECT_EQ(queue->items[kRenderQueueItems - 1].material, &materials[0]);
    EXPECT_EQ(queue->items[kRenderQueueItems - 1].texture, 0x000);
}

TEST(eCameraEffectSlot, AReadSlotIsBroughtIntoItsRanges) {
    struct Case {
        float strength, direction;
        int32_t duration;
        float readStrength, readDirection;
        int32_t readDuration;
    };
    // Strength is held between 0 and 1, and a negative duration becomes 0. A direction keeps only
    // its sign: 0.25 reads as 1 and -0.001 as -1, while 0 stays 0.
    const Case cases[] = {
        {1.75f, -1.5f, -600, 1.0f, -1.0f, 0},
        {-0.5f, 0.0f, 1200, 0.0f, 0.0f, 1200},  // a slot never set keeps direction 0
        {0.5f, 0.25f, INT32_MIN, 0.5f, 1.0f, 0},
        {0.25f, -0.001f, 0, 0.25f, -1.0f, 0},
    };
    for (const Case& c : cases) {
        uint8_t buffer[64] = {};
        cBitStream out(buffer, sizeof buffer);
        out.WriteBit(true);
        // The fields are written by hand in the order ReadBits takes them, so values outside the
        // ranges can reach the reader.
        out.WriteFixed(c.strength, 2, 10, true);
        out.WriteFixed(c.direction, 2, 10, true);
        // A negative duration goes out as a large unsigned number: INT32_MIN becomes 0x80000000.
        // The reader has to see it as negative again to bring it to 0.
        WriteCompactUInt32(out, uint32_t(c.duration));
        cObjectHandle{}.WriteBits(out);  // no effect
        cBitStream in(buffer, sizeof buffer);
        eCameraEffectSlot slot;
        ASSERT_TRUE(slot.ReadBits(in));
        EXPECT_EQ(slot.active, 1);
        EXPECT_EQ(slot.strength, c.readStrength) << c.strength;
        EXPECT_EQ(slot.direction, c.readDirection) << c.direction;
        EXPECT_EQ(slot.duration, c.readDuration) << c.duration;
    }
}

// ---- Stored forms ----

class CameraEffectChunks : public testing::Test {
protected:
    void SetUp() override { RegisterEffectClasses(); }
    kit::WorldObjects objects;
    // Collects the geometry log for the whole test, so a test can ask for silence or for exactly
    // one line.
    effectskit::GeometryLogLines log;
};

TEST_F(CameraEffectChunks, RoundTripAndCopy) {
    cObject* material = objects.AddObject();
    auto* source = objects.Make<eCameraEffect>();
    source->SetName("blur");
    AddLayers(*source, {nullptr, nullptr});
    // Only layer 0 gets a material, so the round trip covers both a set and an empty handle.
    source->GetLayer(0)->material = material->GetHandle();
    source->GetLayer(0)->fitToViewport = 1;
    source->GetLayer(1)->renderLayer = 6;
    source->noQuad = 1;
    source->onlyIfLayerUsed = 1;
    source->motionStrength = 1;
    source->minimumStrength = 0.1f;
    source->maximumStrength = 0.9f;
    source->fullSpeed = 4.0f;
    source->fullTurn = 12.0f;
    const std::vector<uint8_t> bytes = kit::Written(*source);
    cMemoryStream in(bytes);
    auto* read = objects.Make<eCameraEffect>();
    ASSERT_TRUE(read->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // Writing the result again compares all stored fields at once: a stored value that Read lost
    // or changed would show up as different bytes.
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*read)));
    ASSERT_NE(read->GetLayer(0), nullptr);
    EXPECT_EQ(read->GetLayer(0)->material.Get(), material);
    EXPECT_EQ(read->GetLayer(0)->owner, read);
    EXPECT_EQ(read->GetLayer(1)->renderLayer, 6u);

    auto* copy = objects.Make<eCameraEffect>();
    copy->CopyFrom(source);
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*copy)));
    EXPECT_NE(copy->GetLayer(0), source->GetLayer(0));  // cloned
    // A member-by-member copy would leave the layer and the embedded geometry owned by the source,
    // so both owners are checked.
    EXPECT_EQ(copy->GetLayer(0)->owner, copy);
    EXPECT_EQ(copy->geometry.owner, copy);
    EXPECT_TRUE(log.lines.empty());
    for (eCameraEffect* effect : {source, read, copy}) delete effect;
}

TEST_F(CameraEffectChunks, AVersion3LayerHasNoFitByte) {
    // A layer of version 3 holds just the render layer and the material handle. The word after
    // Close lies outside the chunk and must stay unread.
    const std::vector<uint8_t> bytes = kit::Bytes().Open(3).U32(2).U32(0xFFFFFFFFu).Close().U32(0x12345678u).Get();
    cMemoryStream in(bytes);
    eCameraEffectLayer layer;
    // Preset to 1, so the 0 expected below shows that Read resets a field the stored version
    // lacks.
    layer.fitToViewport = 1;
    ASSERT_TRUE(layer.Read(in, objects.Pool()));
    EXPECT_EQ(layer.renderLayer, 2u);
    EXPECT_EQ(layer.fitToViewport, 0);
    EXPECT_EQ(in.GetPosition(), bytes.size() - 4);
}

TEST_F(CameraEffectChunks, OtherVersionsFailWithTheStreamAfterTheChunk) {
    eCameraEffect effect;
    AddLayers(effect, {nullptr});
    eCameraEffectLayer layer;
    struct Case {
        cBase* object;
        uint32_t version;
    };
    // The versions next to the accepted ones: 3 and 5 for the effect, 2 and 5 for the layer, whose
    // version 3 is still read.
    for (const Case& c : {Case{&effect, 3}, Case{&effect, 5}, Case{&layer, 2}, Case{&layer, 5}}) {
        std::vector<uint8_t> bytes = c.object == &effect ? kit::Written(effect) : kit::Written(layer);
        // The word is little-endian, so changing its lowest byte is enough for these small
        // versions.
        bytes[8] = uint8_t(c.version);  // the version word after the marker and the end offset
        const size_t size = bytes.size();
        bytes.insert(bytes.end(), {0x78, 0x56, 0x34, 0x12});
        cMemoryStream in(bytes);
        // Cleared on each pass, so the count below belongs to this read alone.
        log.lines.clear();
        EXPECT_FALSE(c.object->Read(in, objects.Pool())) << c.version;
        EXPECT_EQ(in.GetPosition(), size) << c.version;
        EXPECT_EQ(log.lines.size(), 1u) << c.version;
    }
}

// ---- Drawing ----

class CameraEffectDraw : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterEffectClasses();
        StartWindowed(640, 480);
        for (RecordingSpriteMtl& m : sprites) ASSERT_TRUE(m.RegisterHandle());
        ASSERT_TRUE(effect.RegisterHandle());
        // The left half of the 640 x 480 window, so screen size and viewport size differ and the
        // tests can tell which one was used.
        const eScreenRect left{0, 0, 320, 480};
        camera.SetViewport(&left, true);
    }

    // The camera's effects queued and flushed in one scene.
    void DrawEffects() {
        // The queue is destroyed when this function returns, so copy may afterwards be compared as
        // an address but not dereferenced.
        auto queue = effectskit::QueueWithCameras({&camera});
        copy = queue->FindCamera(&camera);
        VideoBeginScene();
        SubmitCameraEffects(&camera, 1, camera.worldFrustum, queue.get());
        queue->Flush(true);
        VideoEndScene();
    }

    RecordingSpriteMtl sprites[2];
    eCameraEffect effect;
    eCamera camera;
    eCamera* copy = nullptr;
};

TEST_F(CameraEffectDraw, TheSpriteDrawsThenAQuadFillsTheViewportAndThePassEnds) {
    AddLayers(effect, {&sprites[0], &sprites[1]});
    effect.GetLayer(0)->fitToViewport = 1;
    SetSlot(camera, 3, effect, 0.5f);
    const uint32_t generation = RenderTargetGeneration();
    // Counted before drawing, so the viewport calls made during set-up are left out of the search
    // below.
    const size_t lines = videokit::Recording()->Lines().size();
    DrawEffects();

    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(sprites[k].draws.size(), 1u);
        const effectskit::MaterialDraw& draw = sprites[k].draws[0];
        EXPECT_EQ(draw.camera, copy);
        // The strength becomes the top byte, over white in the lower three.
        EXPECT_EQ(draw.colour, uint32_t(RenderAlphaByte(0.5f)) << 24 | 0xFFFFFFu);
        EXPECT_EQ(draw.values[0], 1.0f);  // the item's value
        const cMatrix4 identity = cMatrix4::GetIdentity();
        EXPECT_EQ(std::memcmp(&draw.world, &identity, sizeof(cMatrix4)), 0);
        EXPECT_EQ(sprites[k].endPasses, 1);
    }
    // The generation goes up once for each layer drawn, hence by 2 here.
    EXPECT_EQ(RenderTargetGeneration(), generation + 2);

    // The quad spans the copy's extents, 320 x 480; the fitted layer's texture
    // coordinates are the viewport's share of the 640 x 480 screen.
    const float fitted[4][2] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}};
    const float whole[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    // The quad is centred on the origin in the x-z plane: 320 / 2 = 160 and 480 / 2 = 240 to
    // either side. The three tables share one corner order, and the v coordinate runs against z.
    const float corners[4][2] = {{-160.0f, -240.0f}, {160.0f, -240.0f}, {-160.0f, 240.0f}, {160.0f, 240.0f}};
    for (int k = 0; k < 2; ++k) {
        // The material is drawn before the quad is written, so the next vertex recorded at that
        // draw is the quad's first.
        const std::vector<effectskit::DynamicVertex> quad =
            effectskit::ReadDynamicVertices(sprites[k].draws[0].nextVertex, 4);
        ASSERT_EQ(quad.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "layer " << k << " corner " << i);
            EXPECT_EQ(quad[i].position[0], corners[i][0]);
            EXPECT_EQ(quad[i].position[1], 0.0f);
            EXPECT_EQ(quad[i].position[2], corners[i][1]);
            EXPECT_EQ(quad[i].colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(quad[i].uv[0], (k == 0 ? fitted : whole)[i][0]);
            EXPECT_FLOAT_EQ(quad[i].uv[1], (k == 0 ? fitted : whole)[i][1]);
        }
    }
    // Each layer resets the viewport to the screen before setting the camera's.
    const std::vector<std::string> drawn = videokit::LinesFrom(lines);
    int found = 0;
    // Looks for a full-screen call directly followed by the camera's. Stopping one line early
    // keeps i + 1 in range, also when nothing was logged, and rfind with position 0 tests the
    // start of a line.
    for (size_t i = 0; i + 1 < drawn.size(); ++i) {
        if (drawn[i].rfind("SetViewport(0, 0, 640, 480", 0) == 0 && drawn[i + 1].rfind("SetViewport(0, 0, 320, 480", 0) == 0)
            ++found;
    }
    EXPECT_EQ(found, 2);
    // The device is left with the last layer's viewport; it is not put back to the screen.
    eScreenRect viewport;
    GetDeviceViewport(&viewport);
    EXPECT_EQ(viewport, (eScreenRect{0, 0, 320, 480}));
}

TEST_F(CameraEffectDraw, NoQuadLeavesTheDrawToTheMaterial) {
    AddLayers(effect, {&sprites[0]});
    effect.noQuad = 1;
    camera.effects.fixedEffects[2] = effect.GetHandle();
    const uint32_t generation = RenderTargetGeneration();
    // Start-up may already have drawn, so the count is compared with its earlier value and not
    // with 0.
    const uint32_t quads = uint32_t(videokit::Recording()->Lines("DrawIndexedPrimitive").size());
    DrawEffects();
    ASSERT_EQ(sprites[0].draws.size(), 1u);
    // A fixed effect has no strength to apply, so the colour is opaque white.
    EXPECT_EQ(sprites[0].draws[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(videokit::Recording()->Lines("DrawIndexedPrimitive").size(), quads);
    EXPECT_EQ(sprites[0].endPasses, 1);
    // The generation still goes up without a quad, since the material was drawn and its pass
    // ended.
    EXPECT_EQ(RenderTargetGeneration(), generation + 1);
}

TEST_F(CameraEffectDraw, AMaterialOfAnotherFamilyDrawsNothingAndIsReportedOnce) {
    effectskit::RecordingParticleMtl particles;
    particles.SetName("dust");
    ASSERT_TRUE(particles.RegisterHandle());
    AddLayers(effect, {&particles});
    camera.effects.fixedEffects[0] = effect.GetHandle();
    // Created after the set-up, so only lines from the two draws below are collected.
    effectskit::GeometryLogLines log;
    const uint32_t generation = RenderTargetGeneration();
    DrawEffects();
    // The second frame meets the same material again; the single log line below shows that the
    // report is not repeated.
    DrawEffects();
    EXPECT_TRUE(particles.draws.empty());
    // A refused material must not count as a drawn layer, so the generation stays as it was.
    EXPECT_EQ(RenderTargetGeneration(), generation);
    ASSERT_EQ(log.lines.size(), 1u);
    // The line has to contain the material's name, so that the wrong material can be found.
    EXPECT_NE(log.lines[0].find("dust"), std::string::npos);
}

}  // namespace
