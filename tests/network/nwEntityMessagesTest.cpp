// The entity clean-ups without a network: only entities spawned at run time
// go, without fade, and the released ones only when their template is gone.
#include "network/nwEntityMessages.h"

#include "game/entity/gcEntity.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

namespace {

class EntityCleanUp : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterEntityKitClasses();
        world = std::make_unique<kit::EntityWorld>(true);
        entityTemplate = world->MakeTemplate("crate");
        placed = world->Place(entityTemplate, "placed");
        spawned = entityTemplate->Spawn(cGUID{0x5A, 1}, -1, 0);
        ASSERT_NE(spawned, nullptr);
        spawned->SetActive(true);
    }
    // Whether the entity is still in the ring (a destroyed spawned one is deleted by the prune).
    static bool InRing(const gcEntity* wanted) {
        gcEntity* head = GetEntityRingHead();
        for (gcEntity* at = head; at != nullptr; at = at->ringNext != head ? at->ringNext : nullptr) {
            if (at == wanted) return true;
        }
        return false;
    }
    std::unique_ptr<kit::EntityWorld> world;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* placed = nullptr;
    gcEntity* spawned = nullptr;
};

TEST_F(EntityCleanUp, FlaggedOnesAreTheSpawnedOnesDestroyedWithoutFade) {
    ASSERT_TRUE(InRing(spawned));
    DestroyFlaggedEntities();
    EXPECT_FALSE(InRing(spawned)) << "destroyed without fade, so pruned and gone at once";
    EXPECT_FALSE(placed->IsDestroyed());
}

TEST_F(EntityCleanUp, ReleasedOnesAreSpawnedOnesWhoseTemplateNoLongerResolves) {
    DestroyReleasedEntities();
    ASSERT_TRUE(InRing(spawned)) << "the template still resolves";
    EXPECT_FALSE(spawned->IsDestroyed());
    spawned->entityTemplate = cObjectHandle{};
    placed->entityTemplate = cObjectHandle{};
    DestroyReleasedEntities();
    EXPECT_FALSE(InRing(spawned));
    EXPECT_FALSE(placed->IsDestroyed()) << "a placed entity stays";
}

}  // namespace
