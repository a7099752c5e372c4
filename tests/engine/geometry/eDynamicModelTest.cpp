/*
 * Drives a two-bone model through its life and checks the state it leaves: arrays sized from the
 * mesh, animation layers, bone matrices, skins, collision bodies, tint and level of detail. A test
 * typically starts an animation, lets Update advance it by some ticks, and reads the bones or
 * bodies that the new pose produced. Update(0) recomputes the pose without moving time, which lets
 * a test change one input and look again. The expected numbers follow from the tip animation, 20
 * ticks long with bone 1 at 45 degrees on tick 10, and from a blend rate shared by all models.
 */
#include "engine/geometry/eDynamicModel.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eLightGrid.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/video/eCamera.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorldSeam.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitModels.h"
#include "engine/physics/eSimulatedController.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }

// Holds one model with the animation and fixture it refers to. Members are destroyed in reverse
// order, so the model goes first, while its mesh, template and animation still stand.
class Model : public testing::Test {
protected:
    void SetUp() override {
        eKeyframedControllerTemplate::GetStaticType();
        // The rates are static and outlive a test, so they are set afresh each time. A value of 20
        // gives 0.01 of weight per tick.
        eDynamicModel::SetBlendRates(20);
        f = kit::MakeModelFixture();
        tip = kit::MakeTipAnimation();
        model = kit::MakeModel(*f);
    }
    cObjectHandle Tip() const { return tip->GetHandle(); }
    std::unique_ptr<kit::ModelFixture> f;
    std::unique_ptr<eAnimation> tip;
    std::unique_ptr<eDynamicModel> model;
};

// ---- Lifecycle ----

TEST_F(Model, LoadedMeshSizesEveryArrayAndMakesTheControllers) {
    auto* controllerTemplate = new eKeyframedControllerTemplate;
    ASSERT_TRUE(f->modelTemplate->controllerTemplates.Resize(1));
    f->modelTemplate->controllerTemplates.SetElement(0, controllerTemplate);
    // The model was made before its template had a controller entry, so it has to be initialised
    // again to get the matching controller.
    model->Initialise(nullptr, 1);
    EXPECT_EQ(model->bones.GetCount(), 2);
    EXPECT_EQ(model->layers.GetCount(), 4);
    EXPECT_EQ(model->partialSlots.GetCount(), 1);
    EXPECT_EQ(model->GetAimRecordCount(), 1);
    EXPECT_EQ(model->overrides.GetCount(), 1);
    EXPECT_EQ(model->bodies.GetCount(), 1);
    EXPECT_EQ(model->partStamps.GetCount(), 2);
    EXPECT_EQ(model->radius, 1.5f);
    ASSERT_EQ(model->controllers.GetCount(), 1u);
    auto* controller = eKeyframedController::Cast(model->controllers.GetElement(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->controllerTemplate, controllerTemplate);
    ASSERT_NE(model->GetDefaultController(), nullptr);
    // The controller points at the model's own body array instead of holding a copy, so both see
    // the same bodies.
    EXPECT_EQ(model->GetDefaultController()->bodies, &model->bodies);
    const eCollisionBody& body = model->bodies[0];
    EXPECT_EQ(body.owner, model->GetDefaultController());
    EXPECT_EQ(body.model, model.get());
    // Until a pose has placed it, a body is kept out of the pair search; the first Update clears
    // the flag.
    EXPECT_NE(body.flags & eCollisionBody::kNoPairSearch, 0);
    // A second Initialise keeps controllers made from the same templates.
    model->Initialise(nullptr, 1);
    // Compared by address: pointers to a controller held elsewhere stay good across a repeated
    // Initialise.
    EXPECT_EQ(model->controllers.GetElement(0), controller);
}

TEST_F(Model, PlaceholderMeshEmptiesTheModelAndBonesFallBackToTheWorldMatrix) {
    auto child = std::make_unique<eDynamicGeom>();
    ASSERT_TRUE(model->AttachGeom(child.get(), 1));
    f->mesh->flags |= cObject::kPlaceholder;
    cTransform world;
    world.SetIdentity();
    world.translation = V(3, 4, 5);
    model->SetTransform(world);
    model->Initialise(nullptr, 1);
    EXPECT_EQ(model->radius, -1.0f);
    EXPECT_EQ(model->bones.GetCount(), 0);
    EXPECT_EQ(model->layers.GetCount(), 0);
    EXPECT_EQ(model->GetDefaultController(), nullptr);
    cTransform out;
    // Below the range, a bone the mesh used to have, and past the end: with no bones left, all
    // three give the world matrix.
    for (int32_t index : {-1, 1, 5}) {
        model->GetBoneMatrix(index, out);
        EXPECT_EQ(out.translation.y, 4.0f) << index;
    }
    // The child still hangs from bone 1 and follows the world matrix.
    child->UpdateTransform();
    EXPECT_EQ(child->worldMatrix.translation.z, 5.0f);
    // The mesh is restored and the child detached while the model still exists, since the child is
    // destroyed first, at the end of the test.
    f->mesh->flags &= uint16_t(~cObject::kPlaceholder);
    child->Detach();
}

TEST_F(Model, DestroyedWhileAnimatingItsChildrenKeepTheirPlaces) {
    cTransform world;
    world.SetIdentity();
    world.translation = V(5, 0, 0);
    model->SetTransform(world);
    model->PlayAnimation(nullptr, Tip(), 0);
    model->Update(10);  // bone 1 turned 45 degrees about z, 1 unit up
    auto child = std::make_unique<eDynamicGeom>();
    ASSERT_TRUE(model->AttachGeom(child.get(), 1));
    child->localMatrix.translation = V(1, 0, 0);
    ASSERT_TRUE(child->IsDirty());  // pending: its world matrix is still to come from the bone
    // The expected place is worked out now, because the bone matrix is gone once the model is
    // destroyed.
    cTransform bone, expected;
    model->GetBoneMatrix(1, bone);
    expected.SetProduct(child->localMatrix, bone);
    // Destroying the model must detach the child and turn its pending place under the bone into a
    // local matrix of its own.
    model.reset();
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(child->boneIndex, -1);
    // (1, 0, 0) turned by 45 degrees, raised 1 and moved by the model's 5.
    const cVector3& at = child->localMatrix.translation;
    // 5 + cos 45 degrees = 5.7071. The tolerance covers the stored keys; the exact comparisons
    // below hold because both sides multiply the same two matrices.
    EXPECT_NEAR(at.x, 5.7071068f, 2e-4f);  // the keys are quantised
    EXPECT_NEAR(at.y, -0.7071068f, 2e-4f);
    EXPECT_NEAR(at.z, 1.0f, 1e-6f);
    EXPECT_EQ(at.x, expected.translation.x);
    EXPECT_EQ(at.y, expected.translation.y);
    EXPECT_EQ(at.z, expected.translation.z);
}

// ---- Layers ----

TEST_F(Model, LayerStack) {
    int32_t length = 0;
    EXPECT_EQ(model->PlayAnimation(&length, Tip(), -1), 20);
    EXPECT_EQ(length, 20);
    // Five plays in all against four layers: the count stops at 4.
    for (int i = 0; i < 4; ++i) model->PlayAnimation(nullptr, Tip(), -1);
    EXPECT_EQ(model->layerCount, 4);

    // Marked as a partial animation, which the layer stack refuses. A refusal returns -1, writes
    // -1 as the length and leaves the layers as they were.
    auto partial = kit::MakeTipAnimation(true, 2, true);
    const eAnimationLayer before = model->layers[0];
    EXPECT_EQ(model->PlayAnimation(&length, partial->GetHandle(), 0), -1);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(model->layers[0].animation, before.animation);
    // The reverse case: a full-body animation is refused by a partial slot.
    EXPECT_EQ(model->PlayPartialAnimation(&length, Tip(), 0, 0), -1);
    EXPECT_EQ(model->PlayPartialAnimation(&length, partial->GetHandle(), 1, 0), -1);  // no slot 1
    EXPECT_EQ(model->GetPartialAnimationSlot(0), nullptr);
    EXPECT_EQ(model->layerCount, 4);

    // The newest reaches 1.0 after 100 ticks at 0.01 and drops the older layers.
    model->Update(50);
    // Layer 0 is the newest: 50 ticks at 0.01 give 0.5. The oldest, at index 3, keeps its full
    // weight until the newest covers it.
    EXPECT_FLOAT_EQ(model->layers[0].weight, 0.5f);
    EXPECT_EQ(model->layers[3].weight, 1.0f);
    EXPECT_EQ(model->layerCount, 4);
    model->Update(50);
    EXPECT_EQ(model->layers[0].weight, 1.0f);
    EXPECT_EQ(model->layerCount, 1);
    model->StopAnimations();
    // With no layer left the getter returns null, not a pointer to an empty array.
    EXPECT_EQ(model->GetAnimationLayers(), nullptr);
}

TEST_F(Model, LayerTimesLoopStopAndSync) {
    auto once = kit::MakeTipAnimation(false);
    model->PlayAnimation(nullptr, once->GetHandle(), 15);
    EXPECT_EQ(model->layers[0].Ticks(), 15);
    // 15 + 10 would be 25, so the time is held at the length of 20. The end bit comes only with
    // the next Update, which lets the last frame be shown before the end is reported.
    model->Update(10);
    EXPECT_EQ(model->layers[0].Ticks(), 20);
    EXPECT_EQ(model->layers[0].time & eAnimationLayer::kEndBit, 0u);
    model->Update(10);
    EXPECT_NE(model->layers[0].time & eAnimationLayer::kEndBit, 0u);
    // The end bit shares a word with the time, and Ticks leaves it out.
    EXPECT_EQ(model->layers[0].Ticks(), 20);

    model->StopAnimations();
    model->PlayAnimation(nullptr, Tip(), 15);
    // 15 + 10 = 25, less the length of 20, gives 5.
    model->Update(10);
    EXPECT_EQ(model->layers[0].Ticks(), 5);  // wrapped
    // Start 0 with both looping takes the older layer's phase; -1 does not.
    model->PlayAnimation(nullptr, Tip(), 0);
    EXPECT_EQ(model->layers[0].Ticks(), 5);
    model->PlayAnimation(nullptr, Tip(), -1);
    EXPECT_EQ(model->layers[0].Ticks(), 0);
    model->PlayAnimation(nullptr, once->GetHandle(), 50);
    EXPECT_EQ(model->layers[0].Ticks(), 20);  // limited to the length; no sync for a single play
}

TEST_F(Model, PartialSlotsFadeAtTheBlendRate) {
    auto partial = kit::MakeTipAnimation(true, 2, true);
    model->PlayAnimation(nullptr, Tip(), 0);  // partial slots run with the layer stack
    int32_t length = 0;
    ASSERT_EQ(model->PlayPartialAnimation(&length, partial->GetHandle(), 0, 0), 20);
    ASSERT_NE(model->GetPartialAnimationSlot(0), nullptr);
    model->Update(10);
    // 10 ticks at 0.01 give 0.1.
    EXPECT_FLOAT_EQ(model->partialSlots[0].layers[0].weight, 0.1f);
    // Halving the value doubles the rate to 0.02 per tick. It applies at once to a slot already
    // fading: 0.1 + 10 x 0.02 = 0.3.
    eDynamicModel::SetBlendRates(10);
    EXPECT_FLOAT_EQ(eDynamicModel::fadeInRate, 0.02f);
    model->Update(10);
    EXPECT_FLOAT_EQ(model->partialSlots[0].layers[0].weight, 0.3f);
    // Fading out uses the same rate: 0.3 falls to 0.1, and the next 10 ticks would pass 0, which
    // empties the slot.
    model->FadeOutPartialAnimation(0);
    model->Update(10);
    EXPECT_FLOAT_EQ(model->partialSlots[0].layers[0].weight, 0.1f);
    model->Update(10);
    EXPECT_EQ(model->GetPartialAnimationSlot(0), nullptr);  // emptied at 0
    // Put back because the rates are shared by all models.
    eDynamicModel::SetBlendRates(20);

    model->PlayPartialAnimation(nullptr, partial->GetHandle(), 0, 0);
    // Stopping empties the slot at once, with no Update in between.
    model->StopPartialAnimation(0);
    EXPECT_EQ(model->GetPartialAnimationSlot(0), nullptr);
    model->StopPartialAnimation(9);  // ignored
}

// ---- Bones ----

void ExpectTipAt(eDynamicModel& model, float degrees) {
    cTransform bone;
    model.GetBoneMatrix(1, bone);
    // The angle is in degrees for the caller's sake. Bone 1 sits on the z axis, so a turn about z
    // leaves its height at 1, and that check can be much tighter than those on the quantised
    // rotation.
    const float r = degrees * 3.14159265f / 180.0f;
    EXPECT_NEAR(bone.rotation.row0.x, std::cos(r), 2e-4f) << degrees;
    // The key quaternion (0, 0, sin(a/2), cos(a/2)) as the core turns it into rows.
    EXPECT_NEAR(bone.rotation.row0.y, -std::sin(r), 2e-4f) << degrees;
    EXPECT_NEAR(bone.rotation.row1.x, std::sin(r), 2e-4f) << degrees;
    EXPECT_NEAR(bone.translation.z, 1.0f, 1e-6f);
}

TEST_F(Model, BonesFollowTheAnimation) {
    model->PlayAnimation(nullptr, Tip(), 0);
    model->Update(0);
    ExpectTipAt(*model, 0.0f);
    // The tip turns evenly from 0 to 45 degrees over ten ticks, so tick 5 gives 22.5.
    model->Update(5);
    ExpectTipAt(*model, 22.5f);
    model->Update(5);
    ExpectTipAt(*model, 45.0f);
    EXPECT_NE(model->dynamicFlags & dynamicflags::PoseDirty, 0);  // still animating

    // An animation whose channel count differs is kept but not sampled: the bind pose stands.
    auto three = kit::MakeTipAnimation(true, 3);
    model->StopAnimations();
    // Three channels against two bones: the layer is still counted, but the tip stays at 0
    // degrees.
    model->PlayAnimation(nullptr, three->GetHandle(), 0);
    model->Update(10);
    EXPECT_EQ(model->layerCount, 1);
    ExpectTipAt(*model, 0.0f);
}

TEST_F(Model, OverridesReplaceOrBlendAndNeverTouchTheRoot) {
    model->PlayAnimation(nullptr, Tip(), 0);
    eBoneOverride& o = model->overrides[0];  // "tip", bone 1
    o.mask = eBoneOverride::kRotation;
    // A quaternion takes half the angle, so 90 degrees is divided by 360 instead of 180.
    const float half = 90.0f * 3.14159265f / 360.0f;
    o.rotation = cQuaternion{0.0f, 0.0f, std::sin(half), std::cos(half)};
    o.weight = 1.0f;
    model->Update(10);  // animation at 45, override 90
    ExpectTipAt(*model, 90.0f);
    // Half weight lands midway between the animation and the override: 45 + (90 - 45) / 2 = 67.5.
    o.weight = 0.5f;
    model->Update(0);
    ExpectTipAt(*model, 67.5f);
    // Pointing the override at bone 0 also takes it off the tip, which returns to the 45 degrees
    // of the animation.
    f->modelTemplate->overrideBones[0] = 0;  // the root is never overridden
    o.weight = 1.0f;
    model->Update(0);
    ExpectTipAt(*model, 45.0f);
    f->modelTemplate->overrideBones[0] = 1;
}

TEST_F(Model, AimTurnsTheNodeBoneWithinItsLimitsAndFades) {
    model->PlayAnimation(nullptr, Tip(), 0);
    ASSERT_NE(model->GetAimRecord(0), nullptr);
    EXPECT_EQ(model->GetAimRecord(1), nullptr);
    model->SetAimAngles(0, 100.0f, 0.0f, true);  // clamped to 60
    // The extra bit 0x8 must not reach the record: only bits the setter accepts are kept.
    model->SetAimFlags(0, eAimRecord::kAiming | eAimRecord::kActive | 0x8, 0);
    EXPECT_EQ(model->GetAimRecord(0)->flags, eAimRecord::kAiming | eAimRecord::kActive);
    // 150 ticks on a 20-tick loop end at 10, and they are just enough to bring the fade to its
    // full 150.
    model->Update(150);  // animation wraps to 10 (45 degrees); the aim fades in fully
    EXPECT_EQ(model->GetAimRecord(0)->heading, 60.0f);
    EXPECT_EQ(model->GetAimRecord(0)->fade, 150);
    ExpectTipAt(*model, 45.0f - 60.0f);  // a positive heading turns +y towards -x: against the keys' sense
    model->SetAimFlags(0, 0, eAimRecord::kAiming);
    // Clearing kAiming starts the fade out: 150 - 95 = 55. The animation goes from 10 to 105,
    // which wraps to 5.
    model->Update(95);  // fade 55 of 150, animation at 5 (22.5 degrees)
    EXPECT_EQ(model->GetAimRecord(0)->fade, 55);
    // 55 - 100 would be negative, so the fade stops at 0 and the record loses its active flag.
    model->Update(100);  // below 0: inactive, pose kept
    EXPECT_EQ(model->GetAimRecord(0)->flags & eAimRecord::kActive, 0);
    EXPECT_EQ(model->GetAimRecord(0)->fade, 0);

    // The setters: a point sets bit 2, an angle clears it and the other angle.
    model->SetAimPoint(0, V(1, 2, 3));
    EXPECT_NE(model->GetAimRecord(0)->flags & eAimRecord::kPoint, 0);
    // The record still holds the point (1, 2, 3). Setting angle 1 replaces it as a whole, so the
    // old coordinates cannot be taken for angles.
    model->SetVariableStartValue(0, 1, 12.0f);
    const eAimRecord& r = *model->GetAimRecord(0);
    EXPECT_EQ(r.target[0], 0.0f);
    EXPECT_EQ(r.target[1], 12.0f);
    EXPECT_EQ(r.target[2], 0.0f);
    EXPECT_EQ(r.flags & eAimRecord::kPoint, 0);
    model->SetVariableStartValue(0, 0, 7.0f);
    EXPECT_EQ(r.target[1], 12.0f);  // kept without bit 2
    // The last argument decides whether the heading jumps to the target; without it the 60 from
    // before stays until an Update moves it.
    model->SetAimAngles(0, 5.0f, 6.0f, false);
    EXPECT_EQ(r.heading, 60.0f);  // not snapped
}

TEST_F(Model, BoneMotionSumsTheLayersChannelMotion) {
    model->PlayAnimation(nullptr, Tip(), 0);
    model->Update(0);
    cVector3 translation;
    cQuaternion rotation;
    model->GetBoneMotion(10, 1, &translation, &rotation);
    // Zero and identity are the neutral start for the channel's motion. With one layer at full
    // weight, the sum over layers must equal this single sample.
    cVector3 expectedT{0, 0, 0, 0};
    cQuaternion expectedR{0, 0, 0, 1};
    tip->SampleChannelMotion(1, 0, 10, 1.0f, expectedT, expectedR);
    EXPECT_EQ(rotation.z, expectedR.z);
    // Without this check, two zero rotations would pass as equal.
    EXPECT_NE(rotation.z, 0.0f);
}

// ---- Skins ----

TEST_F(Model, SkinTable) {
    model->SetSkinByIndex(0, 1, 0, 0);
    EXPECT_EQ(model->GetSkinIndex(), 0);
    EXPECT_EQ(model->GetSkinVariantIndex(), 1);
    EXPECT_EQ(model->GetPartSetIndex(), 0);
    // The surface comes from the part set, looked up by the shape's part index.
    EXPECT_EQ(model->bodies[0].surface, f->partSet->surfaces[0]);  // shape part 0
    uint32_t surface = 0;
    model->GetSurface(&surface, 1);
    EXPECT_EQ(surface, f->partSet->surfaces[1].value);
    // An index past the last part must write 0 over the surface left by the call before.
    model->GetSurface(&surface, 2);
    EXPECT_EQ(surface, 0u);

    model->SetSkinVariant(1, 40);  // the current one: no blend
    EXPECT_EQ(model->incomingVariant.value, 0u);
    // A change over 40 ticks keeps the old variant current and holds the new one as incoming until
    // the blend has run out.
    model->SetSkinVariant(0, 40);
    EXPECT_EQ(model->incomingVariant, f->skin->variants[0]);
    EXPECT_EQ(model->blendLeft, 40);
    model->Update(30);
    EXPECT_EQ(model->blendLeft, 10);
    // 20 ticks are more than the 10 left, so the blend ends here and the incoming variant becomes
    // the current one.
    model->Update(20);
    EXPECT_EQ(model->variant, f->skin->variants[0]);
    EXPECT_EQ(model->incomingVariant.value, 0u);
    model->SetSkinVariant(1, 0);  // below one tick: at once
    EXPECT_EQ(model->GetSkinVariantIndex(), 1);

    f->materials[2]->passMask = 0x20;  // the geometry's flags are its materials' pass masks
    // Setting the same variant again gathers the flags anew: 0x20 from the changed material joined
    // with 0x01 from the others gives 0x21.
    model->SetSkinVariant(1, 0);
    EXPECT_EQ(model->materialFlags, 0x21);
    // An index outside the list clears the variant and its flags instead of keeping the last good
    // one.
    model->SetSkinVariant(2, 0);  // outside the list
    EXPECT_EQ(model->variant.value, 0u);
    EXPECT_EQ(model->materialFlags, 0);
    EXPECT_EQ(model->GetSkinVariantIndex(), -1);

    model->SetSkinByIndex(3, 0, 0, 0);
    EXPECT_EQ(model->skin.value, 0u);
    EXPECT_EQ(model->GetSkinIndex(), -1);
    EXPECT_EQ(model->GetPartSetIndex(), -1);
    // A handle that resolves to nothing must clear the variant and also the surface on the bodies.
    model->SetSkin(cObjectHandle{0x7777}, 0, 0, 0);  // stale
    EXPECT_EQ(model->variant.value, 0u);
    EXPECT_EQ(model->bodies[0].surface.value, 0u);
}

// ---- Physics ----

TEST_F(Model, CollidableStateEntersAndLeavesTheWorld) {
    // The second round has no physics world: the same calls must work, with the body simply
    // getting no tree node.
    for (bool withWorld : {true, false}) {
        auto physics = withWorld ? std::make_unique<kit::PhysicsWorldFixture>() : nullptr;
        // Made after the world and therefore destroyed before it, so the model can still take its
        // bodies out.
        auto m = kit::MakeModel(*f);
        eCollisionBody& body = m->bodies[0];
        m->SetFlags(geomflags::Collidable, 0);
        EXPECT_EQ(body.node != nullptr, withWorld);  // placed from the pose: in the tree, no search yet
        EXPECT_EQ(body.pairRing, nullptr);
        // Cleared by hand, so that leaving the world is also tried on a body open to pair search.
        body.flags &= uint16_t(~eCollisionBody::kNoPairSearch);
        m->SetFlags(0, geomflags::Collidable);
        EXPECT_EQ(body.node, nullptr);
        // Set by hand to show that leaving the world drops a pending move.
        body.flags |= eCollisionBody::kMoved;
        m->SetFlags(geomflags::Collidable, 0);
        EXPECT_EQ(body.node != nullptr, withWorld);
        m->SetFlags(0, geomflags::Collidable);
        EXPECT_EQ(body.flags & eCollisionBody::kMoved, 0);
        EXPECT_TRUE(body.fatBox.IsEmpty());
        EXPECT_EQ(body.node, nullptr);
        // After two entries and two exits the tree must count no body.
        if (withWorld) EXPECT_EQ(physics->world()->broadPhase.root->bodyCount, 0);
    }
}

TEST_F(Model, PoseDrivesTheBodiesThroughTheDefaultController) {
    kit::PhysicsWorldFixture physics;
    model->PlayAnimation(nullptr, Tip(), 0);
    model->Update(10);
    // The fake shape hangs from bone 1 with an identity local transform.
    cTransform bone;
    model->GetBoneMatrix(1, bone);
    // With an identity local transform, the body's matrix is the bone's own, so the two can be
    // compared directly.
    EXPECT_EQ(model->bodies[0].transform.translation.z, bone.translation.z);
    EXPECT_TRUE(model->bodies[0].transform.rotation.Equals(bone.rotation));
    // A pose swaps the two flags: the body joins the pair search and counts as moved.
    // SetBodiesKeyframed(true) swaps them back.
    EXPECT_EQ(model->bodies[0].flags & eCollisionBody::kNoPairSearch, 0);
    EXPECT_NE(model->bodies[0].flags & eCollisionBody::kMoved, 0);
    EXPECT_EQ(model->bodies[0].partIndex, 0);  // its index in the collision set
    model->SetBodiesKeyframed(true);
    EXPECT_NE(model->bodies[0].flags & eCollisionBody::kNoPairSearch, 0);
    EXPECT_EQ(model->bodies[0].flags & eCollisionBody::kMoved, 0);
    // A body with no shape is left alone.
    model->bodies[0].shape = nullptr;
    cNameKey name;
    name.SetText("");
    EXPECT_EQ(model->FindBody(name), nullptr);
    EXPECT_EQ(model->GetBaseHeight(), 0.0f);
    // Update must get past a body without a shape while the animation is still running.
    model->Update(10);
}

TEST_F(Model, ActiveControllerAndBodyOwner) {
    auto* controllerTemplate = new eKeyframedControllerTemplate;
    ASSERT_TRUE(f->modelTemplate->controllerTemplates.Resize(1));
    f->modelTemplate->controllerTemplates.SetElement(0, controllerTemplate);
    model->Initialise(nullptr, 1);
    EXPECT_TRUE(model->SetActiveController(nullptr));
    // The model has no controller of this type, so the call fails and none is selected.
    EXPECT_FALSE(model->SetActiveController(eSimulatedController::GetStaticType()));
    EXPECT_TRUE(model->SetActiveController(eKeyframedController::GetStaticType()));
    EXPECT_EQ(model->activeController, 0);
    // Choosing the controller that is already active counts as success.
    EXPECT_TRUE(model->SetActiveController(eKeyframedController::GetStaticType()));
    EXPECT_TRUE(model->SetActiveController(nullptr));
    EXPECT_EQ(model->GetActiveController(), nullptr);

    eRigidBodyController other;
    eCollisionBody& body = model->bodies[0];
    model->SetBodyOwner(&body, &other, eCollisionBody::kContacts);
    EXPECT_EQ(body.owner, &other);
    EXPECT_NE(body.flags & eCollisionBody::kContacts, 0);
    // A null owner hands the body back to the default controller. This has to happen before other,
    // a local, is destroyed, or the body would keep a dangling pointer.
    model->SetBodyOwner(&body, nullptr, 0);
    EXPECT_EQ(body.owner, model->GetDefaultController());
    EXPECT_EQ(body.flags & eCollisionBody::kContacts, 0);
}

TEST_F(Model, BaseHeightFromTheShapesSupport) {
    // The fake shape projects to its transform's point: the body sits at the tip, 1 above the origin.
    model->Update(0);
    // The base height is the lowest point of the shapes with its sign reversed: a body 1 above the
    // origin gives -1.
    EXPECT_FLOAT_EQ(model->GetBaseHeight(), -1.0f);
    cNameKey shapeName = model->bodies[0].shape->name;
    EXPECT_EQ(model->FindBody(shapeName), &model->bodies[0]);
}

// ---- Tint and level of detail ----

TEST_F(Model, TintFollowsTheLightGrid) {
    kit::FakeWorld world;  // the room's light is asked of the world's services
    eRoom room;
    room.bounds.min = V(-10, -10, -10);
    room.bounds.max = V(10, 10, 10);
    room.transform.SetIdentity();
    auto* grid = new eLightGrid;  // the room's extra object, owned by it
    // One leaf and one sample cover the whole room, so the model's position does not affect the
    // result.
    ASSERT_TRUE(grid->nodes.Resize(1, eLightGrid::LeafWord(1, 0)));
    ASSERT_TRUE(grid->samples.Resize(1));
    grid->samples[0].colour = 0x0000;  // black: the target is the floor 0.2
    model->room = &room;
    model->colour = 0x80FFFFFFu;
    model->dynamicFlags |= modelflags::LightGridTint;
    model->UpdateTransform();  // no grid: white stays white
    EXPECT_EQ(model->colour, 0x80FFFFFFu);
    // The room takes over the grid here; the update before this ran without one.
    room.extraObject.Set(grid);
    model->UpdateTransform();
    const uint32_t red = (model->colour >> 16) & 0xFF;
    // Each update moves the colour 5 percent of the way to the target: 1 + (0.2 - 1) x 0.05 =
    // 0.96, or 244.8 on the scale of 255.
    EXPECT_EQ(red, uint32_t(FloatToInt32((1.0f + (0.2f - 1.0f) * 0.05f) * 255.0f)));
    EXPECT_EQ(model->colour >> 24, 0x80u);  // alpha kept
    // The jump flag skips the gradual step and takes the target at once, 0.2 x 255 = 51. It is
    // used up by that one update.
    model->dynamicFlags |= modelflags::TintJump;
    model->UpdateTransform();
    EXPECT_EQ((model->colour >> 8) & 0xFF, uint32_t(FloatToInt32(0.2f * 255.0f)));
    EXPECT_EQ(model->dynamicFlags & modelflags::TintJump, 0);

    // A child of a model without the own-tint bit copies the parent's colour.
    auto child = std::make_unique<eDynamicModel>();
    ASSERT_TRUE(model->AttachGeom(child.get(), 0));
    child->dynamicFlags |= modelflags::LightGridTint;
    child->UpdateTransform();
    EXPECT_EQ(child->colour, model->colour);
    child->Detach();
    // The room is a local and is destroyed before the model, so the pointer must not outlive it.
    model->room = nullptr;
}

TEST_F(Model, NearCamerasSeeNothingUnlessTheirFlagSaysSo) {
    eCamera camera;
    camera.view.translation = V(10, 0, 0);  // ten units from the model
    ASSERT_FLOAT_EQ(camera.GetLodDistance(V(0, 0, 0)), 10.0f);
    f->modelTemplate->nearDistance = 20.0f;
    // At 10 units the model lies inside the near distance of 20, so its level is 0. The camera
    // flag switches that test off.
    EXPECT_EQ(model->ComputeLod(&camera, 1.0f), 0.0f);
    camera.flags |= eCamera::kFlagNearFade;
    EXPECT_EQ(model->ComputeLod(&camera, 1.0f), 1.0f);
    camera.flags &= ~eCamera::kFlagNearFade;
    f->modelTemplate->nearDistance = 9.25f;  // within one radius (1.5) beyond the near distance
    // The level rises over one radius beyond the near distance: (10 - 9.25) / 1.5 = 0.5.
    EXPECT_FLOAT_EQ(model->ComputeLod(&camera, 1.0f), 0.75f / 1.5f);
    f->modelTemplate->nearDistance = 0.0f;
    EXPECT_EQ(model->ComputeLod(&camera, 1.0f), 1.0f);
}

// ---- Stored form and copy ----

TEST_F(Model, StoredFormKeepsTheInstanceValue) {
    model->instanceValue = 0x1234;
    cMemoryStream out;
    model->Write(out);
    eDynamicModel copy;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(copy.instanceValue, 0x1234u);
    // The instance colours are not part of the stored form, so a model just read has none.
    EXPECT_EQ(copy.instanceColours, nullptr);

    eDynamicModel clone;
    clone.CopyFrom(model.get());
    EXPECT_EQ(clone.instanceValue, 0x1234u);
    EXPECT_EQ(clone.bones.GetCount(), 2);
    // The copied bodies must point back at the clone; a plain copy of the field would leave them
    // tied to the original.
    EXPECT_EQ(clone.bodies[0].model, &clone);
}

}  // namespace
