#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityController.h"
#include "game/flow/gcSyncContext.h"

#include <gtest/gtest.h>

namespace {

class TestController final : public gcEntityController {
public:
    explicit TestController(cBase* owner = nullptr) : gcEntityController(owner) {}
    void CopyFrom(const cBase*) override {}
};

// Not a controller: a named object of another branch.
class OtherNamed final : public cNamed {
public:
    explicit OtherNamed(cBase* owner = nullptr) : cNamed(owner) {}
    void CopyFrom(const cBase*) override {}
};

class SyncingEntity final : public gcEntity {
public:
    int calls = 0;
    const gcSyncContext* seen = nullptr;
    int32_t SyncState(gcSyncContext& context) override {
        ++calls;
        seen = &context;
        return 42;
    }
};

TEST(gcEntity, CurrentControllerIsTheIndexedControllerOrNull) {
    TestController first, second;
    OtherNamed other;
    gcEntity entity;
    ASSERT_TRUE(entity.controllers.Resize(4));
    entity.controllers[0] = &first;
    entity.controllers[1] = nullptr;
    entity.controllers[2] = &other;
    entity.controllers[3] = &second;
    struct Case {
        int8_t index;
        const gcEntityController* expected;
    };
    const Case cases[] = {
        {-1, nullptr}, {-128, nullptr}, {0, &first}, {1, nullptr}, {2, nullptr}, {3, &second}, {4, nullptr}, {127, nullptr},
    };
    for (const Case& c : cases) {
        entity.currentController = c.index;
        EXPECT_EQ(entity.GetCurrentController(), c.expected) << int(c.index);
    }
    entity.controllers.Clear();
    entity.currentController = 0;
    EXPECT_EQ(entity.GetCurrentController(), nullptr);
}

TEST(gcEntity, ForwardToSlot19CallsTheEntitysSyncState) {
    gcSyncContext context;
    SyncingEntity entity;
    EXPECT_EQ(ForwardToSlot19(context, &entity), 42);
    EXPECT_EQ(entity.calls, 1);
    EXPECT_EQ(entity.seen, &context);
    EXPECT_EQ(ForwardToSlot19(context, nullptr), 0);
    EXPECT_EQ(entity.calls, 1);
}

TEST(gcEntity, RecordsFollowTheTable) {
    EXPECT_EQ(gcEntity::GetStaticType()->parent, cObject::GetStaticType());
    EXPECT_NE(gcEntity::GetStaticType()->factory, nullptr);
    EXPECT_EQ(gcEntityController::GetStaticType()->parent, cNamed::GetStaticType());
    EXPECT_EQ(gcEntityController::GetStaticType()->factory, nullptr);
}

}  // namespace
