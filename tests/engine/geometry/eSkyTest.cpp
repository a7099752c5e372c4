#include "engine/geometry/eSky.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/world/eRoomEnvironment.h"
#include "tests/engine/geometry/EffectsTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorld.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kit::TemplateGeom;

namespace {

class Skies : public testing::Test {
protected:
    void SetUp() override {
        RegisterEffectClasses();
        TemplateGeom::initialised = TemplateGeom::destroyed = 0;
    }

    eSkyGeomTemplate* AddPiece(eSky& sky, const cObject* geometryTemplate, uint8_t placed = 0, float scale = 1.0f) {
        const uint32_t index = sky.pieces.GetCount();
        EXPECT_TRUE(sky.pieces.Resize(index + 1));
        auto* piece = static_cast<eSkyGeomTemplate*>(CreateInPool<eSkyGeomTemplate>(objects.Pool(), &sky));
        piece->geometryTemplate = geometryTemplate->GetHandle();
        piece->placed = placed;
        piece->scale = scale;
        sky.pieces.SetElement(index, piece);
        return piece;
    }
    void SetBackground(eSky& sky, const std::vector<const cObject*>& templates) {
        ASSERT_TRUE(sky.backgroundTemplates.Resize(int32_t(templates.size())));
        for (size_t i = 0; i < templates.size(); ++i) sky.backgroundTemplates[int32_t(i)] = templates[i]->GetHandle();
    }
    static TemplateGeom* Instance(const cObjectArray& instances, uint32_t i) {
        return i < instances.GetCount() ? static_cast<TemplateGeom*>(instances.GetElement(i)) : nullptr;
    }

    effectskit::TemplateObjects objects;
    effectskit::GeometryLogLines log;
};

TEST_F(Skies, BackgroundItemsGoToPassKindZeroAndPlacedOnesKeepTheirKinds) {
    eSky* sky = objects.Make<eSky>();
    SetBackground(*sky, {objects.AddTemplate(), objects.AddTemplate()});
    AddPiece(*sky, objects.AddTemplate(), 1);
    sky->Initialise(objects.Pool(), 0);

    effectskit::RecordingParticleMtl material;  // asks for pass kind 4
    material.passKind = 4;
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(1, nullptr);
    std::vector<TemplateGeom*> instances = {Instance(sky->backgroundInstances, 0), Instance(sky->backgroundInstances, 1),
                                            Instance(sky->placedInstances, 0)};
    for (TemplateGeom* geom : instances) {
        ASSERT_NE(geom, nullptr);
        geom->onSubmit = [&queue, &material, geom] { queue->Add(&material, nullptr, 1, 0, nullptr, geom, 0, 0.0f, 1.0f, 1.0f); };
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(instances[size_t(i)]->flags & geomflags::OwnList, 0) << i;
        EXPECT_EQ(instances[size_t(i)]->scale, 1.0f);
        EXPECT_EQ(instances[size_t(i)]->flags & geomflags::ScaleAxes, geomflags::ScaleAxes);
    }

    queue->kindOverride = true;  // whatever was on before
    queue->overridePassKind = 6;
    eCamera camera;
    sky->Submit(9, &camera, camera.worldFrustum, queue.get());
    ASSERT_EQ(queue->count, 3);
    const uint32_t kinds[3] = {0, 0, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue->items[i].geometry, instances[size_t(i)]) << i;
        EXPECT_EQ(queue->items[i].PassKind(), kinds[i]) << i;
        EXPECT_EQ(instances[size_t(i)]->stamps, std::vector<uint32_t>{9}) << i;
        EXPECT_EQ(instances[size_t(i)]->planeMasks, std::vector<uint32_t>{kFrustumRootMask}) << i;
    }
    EXPECT_FALSE(queue->kindOverride);
    EXPECT_EQ(queue->overridePassKind, 2u);
    queue->Add(&material, nullptr, 1, 0, nullptr, instances[0], 0, 0.0f, 1.0f, 1.0f);  // a later submission
    EXPECT_EQ(queue->items[3].PassKind(), 4u);
    delete sky;
}

TEST_F(Skies, APieceWhoseTemplateIsGoneLeavesAnEmptySlotThatSubmitSkips) {
    eSky* sky = objects.Make<eSky>();
    kit::FakeGeomTemplate* kept = objects.AddTemplate();
    kit::FakeGeomTemplate* lost = objects.AddTemplate();
    kit::FakeGeomTemplate* lostBackground = objects.AddTemplate();
    SetBackground(*sky, {lostBackground});
    AddPiece(*sky, kept);
    AddPiece(*sky, lost, 1);
    sky->Initialise(objects.Pool(), 0);
    ASSERT_NE(Instance(sky->placedInstances, 1), nullptr);
    lost->UnregisterHandle();
    lostBackground->UnregisterHandle();
    sky->Initialise(objects.Pool(), 0);
    EXPECT_EQ(TemplateGeom::destroyed, 2);
    EXPECT_EQ(Instance(sky->placedInstances, 1), nullptr);
    EXPECT_EQ(Instance(sky->backgroundInstances, 0), nullptr);
    ASSERT_NE(Instance(sky->placedInstances, 0), nullptr);

    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(1, nullptr);
    eCamera camera;
    sky->Submit(3, &camera, camera.worldFrustum, queue.get());
    EXPECT_EQ(Instance(sky->placedInstances, 0)->stamps.size(), 1u);
    delete sky;
}

TEST_F(Skies, PiecesTakeTheirScaleAndPlacedOnesATransformThatStaysCleanWhenUnchanged) {
    eSky* sky = objects.Make<eSky>();
    AddPiece(*sky, objects.AddTemplate(), 0, 0.0f);
    eSkyGeomTemplate* placed = AddPiece(*sky, objects.AddTemplate(), 1, 2.0f);
    placed->position[0] = 1.0f, placed->position[1] = -2.0f, placed->position[2] = 30.0f;
    placed->heading = 30.0f;
    placed->pitch = -10.0f;
    sky->Initialise(objects.Pool(), 0);
    TemplateGeom* flat = Instance(sky->placedInstances, 0);
    TemplateGeom* standing = Instance(sky->placedInstances, 1);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(standing, nullptr);
    EXPECT_EQ(flat->scale, 1e-5f);
    EXPECT_EQ(flat->flags & (geomflags::ScaleAxes | geomflags::OwnList), geomflags::ScaleAxes | geomflags::OwnList);
    EXPECT_FALSE(flat->IsDirty());
    EXPECT_EQ(standing->scale, 2.0f);
    EXPECT_EQ(standing->flags & geomflags::OwnList, 0);
    EXPECT_TRUE(standing->IsDirty());
    standing->UpdateTransform();
    cMatrix3 rotation;
    rotation.SetFromHeadingPitch(30.0f, -10.0f);
    EXPECT_TRUE(standing->worldMatrix.rotation.Equals(rotation));
    EXPECT_EQ(standing->worldMatrix.translation.z, 30.0f);

    const int initialised = TemplateGeom::initialised;
    sky->Initialise(objects.Pool(), 0);
    EXPECT_EQ(Instance(sky->placedInstances, 1), standing);  // kept, initialised again
    EXPECT_EQ(TemplateGeom::initialised, initialised + 2);
    EXPECT_FALSE(standing->IsDirty());
    placed->position[2] = 31.0f;
    sky->Initialise(objects.Pool(), 0);
    EXPECT_TRUE(standing->IsDirty());
    delete sky;
}

TEST_F(Skies, BoundTwiceInOneWalkTheEnvironmentSubmitsItsSkyOnce) {
    SetSkySubmitHook(&SubmitSky);
    eSky* sky = objects.Make<eSky>();
    ASSERT_TRUE(sky->RegisterHandle());
    SetBackground(*sky, {objects.AddTemplate()});
    sky->Initialise(objects.Pool(), 0);
    eRoomEnvironment environment;
    environment.sky = sky->GetHandle();
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(1, nullptr);
    eCamera camera;
    environment.Bind(12, &camera, camera.worldFrustum, queue.get());
    environment.Bind(12, &camera, camera.worldFrustum, queue.get());  // a second room of the environment
    EXPECT_EQ(Instance(sky->backgroundInstances, 0)->stamps, std::vector<uint32_t>{12});
    environment.Bind(13, &camera, camera.worldFrustum, queue.get());
    EXPECT_EQ(Instance(sky->backgroundInstances, 0)->stamps.size(), 2u);

    environment.sky = objects.AddTemplate()->GetHandle();  // no sky: nothing drawn
    environment.Bind(14, &camera, camera.worldFrustum, queue.get());
    EXPECT_EQ(Instance(sky->backgroundInstances, 0)->stamps.size(), 2u);
    SetSkySubmitHook(nullptr);
    delete sky;
}

// ---- Stored forms ----

TEST_F(Skies, RoundTripsAndBuildsItsInstancesOnRead) {
    eSky* source = objects.Make<eSky>();
    source->SetName("dawn");
    SetBackground(*source, {objects.AddTemplate()});
    eSkyGeomTemplate* piece = AddPiece(*source, objects.AddTemplate(), 1, 3.0f);
    piece->position[1] = 4.0f;
    piece->heading = -20.0f;
    piece->pitch = 5.0f;
    AddPiece(*source, objects.AddTemplate());
    const std::vector<uint8_t> bytes = kit::Written(*source);
    cMemoryStream in(bytes);
    eSky* read = objects.Make<eSky>();
    ASSERT_TRUE(read->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*read)));
    ASSERT_NE(Instance(read->backgroundInstances, 0), nullptr);
    ASSERT_NE(Instance(read->placedInstances, 1), nullptr);
    EXPECT_EQ(Instance(read->placedInstances, 0)->scale, 3.0f);
    EXPECT_EQ(read->pieces.GetElement(0)->owner, read);

    eSky* copy = objects.Make<eSky>();
    copy->CopyFrom(source);
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*copy)));
    EXPECT_TRUE(log.lines.empty());
    for (eSky* sky : {source, read, copy}) delete sky;
}

TEST_F(Skies, AVersion4SkyMakesUnplacedPiecesWithItsScale) {
    eSky* named = objects.Make<eSky>();
    named->SetName("old");
    cArray<cObjectHandle> background, pieces;
    ASSERT_TRUE(background.Resize(1));
    background[0] = objects.AddTemplate()->GetHandle();
    ASSERT_TRUE(pieces.Resize(3));
    for (int i = 0; i < 3; ++i) pieces[i] = objects.AddTemplate()->GetHandle();
    cMemoryStream in(kit::OldSkyChunk(4, *named, 2.5f, background, pieces, {}));
    eSky* sky = objects.Make<eSky>();
    ASSERT_TRUE(sky->Read(in, objects.Pool()));
    ASSERT_EQ(sky->pieces.GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* piece = eSkyGeomTemplate::Cast(sky->pieces.GetElement(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->geometryTemplate, pieces[int32_t(i)]);
        EXPECT_EQ(piece->placed, 0);
        EXPECT_EQ(piece->scale, 2.5f);
        EXPECT_EQ(piece->owner, sky);
        ASSERT_NE(Instance(sky->placedInstances, i), nullptr);
        EXPECT_EQ(Instance(sky->placedInstances, i)->scale, 2.5f);
        EXPECT_NE(Instance(sky->placedInstances, i)->flags & geomflags::OwnList, 0);
    }
    EXPECT_NE(Instance(sky->backgroundInstances, 0), nullptr);
    delete sky;
    delete named;
}

TEST_F(Skies, AVersion3SkysInstancesTakeTheTemplatesOfTheirIndex) {
    eSky* named = objects.Make<eSky>();
    cArray<cObjectHandle> background;
    ASSERT_TRUE(background.Resize(2));
    background[0] = objects.AddTemplate()->GetHandle();
    background[1] = objects.AddTemplate()->GetHandle();
    TemplateGeom stored[2];
    cMemoryStream in(kit::OldSkyChunk(3, *named, 9.0f, background, {}, {&stored[0], &stored[1]}));
    eSky* sky = objects.Make<eSky>();
    ASSERT_TRUE(sky->Read(in, objects.Pool()));
    EXPECT_EQ(sky->pieces.GetCount(), 0u);
    ASSERT_EQ(sky->backgroundInstances.GetCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const TemplateGeom* geom = Instance(sky->backgroundInstances, i);
        ASSERT_NE(geom, nullptr) << i;
        EXPECT_EQ(geom->geomTemplate, background[int32_t(i)].Get()) << i;
        EXPECT_EQ(geom->scale, 1.0f) << i;  // the stored scale is not used
    }
    EXPECT_EQ(TemplateGeom::destroyed, 0);  // the stored instances are kept
    delete sky;
    delete named;
}

TEST_F(Skies, OtherVersionsFailWithTheStreamAfterTheChunk) {
    eSky* source = objects.Make<eSky>();
    eSky* sky = objects.Make<eSky>();
    for (uint8_t version : {2, 6}) {
        std::vector<uint8_t> bytes = kit::Written(*source);
        bytes[8] = version;
        const size_t size = bytes.size();
        bytes.insert(bytes.end(), {1, 2, 3, 4});
        cMemoryStream in(bytes);
        log.lines.clear();
        EXPECT_FALSE(sky->Read(in, objects.Pool()));
        EXPECT_EQ(in.GetPosition(), size);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    delete sky;
    delete source;
}

TEST_F(Skies, AHandleCountTheChunkCannotHoldFailsBeforeAnyAllocation) {
    eSky* source = objects.Make<eSky>();
    eSky* sky = objects.Make<eSky>();
    for (size_t fromEnd : {12, 8}) {  // the background count, then the piece count, before the end marker
        std::vector<uint8_t> bytes = kit::Written(*source);
        bytes[bytes.size() - fromEnd + 3] = 0x30;
        cMemoryStream in(bytes);
        log.lines.clear();
        EXPECT_FALSE(sky->Read(in, objects.Pool()));
        EXPECT_TRUE(in.IsFailed());
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(sky->backgroundTemplates.GetCount(), 0);
        EXPECT_EQ(sky->pieces.GetCount(), 0u);
    }
    delete sky;
    delete source;
}

}  // namespace
