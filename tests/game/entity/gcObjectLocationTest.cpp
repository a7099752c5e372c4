/*
 * Checks how GetObjectLocation turns an object and an optional bone name into a position and a
 * facing axis. Each test builds its own entity world, places objects at known coordinates and
 * compares the vectors the function fills. The first test runs through kinds of object and through
 * failures, where the vectors must stay untouched. The second compares a named bone with the
 * matrix that the entity's model gives for it.
 */
#include "game/entity/gcObjectLocation.h"

#include "engine/world/path/ePoint.h"
#include "game/data/gcTrigger.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjectLocation, EntitiesPointsAndTriggersGiveTheirPlaceOthersNothing) {
    kit::EntityWorld world;
    gcEntity* entity = world.Place(world.MakeTemplate("placed"), "e");
    cTransform at = TransformIdentity();
    at.translation = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    // The returned axis is this row of the rotation. Its z of 1 sets the entity apart from the
    // point and the trigger, whose identity rotation gives 0.
    at.rotation.row1 = cVector3{0.0f, 0.0f, 1.0f, 0.0f};
    entity->SetTransform(at, false);
    ePoint point;
    point.transform = TransformIdentity();
    point.transform.translation = cVector3{4.0f, 5.0f, 6.0f, 0.0f};
    gcTrigger* trigger = world.MakeTrigger("t");
    trigger->volume.transform = TransformIdentity();
    trigger->volume.transform.translation = cVector3{7.0f, 8.0f, 9.0f, 0.0f};
    kit::FakeScriptObject* other = world.MakeScriptObject("other");
    const struct {
        const char* name;
        cBase* object;
        const char* bone;
        bool found;
        // For objects that are not found, the expected -1 is the value the vectors were filled
        // with before the call.
        float x, axisZ;
    } cases[] = {
        {"entity", entity, nullptr, true, 1.0f, 1.0f},
        {"entity, empty bone name", entity, "", true, 1.0f, 1.0f},
        {"entity, a bone its model lacks", entity, "nowhere", false, -1.0f, -1.0f},
        {"point", &point, nullptr, true, 4.0f, 0.0f},
        {"trigger", trigger, nullptr, true, 7.0f, 0.0f},
        {"another class", other, nullptr, false, -1.0f, -1.0f},
        {"nothing", nullptr, nullptr, false, -1.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cVector3 position{-1.0f, -1.0f, -1.0f, 0.0f};
        cVector3 axis{-1.0f, -1.0f, -1.0f, 0.0f};
        EXPECT_EQ(GetObjectLocation(c.object, c.bone, &position, &axis), c.found);
        EXPECT_EQ(position.x, c.x);
        EXPECT_EQ(axis.z, c.axisZ);
    }
    cVector3 position{};
    EXPECT_TRUE(GetObjectLocation(&point, nullptr, &position, nullptr)) << "the axis is optional";
    EXPECT_EQ(position.y, 5.0f);
}

// A bone the entity's model has: its matrix, not the entity's placement.
// The fixture's bone "tip" stands one unit above "root".
TEST(ObjectLocation, ABoneOfTheModelGivesTheBonesPlace) {
    kit::EntityWorld world;
    std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    gcEntityTemplate* t = world.MakeTemplate("modelled");
    t->geometryTemplate = fixture->modelTemplate->GetHandle();
    gcEntity* entity = world.Place(t, "e");
    cTransform at = TransformIdentity();
    at.translation = cVector3{4.0f, 5.0f, 6.0f, 0.0f};
    entity->SetTransform(at, false);
    cVector3 placed{}, root{}, tip{}, axis{};
    ASSERT_TRUE(GetObjectLocation(entity, nullptr, &placed, nullptr));
    ASSERT_TRUE(GetObjectLocation(entity, "root", &root, nullptr));
    ASSERT_TRUE(GetObjectLocation(entity, "tip", &tip, &axis));
    const int32_t bone = entity->model.FindBone("tip", 0);
    // Stops the test if the bone was not found, before the index is used to read a matrix.
    ASSERT_GE(bone, 0);
    cTransform expected;
    entity->model.GetBoneMatrix(bone, expected);
    EXPECT_EQ(tip.x, expected.translation.x);
    EXPECT_EQ(tip.y, expected.translation.y);
    EXPECT_EQ(tip.z, expected.translation.z);
    EXPECT_EQ(axis.z, expected.rotation.row1.z);
    // Checked apart from the model's matrix, so the bones must really differ in height and not
    // merely agree with the model.
    EXPECT_FLOAT_EQ(tip.z - root.z, 1.0f);
    EXPECT_EQ(placed.x, 4.0f);
}

}  // namespace
