// The controller, biped shape, collision mask, scale and skin statements on
// kit entities: two test controllers, a physics biped of two bodies, a
// recording physics controller and the kit's two-bone model with its skin.
#include "game/entity/gcDoEntitySetPrimaryController.h"
#include "game/entity/gcDoEntitySetSkin.h"

#include "engine/geometry/eSkin.h"
#include "engine/physics/eBipedController.h"
#include "game/entity/gcBipedController.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/entity/EffectStatementKit.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitShapes.h"

#include <limits>
#include <memory>

namespace {

using kit::Select;
using kit::SetNumber;

// Both entities come from one template, so they share the model and have two controllers each.
// Tests change a and use b as the entity to copy from.
class EntityLooks : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        fixture = kit::MakeModelFixture();
        modelled = world.MakeTemplate("modelled");
        modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
        // The count of two sets the valid indices to 0 and 1; the out-of-range values in the
        // controller test depend on it.
        ASSERT_TRUE(modelled->controllerTemplates.Resize(2));
        modelled->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        modelled->controllerTemplates.SetElement(1, new kit::TestControllerTemplate);
        a = Active(modelled, "a");
        b = Active(modelled, "b");
        ASSERT_EQ(a->currentController, 0);
    }
    void TearDown() override {
        // The session flags are global and OwnedElsewhere leaves them set, so without this reset
        // the next test would start inside a session.
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }
    // In a session, the entity belongs to player 1.
    static void OwnedElsewhere(gcEntity* entity) {
        // The flags cover the whole process while the owner belongs to one entity, so a second
        // call for another entity only adds that entity's owner. Clearing the flags ends the
        // session, but networkOwner stays 1.
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        entity->networkOwner = 1;
    }

    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* modelled = nullptr;
    gcEntity* a = nullptr;
    gcEntity* b = nullptr;
};

TEST_F(EntityLooks, PrimaryControllerSwitchesAtOnceWithForceAndBackToThePreviousOnce) {
    // With no previous controller recorded, going back still returns 1 and must neither switch nor
    // leave a switch pending.
    gcDoEntitySetPrimaryController back;
    back.previous = 1;
    back.force = 1;
    Select(back.entity, a);
    EXPECT_EQ(back.Evaluate(), 1.0f) << "never switched";
    EXPECT_EQ(a->currentController, 0);
    EXPECT_EQ(a->entityFlags & entityflags::SwitchPending, 0u);

    gcDoEntitySetPrimaryController to;
    Select(to.entity, a);
    // The fraction is cut off: 1.9 asks for controller 1. Rounding would give 2, which this entity
    // lacks, and pendingController would not become 1.
    SetNumber(to.index, 1.9f);
    EXPECT_EQ(to.Evaluate(), 1.0f);
    EXPECT_EQ(a->currentController, 0) << "without force the entity's update switches";
    EXPECT_EQ(a->pendingController, 1);
    to.force = 1;
    EXPECT_EQ(to.Evaluate(), 1.0f);
    EXPECT_EQ(a->currentController, 1);
    EXPECT_EQ(a->previousController, 0);

    // Controller 0 was recorded as previous by the forced switch. Going back uses that record up,
    // so the second call stays on 0 instead of toggling to 1.
    EXPECT_EQ(back.Evaluate(), 1.0f);
    EXPECT_EQ(a->currentController, 0);
    EXPECT_EQ(a->previousController, -1) << "forgotten";
    EXPECT_EQ(back.Evaluate(), 1.0f);
    EXPECT_EQ(a->currentController, 0);

    // Indices outside -1 to the count less one ask for nothing (300 is not 44).
    for (float index : {300.0f, 2.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // 2 equals the count and -2 lies just under the lowest accepted value. Force is still on,
        // so an index taken by mistake would show in currentController at once.
        SetNumber(to.index, index);
        EXPECT_EQ(to.Evaluate(), 1.0f) << index;
        EXPECT_EQ(a->currentController, 0) << index;
        EXPECT_EQ(a->entityFlags & entityflags::SwitchPending, 0u) << index;
    }

    OwnedElsewhere(a);
    // Index 1 is valid and forced, so the 0 returned here can only come from the entity's owner.
    SetNumber(to.index, 1.0f);
    EXPECT_EQ(to.Evaluate(), 0.0f);
    EXPECT_EQ(a->currentController, 0);
}

TEST_F(EntityLooks, CollisionMaskIsFixedOrCopiedWithoutAControlTest) {
    kit::RecordingPhysics* onA = kit::InstallRecordingPhysics(a->model);
    kit::RecordingPhysics* onB = kit::InstallRecordingPhysics(b->model);
    // The source's mask differs from the fixed one, so the value that arrives on a tells which of
    // the two was used. With fromEntity still 0, the selected source is ignored and a gets 0x5.
    onB->mask = 0x30;
    gcDoEntitySetCollisionMask set;
    Select(set.entity, a);
    Select(set.source, b);
    set.mask = 0x5;
    EXPECT_EQ(set.Evaluate(), 1.0f);
    EXPECT_EQ(onA->mask, 0x5u);

    OwnedElsewhere(b);
    OwnedElsewhere(a);
    set.fromEntity = 1;
    EXPECT_EQ(set.Evaluate(), 1.0f) << "both controlled elsewhere";
    EXPECT_EQ(onA->mask, 0x30u);
    // The session ends here so that the failures below come from the controllers alone.
    NetworkSessionFlags = 0;

    // Either entity without a current or an active physics controller: nothing changes.
    onA->mask = 1;
    // Each missing piece is put back before the next is taken away, so each 0 has one cause. The
    // fixed mask needs the target's current controller as well, as the run with fromEntity 0
    // shows.
    b->model.activeController = -1;
    EXPECT_EQ(set.Evaluate(), 0.0f);
    b->model.activeController = 0;
    a->currentController = -1;
    EXPECT_EQ(set.Evaluate(), 0.0f);
    set.fromEntity = 0;
    EXPECT_EQ(set.Evaluate(), 0.0f);
    EXPECT_EQ(onA->mask, 1u);
    a->currentController = 0;
    Select(set.entity, nullptr);
    EXPECT_EQ(set.Evaluate(), 0.0f);
}

TEST_F(EntityLooks, ScaleSetsTheAxesOfTheTableAndNeverBelowTheLeast) {
    // The three top bits stand for one axis each. Values 1 to 3 pick a single bit and 4 to 6 a
    // pair, such as 4 giving 0x20 | 0x40 = 0x60. Zero and values outside the table, such as 9 and
    // -1, give all three, 0xE0.
    const struct {
        int32_t axes;
        uint8_t bits;
    } axes[] = {{0, 0xE0}, {1, 0x20}, {2, 0x40}, {3, 0x80}, {4, 0x60},
                {5, 0xC0}, {6, 0xA0}, {9, 0xE0}, {-1, 0xE0}};
    gcDoEntitySetScale scale;
    Select(scale.entity, a);
    SetNumber(scale.scale, 2.5f);
    a->model.flags = uint8_t(a->model.flags | 0x1F);  // the low bits stay
    for (const auto& row : axes) {
        // Each row starts with all three axis bits set, so a statement that only added bits would
        // leave 0xE0 and fail at row 1.
        a->model.flags = uint8_t((a->model.flags & 0x1F) | 0xE0);
        scale.axes = row.axes;
        EXPECT_EQ(scale.Evaluate(), 1.0f);
        EXPECT_EQ(a->model.flags & 0xE0, row.bits) << row.axes;
        EXPECT_EQ(a->model.flags & 0x1F, 0x1F) << row.axes;
        EXPECT_EQ(a->model.scale, 2.5f);
    }
    // NaN belongs with zero and the negatives here: comparisons with it are false, so a plain
    // "less than the least" test would let it through to the model.
    for (float value : {-2.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SetNumber(scale.scale, value);
        scale.Evaluate();
        EXPECT_EQ(a->model.scale, 9.999999747e-06f) << value;
    }
    scale.scale.Clear();
    // The loop above left the scale at the least value; setting 1 first makes sure the empty
    // operand writes it anew.
    a->model.scale = 1.0f;
    scale.Evaluate();
    EXPECT_EQ(a->model.scale, 9.999999747e-06f) << "empty";
    OwnedElsewhere(a);
    EXPECT_EQ(scale.Evaluate(), 0.0f);
}

TEST_F(EntityLooks, SkinByIndexFromAnEntityOrByNameKeepingWhatIsEmpty) {
    eDynamicModel& model = a->model;
    model.SetSkinByIndex(0, 0, 0, 0);
    const cObjectHandle kitSkin = model.skin;
    ASSERT_NE(kitSkin.Get(), nullptr);
    eSkin* other = world.MakeObject<eSkin>("other");
    b->model.skin = other->GetHandle();

    gcDoEntitySetSkin skin;
    Select(skin.entity, a);
    // Variant 1 selects the second set of the skin, and half a second of blending becomes 300
    // ticks, at 600 ticks a second.
    SetNumber(skin.variant, 1.0f);
    SetNumber(skin.blendTime, 0.5f);
    EXPECT_EQ(skin.Evaluate(), 1.0f);
    EXPECT_EQ(model.skin, kitSkin) << "no index: the current skin";
    EXPECT_EQ(model.incomingVariant, fixture->sets[1]->GetHandle());
    EXPECT_EQ(model.blendLength, 300);

    SetNumber(skin.skinIndex, -1.0f);
    skin.variant.Clear();
    skin.blendTime.Clear();
    // The model now holds the other skin, so keeping the current handle can be told from setting
    // the kit's skin again.
    model.skin = other->GetHandle();
    EXPECT_EQ(skin.Evaluate(), 1.0f);
    EXPECT_EQ(model.skin, other->GetHandle()) << "a negative index keeps the current handle";

    // Source 0 takes the index, 1 copies b's skin, 2 takes the selected skin object and 3 sets
    // nothing. The model's handle is emptied before each row, so an empty handle after row 3 shows
    // that nothing was written.
    const struct {
        int32_t source;
        const cObject* want;
    } sources[] = {{0, fixture->skin.get()}, {1, other}, {2, fixture->skin.get()}, {3, nullptr}};
    skin.skinIndex.Clear();
    SetNumber(skin.skinIndex, 0.0f);
    Select(skin.sourceEntity, b);
    skin.skin.selector.kind = gcDesiredObjectHelper::kExplicit;
    skin.skin.selector.object = fixture->skin->GetHandle();
    for (const auto& row : sources) {
        model.skin = cObjectHandle{};
        skin.skinSource = row.source;
        EXPECT_EQ(skin.Evaluate(), 1.0f) << row.source;
        EXPECT_EQ(model.skin, row.want != nullptr ? row.want->GetHandle() : cObjectHandle{}) << row.source;
    }

    // From an entity another machine controls: nothing.
    OwnedElsewhere(b);
    skin.skinSource = 1;
    EXPECT_EQ(skin.Evaluate(), 0.0f);
    EXPECT_EQ(model.skin, cObjectHandle{});
}

// A biped entity whose physics biped has two bodies to choose from.
class EntityBipedShape : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        scene.AddFloor(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, 8);
        gcEntityTemplate* bipeds = world.MakeTemplate("biped");
        ASSERT_TRUE(bipeds->controllerTemplates.Resize(2));
        // Slot 0 holds a biped controller and slot 1 a plain one, so a test can take the biped
        // controller away by switching slots.
        bipeds->controllerTemplates.SetElement(0, new gcNPCBipedControllerTemplate);
        bipeds->controllerTemplates.SetElement(1, new kit::TestControllerTemplate);
        entity = Active(bipeds, "walker");
        ASSERT_NE(entity->GetBipedController(), nullptr);
        std::vector<std::unique_ptr<eShape>> shapes;
        // The two capsules differ in their second size and become bodies 0 and 1 in this order.
        shapes.push_back(kit::MakeCapsule(0.3f, 0.5f));
        shapes.push_back(kit::MakeCapsule(0.3f, 0.2f));
        physics =
            scene.AddBiped(std::move(shapes), kit::Placed(0.0f, 0.0f, 1.0f), 80.0f, 50.0f, &entity->model);
        ASSERT_NE(physics, nullptr);
        Select(statement.entity, entity);
    }
    void TearDown() override {
        // The model lets go of the physics controller while both still exist: the base teardown
        // comes next, and the scene is a member that dies with this object.
        entity->model.SetActiveController(nullptr);
        entity->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
        EntityStatementTest::TearDown();
    }

    kit::BipedScene scene;
    gcEntity* entity = nullptr;
    eBipedController* physics = nullptr;
    gcDoEntityBipedSetShape statement;
};

TEST_F(EntityBipedShape, TheBipedTakesABodyItHasOnlyUnderABipedController) {
    ASSERT_EQ(physics->activeCandidate, 0);
    SetNumber(statement.shape, 1.0f);
    statement.offset[2] = 0.5f;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    EXPECT_EQ(physics->activeCandidate, 1);

    SetNumber(statement.shape, 2.0f);
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "a body the biped lacks";
    EXPECT_EQ(physics->activeCandidate, 1);

    // Body 0 exists and is not the active one, so the request itself is valid. The same statement
    // fails twice below for want of a controller and succeeds once both are back.
    SetNumber(statement.shape, 0.0f);
    entity->SetWantedController(1, true);
    ASSERT_EQ(entity->GetBipedController(), nullptr);
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "not a biped controller";
    entity->SetWantedController(0, true);

    eDynamicModel& model = entity->model;
    const int32_t active = model.activeController;
    model.activeController = -1;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no biped physics";
    model.activeController = active;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    EXPECT_EQ(physics->activeCandidate, 0);
}

}  // namespace
