// The maps of the demo set loaded back through the pack with the game's own
// readers: the arena's floor, pillars, sky, lights and two fighters, and the
// start map's front end.
#include "cCore/cApplication.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cMemPool.h"
#include "cCore/cPackFile.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticLight.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/video/materials/eMaterial.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcStringTable.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStaticInstance.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"
#include "platform/os/ProgramFile.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/demodata/FrontEndData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

using namespace demodata;

TEST_F(LoadedMaps, TheStageStandsWhereItWasPlaced) {
    auto* floorInstance = Member<gcStaticInstance>(TypeId::gcStaticInstance, kFloorInstance);
    ASSERT_NE(floorInstance, nullptr);
    auto* floor = Loaded<eHeightmapTemplate>(floorInstance->geomTemplate);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(floor->vertexData, nullptr);  // built from the loose raw file
    EXPECT_NEAR(floor->maxHeight, 0.05f * 128.0f, 0.01f);
    EXPECT_NEAR(floor->minHeight, 0.0f, 1e-6f);
    ASSERT_NE(floorInstance->geometry, nullptr);
    const float half = float(kArenaSide - 1) * kArenaCell * 0.5f;
    EXPECT_EQ(floorInstance->geometry->GetWorldMatrix().translation.x, -half);
    EXPECT_EQ(floorInstance->geometry->GetWorldMatrix().translation.y, -half);

    // Each pillar at its corner, on the floor, with a closed outward collision box.
    for (uint32_t i = 0; i < kPillarCount; ++i) {
        auto* instance = Member<gcStaticInstance>(TypeId::gcStaticInstance, Slot(kPillarInstance + i));
        ASSERT_NE(instance, nullptr) << i;
        ASSERT_NE(instance->geometry, nullptr);
        const cVector3 at = instance->geometry->GetWorldMatrix().translation;
        EXPECT_EQ(std::fabs(at.x), kPillarOffset);
        EXPECT_EQ(std::fabs(at.y), kPillarOffset);
        EXPECT_EQ(at.z, kPillarHalf);
        auto* model = Loaded<eStaticModelTemplate>(instance->geomTemplate);
        ASSERT_NE(model, nullptr);
        EXPECT_NE(Loaded<eModelMtlSet>(model->materialSet), nullptr);
        auto* mesh = Loaded<eStaticMesh>(model->mesh);
        ASSERT_NE(mesh, nullptr);
        auto* shape = eMeshShape::Cast(mesh->GetCollisionShape());
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->triangles.GetCount(), 12);
        ASSERT_EQ(shape->planes.GetCount(), 12);
        for (int32_t t = 0; t < shape->planes.GetCount(); ++t) {
            // Every face plane of a box about the origin lies half out, facing away from it.
            EXPECT_NEAR(shape->planes[t].d, kPillarHalf, 1e-5f) << t;
        }
    }
    auto* sky = Member<eSky>(TypeId::eSky, kSky);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->backgroundInstances.GetCount(), 1u);
    EXPECT_NE(Member<eStaticSunLight>(TypeId::eStaticLight, kSunLight), nullptr);
    EXPECT_NE(Member<eStaticPointLight>(TypeId::eStaticLight, kLampLight), nullptr);
}

TEST_F(LoadedMaps, EachFighterIsACapsuleOnABipedWithItsMovesAndItsStrike) {
    for (int32_t f = 0; f < kFighterCount; ++f) {
        SCOPED_TRACE(kFighterNames[f]);
        auto* entity = Member<gcEntity>(TypeId::gcEntity, FighterSlot(kFighter, f));
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->spawnValue, kEntitySpawnValue);
        EXPECT_EQ(entity->GetTransform().translation.x, kFighterStart[f][0]);
        auto* entityTemplate = Loaded<gcEntityTemplate>(entity->entityTemplate);
        ASSERT_NE(entityTemplate, nullptr);
        // Red: the player's controller, then the computer's; blue: the
        // computer's. In the arena both run the computer's.
        ASSERT_EQ(entityTemplate->controllerTemplates.GetCount(), f == 0 ? 2u : 1u);
        auto* first = gcBipedControllerTemplate::Cast(entityTemplate->controllerTemplates.GetElement(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetControllerType(), f == 0 ? gcPCBipedController::GetStaticType()
                                                     : gcNPCBipedController::GetStaticType());
        ASSERT_GE(entity->wantedController, 0);
        auto* controller = gcBipedControllerTemplate::Cast(
            entityTemplate->controllerTemplates.GetElement(uint32_t(entity->wantedController)));
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetControllerType(), gcNPCBipedController::GetStaticType());

        auto* model = Loaded<eDynamicModelTemplate>(entityTemplate->geometryTemplate);
        ASSERT_NE(model, nullptr);
        auto* mesh = Loaded<eDynamicMesh>(model->mesh);
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->geometry, nullptr);
        EXPECT_EQ(mesh->partCount, 2u);
        EXPECT_EQ(mesh->geometry->vertexCount, 48u);  // two boxes of 24
        ASSERT_EQ(mesh->shapes.GetCount(), 1u);
        auto* capsule = eCapsuleShape::Cast(mesh->shapes.GetElement(0));
        ASSERT_NE(capsule, nullptr);
        EXPECT_EQ(capsule->radius, kCapsuleRadius);
        // The capsule's foot is on the model's origin, its top over the head's.
        EXPECT_NEAR(capsule->localTransform.translation.z - kCapsuleHalfLength - kCapsuleRadius, 0.0f, 0.06f);
        // The biped binds the capsule by name.
        ASSERT_EQ(model->controllerTemplates.GetCount(), 1u);
        auto* biped = eBipedControllerTemplate::Cast(model->controllerTemplates.GetElement(0));
        ASSERT_NE(biped, nullptr);
        const ePhysicsControllerConfig* part = biped->GetPartConfig(0);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->name.hash, capsule->name.hash);
        // A part draws with its set's material of its index: one for each part.
        ASSERT_EQ(model->skins.GetCount(), 1);
        auto* skin = Loaded<eSkin>(model->skins[0]);
        ASSERT_NE(skin, nullptr);
        auto* set = skin->variants.GetCount() == 1 ? Loaded<eModelMtlSet>(skin->variants[0]) : nullptr;
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(uint32_t(set->materials.GetCount()), mesh->partCount);
        for (int32_t i = 0; i < set->materials.GetCount(); ++i) EXPECT_NE(Loaded<eMaterial>(set->materials[i]), nullptr);

        auto* moves = gcEntityAnimationConfigSet::Cast(controller->animationSets.GetElement(0));
        ASSERT_NE(moves, nullptr);
        ASSERT_EQ(moves->elements.GetCount(), uint32_t(kAnimationCount));
        auto* attacks = gcEntityAttackSet::Cast(controller->attackSets.GetElement(0));
        ASSERT_NE(attacks, nullptr);
        gcEntityAttack* strike = attacks->GetAttack(0);
        ASSERT_NE(strike, nullptr);
        auto* strikeAnimation = Loaded<eAnimation>(strike->config.animation);
        ASSERT_NE(strikeAnimation, nullptr);
        EXPECT_STREQ(strikeAnimation->name.text, "demo_strike");
        EXPECT_LT(strike->windowStart, strike->windowEnd);
        EXPECT_LE(strike->windowEnd, strikeAnimation->length);
    }
}

// The moves sampled as the models sample them: the walk's root carries the
// stride over one loop, the strike's head turns forward most at its middle.
TEST_F(LoadedMaps, TheMovesSampleAsWritten) {
    eAnimation* moves[kAnimationCount] = {};
    for (int32_t i = 0; i < kAnimationCount; ++i) {
        moves[i] = Member<eAnimation>(TypeId::eAnimation, Slot(kIdleAnimation + i));
        ASSERT_NE(moves[i], nullptr) << kAnimationNames[i];
        EXPECT_EQ(moves[i]->length, kAnimationLengths[i]);
        EXPECT_EQ(moves[i]->loops != 0, i <= 1) << kAnimationNames[i];
    }
    cVector3 moved{};
    cQuaternion turned{};
    moves[1]->SampleChannelMotion(0, 0, kAnimationLengths[1] / 2, 1.0f, moved, turned);
    EXPECT_NEAR(moved.y, kWalkStride * 0.5f, 0.01f);
    EXPECT_NEAR(moved.x, 0.0f, 1e-4f);

    // The strike's head: still at both ends, turned forward (+x) most
    // near the middle, by at most 60 degrees (sin 30 on x); the tip one unit up.
    auto headTurn = [&](int32_t tick) {
        ePoseChannel pose[2];
        moves[2]->SamplePose(tick, 1.0f, pose, nullptr, false);
        EXPECT_NEAR(pose[1].position.z, 1.0f, 0.01f) << tick;
        return pose[1].rotation.x;
    };
    const int32_t length = kAnimationLengths[2];
    EXPECT_NEAR(headTurn(0), 0.0f, 0.01f);
    EXPECT_NEAR(headTurn(length), 0.0f, 0.01f);
    const float middle = headTurn(length / 2);
    EXPECT_GT(middle, 0.45f);
    EXPECT_LE(middle, 0.5f);
    EXPECT_LT(headTurn(length / 5), middle);
    EXPECT_LT(headTurn(length * 4 / 5), middle);
}

// The menu's title and buttons in order, focus starting on "Fight" and
// moving down through "Watch" and "Quit" back to it; the options' check box.
TEST_F(LoadedMaps, TheMenuHoldsItsButtonsInFocusOrder) {
    gcMap* start = game->FindOrLoadMap(game->startMap, false);
    ASSERT_NE(start, nullptr);
    cGroup* dialogs = start->FindGroupOf(TypeId::gcUIDialog);
    ASSERT_NE(dialogs, nullptr);
    const cGUID menuId = IdOf(kMenuDialog), optionsId = IdOf(kOptionsDialog);
    auto* menu = gcUIDialog::Cast(dialogs->FindById(&menuId));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->flags & cObject::kPlaceholder, 0);
    // A control's text: its string in the front end's table.
    auto text = [](const gcUIWidget* widget) {
        auto* control = widget != nullptr ? gcUITextControl::Cast(widget) : nullptr;
        auto* table = control != nullptr ? Loaded<gcStringTable>(control->stringRef.container) : nullptr;
        const gcString* string = table != nullptr ? table->FindString(control->stringRef.key, 0) : nullptr;
        return std::u16string(string != nullptr ? string->GetText() : u"<none>");
    };
    ASSERT_EQ(menu->root.cells.GetCount(), 1 + kMenuButtonCount);
    EXPECT_EQ(text(menu->root.cells[0]), kMenuTitle);
    EXPECT_EQ(gcUIButton::Cast(menu->root.cells[0]), nullptr);
    const gcUIWidget* focus = menu->FindWidget(menu->defaultFocus);
    for (int32_t step = 0; step <= kMenuButtonCount; ++step) {
        ASSERT_NE(focus, nullptr) << step;
        EXPECT_NE(gcUIButton::Cast(focus), nullptr);
        EXPECT_EQ(text(focus), kMenuButtons[step % kMenuButtonCount]) << step;
        EXPECT_EQ(menu->root.cells[1 + step % kMenuButtonCount], focus);
        const gcUIWidget* below = menu->FindWidget(focus->neighbours[3].key);
        if (below != nullptr) EXPECT_EQ(menu->FindWidget(below->neighbours[2].key), focus);  // and up again
        focus = below;
    }
    auto* options = gcUIDialog::Cast(dialogs->FindById(&optionsId));
    ASSERT_NE(options, nullptr);
    auto* box = gcUICheckBox::Cast(options->FindWidget(options->defaultFocus));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(box), kOptionsCheckBox);
    EXPECT_EQ(box->checkState, 0u);
}

// A missing fighter template or pillar mesh: the map loads with a
// placeholder, and the check names what does not resolve.
TEST(ArenaCheck, AMissingFileIsNamed) {
    struct Case {
        std::string file;
        const char* named;
    };
    auto file = [](const char* folder, Slot slot, const char* extension) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%08X%08X.%s", folder, kIdWord, uint32_t(slot), extension);
        return std::string(name);
    };
    const Case cases[] = {
        {file("EntityTemplates", FighterSlot(kFighterTemplate, 0), "et"), "demo_fighter_red"},
        {file("Meshes", kPillarMesh, "msh"), "pillars with collision"},
    };
    for (const Case& c : cases) {
        kit::TempFolder loose, packed;
        std::string error;
        ASSERT_TRUE(WriteDemoData(loose.Path().c_str(), &error)) << error;
        ASSERT_TRUE(std::filesystem::remove(loose / c.file)) << c.file;
        ASSERT_TRUE(tools::BuildPack(loose.Path(), packed / "data.pak", 2048).ok);
        for (const char* raw : {kHillRawPath, kArenaRawPath}) ASSERT_TRUE(packed.WriteFile(raw, loose.ReadFile(raw)));
        std::vector<LoadedObject> loaded;
        EXPECT_FALSE(CheckDemoData(packed.Path().c_str(), &loaded, &error)) << c.file;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST(ArenaCheck, ThePackStaysUnderEightMegabytes) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);
    EXPECT_LT(std::filesystem::file_size(packed / "data.pak"), 8u << 20);
}

}  // namespace
