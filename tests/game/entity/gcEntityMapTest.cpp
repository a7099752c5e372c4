/*
 * Saves a map with two entities into a temporary data folder, deletes it, loads it again and
 * checks that the entities return under the same ids with their name, template reference, spawn
 * value and position. The template is saved to a file of its own before the map is, because the
 * entities hold only a handle to it. The entity world lives in an inner block, so it is gone
 * before the data folder is set back.
 */
#include "game/entity/gcEntity.h"

#include "cCore/cMemPool.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "cCore/cApplication.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitMaps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(gcEntityMap, AMapsEntityGroupKeepsItsEntitiesThroughTheMapFile) {
    kit::TempFolder root;
    ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    std::error_code error;
    std::filesystem::create_directories(root.Path() + "/Maps", error);
    std::filesystem::create_directories(root.Path() + "/EntityTemplates", error);
    {
        kit::EntityWorld world(true);
        gcEntityTemplate* crate = world.MakeTemplate("crate");
        // A nonzero value, looked for again through the loaded entities' template reference.
        crate->spare = 5;
        ASSERT_TRUE(crate->SaveToFile());
        gcMap* map = world.Game()->CreateMap(kit::kKindZeroMap, 0);
        ASSERT_NE(map, nullptr);
        cGroup* group = map->groups[gcMap::kEntityGroupSlot];
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetElementType(), gcEntity::GetStaticType());
        cMemPool* pool = cMemPool::FindOwner(map);
        // Fixed ids let the loaded entities be found with FindById, whatever order the group keeps
        // them in.
        const cGUID ids[2] = {{0xE1, 1}, {0xE1, 2}};
        for (int32_t i = 0; i < 2; ++i) {
            auto* entity = gcEntity::Cast(group->CreateItem(gcEntity::GetStaticType(), &ids[i], pool, false, true));
            ASSERT_NE(entity, nullptr);
            entity->SetName(i == 0 ? "first" : "second");
            entity->entityTemplate = crate->GetHandle();
            entity->spawnValue = 100u + uint32_t(i);
            entity->Initialise(pool, 0);
            cTransform at = TransformIdentity();
            // The x values 0.5 and 1.5 are exact in a float, so the checks after the load can
            // compare with plain equality.
            at.translation = cVector3{float(i) + 0.5f, -2.0f, 3.0f, 0.0f};
            entity->SetTransform(at, true);
        }
        ASSERT_TRUE(map->SaveToFile());
        // The saved map has to go first, or the lookup below could hand back this same object
        // instead of one read from the file.
        delete map;

        gcMap* read = world.Game()->FindOrLoadMap(kit::kKindZeroMap, false);
        ASSERT_NE(read, nullptr);
        cGroup* readGroup = read->groups[gcMap::kEntityGroupSlot];
        ASSERT_NE(readGroup, nullptr);
        EXPECT_EQ(readGroup->GetCount(), 2u);
        for (int32_t i = 0; i < 2; ++i) {
            gcEntity* entity = gcEntity::Cast(readGroup->FindById(&ids[i]));
            ASSERT_NE(entity, nullptr) << i;
            EXPECT_EQ(entity->flags & cObject::kPlaceholder, 0) << i;
            EXPECT_STREQ(entity->name.text, i == 0 ? "first" : "second");
            // The reference names the crate's id; the map loads it from its own file.
            const gcEntityTemplate* named = gcEntityTemplate::Cast(entity->entityTemplate.Get());
            ASSERT_NE(named, nullptr) << i;
            EXPECT_EQ(named->id, crate->id) << i;
            EXPECT_EQ(named->flags & cObject::kPlaceholder, 0) << i;
            EXPECT_EQ(named->spare, 5u) << i;
            EXPECT_EQ(entity->spawnValue, 100u + uint32_t(i));
            EXPECT_EQ(entity->GetTransform().translation.x, float(i) + 0.5f);
            EXPECT_EQ(entity->GetTransform().translation.z, 3.0f);
        }
        delete read;
    }
    // Points the data folder away from root before root is destroyed at the end of the test.
    static_cast<void>(SetDataFolder("."));
}

}  // namespace
