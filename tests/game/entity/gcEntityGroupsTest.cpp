/*
 * Checks the listing flag that new entity and template groups start with, and that copying a group
 * takes over the flag but none of its members.
 */
#include "cCore/cGUID.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(EntityGroups, NewGroupsListEntitiesAndNotTemplates) {
    // No EntityWorld is made in this test, so the kit's classes are registered here before the
    // groups are built.
    kit::RegisterEntityKitClasses();
    EXPECT_EQ(gcEntityGroup().listsAll, 1);
    EXPECT_EQ(gcEntityTemplateGroup().listsAll, 0);
}

// A copy takes the listing flag alone: destroying it leaves the source's
// members where they are.
TEST(EntityGroups, ACopyOwnsNoMembers) {
    kit::EntityWorld world;
    gcEntityTemplateGroup source;
    source.listsAll = 1;
    const cGUID ids[] = {{0x5E00u, 1}, {0x5E00u, 2}};
    for (const cGUID& id : ids) {
        ASSERT_NE(source.CreateItem(gcEntityTemplate::GetStaticType(), &id, nullptr, false, false), nullptr);
    }
    {
        // The inner scope destroys the copy before the source is counted and searched again.
        auto copy = std::make_unique<gcEntityTemplateGroup>();
        copy->CopyFrom(&source);
        EXPECT_EQ(copy->listsAll, 1);
        EXPECT_EQ(copy->firstMember, nullptr);
    }
    EXPECT_EQ(source.GetCount(), 2u);
    EXPECT_NE(source.FindById(&ids[1]), nullptr);
}

}  // namespace
