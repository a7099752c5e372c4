// Sub-geometry controllers: their configurations, the entity making them,
// the fade, placement and particle target updates, and their blocks.
#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eParticleSystem.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcSubGeomConfigs.h"
#include "game/entity/gcSubGeomController.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kit::Written;

bool ReadInto(cBase& object, const std::vector<uint8_t>& bytes) {
    cMemoryStream stream(bytes);
    return object.Read(stream, GetGamePool());
}

// The blocks of one controller written in a full walk and read into another.
class Blocks {
public:
    // Starts again at the front of the buffer on every call and returns the length in bits, which
    // lets tests compare how much different controllers write.
    int32_t Write(gcSubGeomController& controller) {
        stream = cBitStream(buffer, sizeof buffer);
        gcSyncContext context(gcSyncContext::kFullWrite);
        context.writer = &stream;
        EXPECT_EQ(controller.SyncState(context), 0);
        return stream.position;
    }
    // Reads whatever the last Write left in the buffer, so the controller passed here must be of
    // the same class as the one written.
    void Read(gcSubGeomController& controller) {
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext context(gcSyncContext::kFullRead);
        context.reader = &in;
        EXPECT_EQ(controller.SyncState(context), 0);
    }
    uint8_t buffer[256] = {};
    cBitStream stream;
};

template <class Config>
void ExpectConfigRoundTrip(cType* controllerType) {
    Config stored;
    stored.start = 7;
    stored.offset[1] = 2.5f;
    stored.angles[2] = 90.0f;
    stored.controllable = 1;
    const std::vector<uint8_t> bytes = Written(stored);
    Config read;
    ASSERT_TRUE(ReadInto(read, bytes));
    // Writing the read object again and comparing the bytes also covers the fields that are not
    // checked one by one.
    EXPECT_TRUE(kit::SameBytes(bytes, Written(read)));
    EXPECT_EQ(read.offset[1], 2.5f);
    EXPECT_EQ(read.controllable, 1);
    EXPECT_EQ(read.GetControllerType(), controllerType);
    Config copy;
    copy.CopyFrom(&stored);
    EXPECT_EQ(copy.angles[2], 90.0f);
    std::vector<uint8_t> changed = bytes;
    // The version follows a 4-byte marker and a 4-byte size. Flipping one bit of its first byte
    // gives a version the class does not know.
    changed[8] ^= 0x40;  // the outer version
    cMemoryStream in(changed);
    EXPECT_FALSE(read.Read(in, GetGamePool()));
    // A refused chunk is still passed over to its end, so what follows it in a stream can be read.
    EXPECT_EQ(in.GetPosition(), changed.size());
}

TEST(SubGeom, ConfigurationsAndControllersComeBackByteForByte) {
    ExpectConfigRoundTrip<gcDynamicModelConfig>(gcDynamicModelController::GetStaticType());
    ExpectConfigRoundTrip<gcGeomTrailConfig>(gcGeomTrailController::GetStaticType());
    ExpectConfigRoundTrip<gcParticleSystemConfig>(gcParticleSystemController::GetStaticType());
    ExpectConfigRoundTrip<gcShadowConfig>(gcShadowController::GetStaticType());
    // The base configuration names no controller class, and the entity makes no controller for
    // such a configuration even when it is controllable.
    EXPECT_EQ(gcEntityGeomConfig{}.GetControllerType(), nullptr);

    gcShadowController stored;
    const std::vector<uint8_t> bytes = Written(stored);
    gcShadowController read;
    ASSERT_TRUE(ReadInto(read, bytes));
    EXPECT_TRUE(kit::SameBytes(bytes, Written(read)));
    // The inner chunk has no fields of its own after its version, so that version is the last 4
    // bytes written.
    for (size_t at : {size_t(8), bytes.size() - 4}) {  // the outer version, the inner
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= 0x40;
        cMemoryStream in(changed);
        EXPECT_FALSE(read.Read(in, GetGamePool())) << at;
        EXPECT_EQ(in.GetPosition(), changed.size()) << at;
    }
}

TEST(SubGeom, FadeMovesOncePerUpdateStopsAtItsTargetAndScalesTheAlpha) {
    struct Case {
        float value, target, rate;
        int updates;
        float afterFirst;
    };
    // updates is the number of steps needed to arrive. In the first row 0.95 + 0.1 would be 1.05
    // and is cut to 1.0; in the second, four steps of -0.25 take 1.0 to 0.0, with 0.75 after the
    // first.
    const Case cases[] = {
        {0.95f, 1.0f, 0.1f, 1, 1.0f},    // overshoot: exactly the target
        {1.0f, 0.0f, -0.25f, 4, 0.75f},  // falls to its target
        {0.5f, 0.5f, 0.0f, 1, 0.5f},     // no rate: stays
    };
    for (const Case& c : cases) {
        eDynamicGeom geom;
        gcGeomTrailController controller;
        controller.geometry = &geom;
        controller.fadeValue = c.value;
        controller.SetFade(c.target, c.rate);
        // Set after SetFade and before the first update, which multiplies it by the new fade
        // value: 0.5 becomes 0.375 in the second case.
        geom.lodScale = 0.5f;
        controller.Update(100);  // many ticks, one step
        EXPECT_FLOAT_EQ(controller.fadeValue, c.afterFirst) << c.rate;
        EXPECT_FLOAT_EQ(geom.lodScale, 0.5f * c.afterFirst) << c.rate;
        // Together with the first call this makes updates + 2 steps, two more than needed. The
        // value must hold at its target, and the rate must have dropped to 0.
        for (int i = 1; i < c.updates + 2; ++i) controller.Update(1);
        EXPECT_EQ(controller.fadeValue, c.target) << c.rate;
        EXPECT_EQ(controller.fadeRate, 0.0f) << c.rate;
    }
    gcShadowController alone;  // without a geometry nothing moves
    alone.SetFade(0.0f, -0.5f);
    alone.Update(1);
    // The fade value starts at 1.0, and Update leaves it there as long as the controller has no
    // geometry to apply it to.
    EXPECT_EQ(alone.fadeValue, 1.0f);
}

TEST(SubGeom, PlacementIsRebuiltOnlyWhenChangedAndLeavesTheConfigurationAlone) {
    gcDynamicModelConfig config;
    config.offset[0] = 3.0f;
    config.angles[0] = 10.0f;
    eDynamicGeom geom;
    gcDynamicModelController controller;
    controller.configuration = &config;
    controller.geometry = &geom;
    // Cleared so that TransformDirty afterwards can only come from the update.
    geom.flags = 0;
    controller.Update(1);
    EXPECT_EQ(geom.flags & geomflags::TransformDirty, 0) << "nothing changed";
    // Only the angles are replaced. The offset of 3.0 checked below still comes from the
    // configuration.
    controller.SetPlacementAngles(90.0f, 0.0f, 0.0f);
    controller.Update(1);
    EXPECT_NE(geom.flags & geomflags::TransformDirty, 0);
    // Update clears the mark once the matrix is rebuilt, so the next update does no work unless
    // the placement changes again.
    EXPECT_EQ(controller.placementChanged, 0);
    EXPECT_EQ(geom.localMatrix.translation.x, 3.0f);
    cMatrix3 turned;
    turned.SetFromEuler(90.0f, 0.0f, 0.0f);
    // The translation is taken from the matrix under test, so this compares the rotation alone.
    EXPECT_FALSE(TransformDiffers(geom.localMatrix, cTransform{turned, geom.localMatrix.translation}));
    // The new angles live in the controller. The configuration it points to keeps its own 10
    // degrees.
    EXPECT_EQ(config.angles[0], 10.0f);
    geom.flags = 0;
    // Setting equal angles does not mark the placement as changed, so the geometry is not made
    // dirty for nothing.
    controller.SetPlacementAngles(90.0f, 0.0f, 0.0f);  // the same placement again
    controller.Update(1);
    EXPECT_EQ(geom.flags & geomflags::TransformDirty, 0);
}

TEST(SubGeom, FadeAndScaleBlocksTravelAndATrailWritesOnlyItsFade) {
    Blocks blocks;
    eDynamicGeom fromGeom, toGeom;
    gcDynamicModelController from, to;
    from.geometry = &fromGeom;
    to.geometry = &toGeom;
    from.fadeValue = 0.25f;  // rate 0: the value travels
    // Active is set on the sending side only, to show below that it does not travel along with the
    // scale.
    fromGeom.flags = geomflags::ScaleAxes | geomflags::Active;
    fromGeom.SetScale(2.5f, geomflags::ScaleAxes);
    blocks.Write(from);
    blocks.Read(to);
    EXPECT_EQ(to.fadeValue, 0.25f);
    EXPECT_EQ(to.fadeRate, 0.0f);
    EXPECT_EQ(toGeom.scale, 2.5f);
    // 0xE0 masks the three flag bits that go with the scale.
    EXPECT_EQ(toGeom.flags & 0xE0, geomflags::ScaleAxes & 0xE0);
    EXPECT_EQ(toGeom.flags & geomflags::Active, 0) << "only the scale bits are taken";

    from.SetFade(0.5f, -0.125f);  // a rate: the target travels
    blocks.Write(from);
    blocks.Read(to);
    EXPECT_EQ(to.fadeRate, -0.125f);
    EXPECT_EQ(to.fadeTarget, 0.5f);
    // Still the value from the first read: SetFade changes the target and the rate, and the value
    // moves only in Update.
    EXPECT_EQ(to.fadeValue, 0.25f);

    gcGeomTrailController trail;
    trail.geometry = &fromGeom;
    // The same fade as on the model controller, so both write an equally long fade block and any
    // difference in length comes from the scale.
    trail.SetFade(0.5f, -0.125f);
    const int32_t fadeOnly = blocks.Write(trail);
    EXPECT_GT(blocks.Write(from), fadeOnly) << "the model adds its scale";
    from.geometry = nullptr;
    EXPECT_EQ(blocks.Write(from), fadeOnly) << "no scale block without a geometry";
}

// A particle controller whose geometry is a bare particle system, and a placed entity for it to
// aim at. Tests call Update and look at the target position it leaves in the system's state.
class SubGeomEntity : public testing::Test {
protected:
    void SetUp() override {
        fixture = kit::MakeModelFixture();
        entityTemplate = world.MakeTemplate("aimed");
        // Set before the entity is placed, so that the entity gets a model whose bones can be
        // aimed at.
        entityTemplate->geometryTemplate = fixture->modelTemplate->GetHandle();
        target = world.Place(entityTemplate, "t");
        cTransform placed = TransformIdentity();
        placed.translation = cVector3{4.0f, 5.0f, 6.0f, 0.0f};
        target->model.SetTransform(placed);
        system.geomTemplate = &systemTemplate;
        controller = std::make_unique<gcParticleSystemController>(target);
        controller->geometry = &system;
    }
    cVector3 Target() const { return system.state.target; }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // controller goes before the system it points at, and the system before its template.
    kit::EntityWorld world;
    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* target = nullptr;
    eParticleSystemTemplate systemTemplate;
    eParticleSystem system;
    std::unique_ptr<gcParticleSystemController> controller;
};

TEST_F(SubGeomEntity, ModesAimAtAnEntityPointOrAPointAndAGoneOrWrongTargetKeepsThePrevious) {
    // Without a point name the index is -1, which stands for the model's root in GetBoneMatrix
    // below.
    controller->SetTarget(target->GetHandle(), nullptr);
    EXPECT_EQ(controller->pointIndex, -1);
    // Zero ticks are enough: the aim is refreshed on every update, whatever time has passed.
    controller->Update(0);
    cTransform root;
    target->model.GetBoneMatrix(-1, root);
    EXPECT_EQ(Target().x, root.translation.x);
    EXPECT_EQ(Target().z, root.translation.z);

    ePoint point;
    // The point is made by hand, so the test itself marks it loaded, gives it an id and registers
    // it before using its handle.
    point.flags |= cObject::kLoaded;
    point.id = cGUID{0x1357, 0x2468};
    point.transform.translation = cVector3{-1.0f, -2.0f, -3.0f, 0.0f};
    ASSERT_TRUE(point.RegisterHandle());
    controller->targetMode = gcParticleSystemController::kPoint;
    controller->pointTarget = point.GetHandle();
    controller->Update(0);
    EXPECT_EQ(Target().y, -2.0f);

    // A point under the entity id (another class) and a gone point: no change.
    controller->SetTarget(point.GetHandle(), nullptr);
    EXPECT_EQ(controller->pointIndex, -1);
    controller->Update(0);
    EXPECT_EQ(Target().y, -2.0f);
    controller->targetMode = gcParticleSystemController::kPoint;
    controller->pointTarget = cObjectHandle{};
    controller->Update(0);
    EXPECT_EQ(Target().y, -2.0f);
}

TEST_F(SubGeomEntity, TargetBlockCarriesEachMode) {
    Blocks blocks;
    // Made without an entity or a geometry, since the target block needs neither to be read.
    gcParticleSystemController reader;
    controller->SetTarget(target->GetHandle(), nullptr);
    // SetTarget left -1 here, so 3 shows that the index itself travels.
    controller->pointIndex = 3;
    blocks.Write(*controller);
    blocks.Read(reader);
    EXPECT_EQ(reader.targetMode, gcParticleSystemController::kEntityPoint);
    EXPECT_EQ(reader.pointIndex, 3);
    EXPECT_EQ(reader.entityTarget, target->GetHandle());

    ePoint point;
    point.flags |= cObject::kLoaded;
    point.id = cGUID{0x1111, 0x2222};
    ASSERT_TRUE(point.RegisterHandle());
    controller->targetMode = gcParticleSystemController::kPoint;
    controller->pointTarget = point.GetHandle();
    // The same reader takes the second block, so it also has to switch over from the entity mode
    // it read before.
    blocks.Write(*controller);
    blocks.Read(reader);
    EXPECT_EQ(reader.targetMode, gcParticleSystemController::kPoint);
    EXPECT_EQ(reader.pointTarget, point.GetHandle());
}

TEST_F(SubGeomEntity, TheEntityMakesAControllerOnlyForAControllableGeometry) {
    gcEntityTemplate* geomed = world.MakeTemplate("geomed");
    ASSERT_TRUE(geomed->geometryConfigs.Resize(3));
    // Of the three configurations only this one meets both conditions: it is controllable, and it
    // names a controller class. Each of the others fails one of them.
    auto* model = new gcDynamicModelConfig;
    model->controllable = 1;
    auto* plain = new gcShadowConfig;  // not controllable
    auto* base = new gcEntityGeomConfig;
    base->controllable = 1;  // no controller class
    for (gcEntityGeomConfig* config : {static_cast<gcEntityGeomConfig*>(model), static_cast<gcEntityGeomConfig*>(plain), base}) {
        config->geometryTemplate = fixture->modelTemplate->GetHandle();
    }
    geomed->geometryConfigs.SetElement(0, model);
    geomed->geometryConfigs.SetElement(1, plain);
    geomed->geometryConfigs.SetElement(2, base);
    gcEntity* entity = world.Place(geomed, "g");
    // Controllers share their index with the configurations and the geometries. A slot without a
    // controller stays null instead of being left out, so the indices keep matching.
    auto* made = gcDynamicModelController::Cast(entity->subGeomControllers.GetElement(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->configuration, model);
    EXPECT_EQ(made->geometry, entity->geoms.GetElement(0));
    EXPECT_EQ(entity->subGeomControllers.GetElement(1), nullptr);
    EXPECT_EQ(entity->subGeomControllers.GetElement(2), nullptr);
    // Initialising a second time must keep the existing controller, not replace it with a new one.
    entity->Initialise(GetGamePool(), 1);
    EXPECT_EQ(entity->subGeomControllers.GetElement(0), made) << "kept";

    // The entity's pass advances a controlled geometry through its controller.
    entity->entityFlags |= entityflags::Started;
    entity->age = 10;
    made->SetFade(0.0f, -0.25f);
    entity->PostSimulate(20);
    // One step of -0.25 from 1.0, although 20 ticks went by: the fade counts updates, not time.
    EXPECT_EQ(made->fadeValue, 0.75f);
    const auto* controlled = eDynamicGeom::Cast(entity->geoms.GetElement(0));
    const auto* alone = eDynamicGeom::Cast(entity->geoms.GetElement(1));
    ASSERT_NE(alone, nullptr);
    // Both geometries come from the same model template, so the one without a controller gives the
    // scale before the fade.
    EXPECT_EQ(controlled->lodScale, alone->lodScale * 0.75f);
}

}  // namespace
