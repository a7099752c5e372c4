// The arena's ground loaded back: the floor's patches and the stage's and
// pillars' collision meshes answer a surface the fighters' bodies collide
// with, as the collision queries ask it of the placed geometry.
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/physics/eBipedController.h"
#include "engine/world/eSurface.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcStaticInstance.h"
#include "tests/tools/demodata/DemoDataFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace demodata;

TEST_F(LoadedMaps, TheFloorStageAndPillarsAreOfASurfaceTheFightersMeet) {
    // The mask of each fighter's body.
    uint32_t masks[kFighterCount] = {};
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* fighter = Member<gcEntity>(TypeId::gcEntity, FighterSlot(kFighter, f));
        ASSERT_NE(fighter, nullptr) << f;
        auto* entityTemplate = Loaded<gcEntityTemplate>(fighter->entityTemplate);
        auto* model = entityTemplate != nullptr ? Loaded<eDynamicModelTemplate>(entityTemplate->geometryTemplate) : nullptr;
        ASSERT_NE(model, nullptr) << f;
        ASSERT_EQ(model->controllerTemplates.GetCount(), 1u);
        auto* biped = eBipedControllerTemplate::Cast(model->controllerTemplates.GetElement(0));
        ASSERT_NE(biped, nullptr) << f;
        EXPECT_GT(biped->gravityScale, 0.0f) << f;
        masks[f] = biped->collisionMask;
    }
    // What a query asks of a placed geometry: the surface of a key.
    auto expectMet = [&](eGeom* geom, uint32_t key, const char* what) {
        uint32_t handle = 0;
        geom->GetSurface(&handle, key);
        const auto* surface = Loaded<eSurface>(cObjectHandle{handle});
        ASSERT_NE(surface, nullptr) << what << " " << key;
        EXPECT_EQ(surface->flags & eSurface::kSensor, 0u) << what;
        for (uint32_t mask : masks) EXPECT_NE(surface->collisionMask & mask, 0u) << what;
    };
    auto* floorInstance = Member<gcStaticInstance>(TypeId::gcStaticInstance, kFloorInstance);
    ASSERT_NE(floorInstance, nullptr);
    ASSERT_NE(floorInstance->geometry, nullptr);
    auto* floor = Loaded<eHeightmapTemplate>(floorInstance->geomTemplate);
    ASSERT_NE(floor, nullptr);
    ASSERT_GT(floor->patches.GetCount(), 0);
    for (int32_t p = 0; p < floor->patches.GetCount(); ++p) expectMet(floorInstance->geometry, uint32_t(p), "floor");
    // The collision meshes' triangles are of surface index 0.
    for (uint32_t i = 0; i <= kPillarCount; ++i) {
        const Slot slot = i < kPillarCount ? Slot(kPillarInstance + i) : kStageInstance;
        auto* instance = Member<gcStaticInstance>(TypeId::gcStaticInstance, slot);
        ASSERT_NE(instance, nullptr) << i;
        ASSERT_NE(instance->geometry, nullptr) << i;
        expectMet(instance->geometry, 0, i < kPillarCount ? "pillar" : "stage");
    }
}

}  // namespace
