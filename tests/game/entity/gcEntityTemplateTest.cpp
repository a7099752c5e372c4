/*
 * Checks how entity templates and their config records are stored, set up and applied. Objects are
 * written to a memory stream, in some tests patched by hand, and read back, so that both the
 * fields and the rewritten bytes can be compared. Other tests call Initialise and the relation
 * lookups, or apply a rumble config and look at what it added to a gamepad and a camera. Players,
 * viewports and input records are global, so the rumble tests put them back before they end.
 */
#include "game/entity/gcEntityTemplate.h"

#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eInputState.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcViewport.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Gives the stored form as plain bytes, which tests can compare, search or patch before reading
// them again.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// Reads the bytes into object and writes it again.
std::vector<uint8_t> ReadBack(cBase& object, const std::vector<uint8_t>& bytes, bool* ok, size_t* consumed) {
    cMemoryStream stream(bytes);
    *ok = object.Read(stream, GetGamePool());
    *consumed = stream.GetPosition();
    // The object is written again even when the read failed, so a caller has to check ok before it
    // relies on the returned bytes.
    return Written(object);
}

// Fills scalars, names, config arrays and nested arrays with distinct values, reads the result
// into a second template and compares both the fields and the bytes.
TEST(gcEntityTemplate, AStoredTemplateComesBackByteForByte) {
    kit::EntityWorld world(true);
    gcEntityTemplate* t = world.MakeTemplate("full");
    gcEntityTemplate* other = world.MakeTemplate("other");
    t->instanceBlockId = 1216;
    t->templateFlags = gcEntityTemplate::kHasRelationships | gcEntityTemplate::kThirdList;
    t->defaultController = 1;
    t->networkRole = 3;
    t->spare = 9;
    t->firstBoneName.SetText("hand");
    t->soundBoneName.SetText("mouth");
    ASSERT_TRUE(t->geometryConfigs.Resize(1));
    auto* geom = new gcEntityGeomConfig;
    geom->start = 30;
    geom->offset[1] = 2.5f;
    geom->angles[2] = 90.0f;
    geom->controllable = 1;
    geom->bone.SetText("tip");
    t->geometryConfigs.SetElement(0, geom);
    // Two places but only the second is filled, which shows that an empty place survives storage
    // and does not shift the one after it.
    ASSERT_TRUE(t->soundConfigs.Resize(2));
    auto* sound = new gcEntitySoundConfig;
    sound->start = 12;
    sound->soundFlags = 0;
    t->soundConfigs.SetElement(1, sound);
    ASSERT_TRUE(t->rumbleConfigs.Resize(1));
    auto* rumble = new gcEntityRumbleConfig;
    rumble->end = 40;
    rumble->shakeStrength = 0.5f;
    t->rumbleConfigs.SetElement(0, rumble);
    ASSERT_TRUE(t->controllerTemplates.Resize(1));
    auto* controller = new kit::TestControllerTemplate;
    controller->afterPhysics = 1;
    t->controllerTemplates.SetElement(0, controller);
    ASSERT_TRUE(t->categories.Resize(1));
    t->categories[0] = cEntryRef{other->GetHandle(), 0x10003u};
    ASSERT_TRUE(t->relationshipTable.Resize(1));
    ASSERT_TRUE(t->relationshipTable[0].Resize(2));
    t->relationshipTable[0][1] = other->GetHandle();
    // The one relation enumeration stays an empty handle, so nothing can size the row from it when
    // the copy is read.
    ASSERT_TRUE(t->relationEnumerations.Resize(1));
    const cObjectHandle events = GetGameGlobals()->eventsEnumeration;
    kit::AddValueRecord(t->constants, events, {7.5f});
    kit::AddValueRecord(t->variables, events, {1, 2, 3});
    // A record without values, keyed by an object that is not an enumeration, has to keep its
    // place in the array too.
    kit::AddValueRecord(t->variables, other->GetHandle(), {});
    const std::vector<uint8_t> first = Written(*t);

    // Arrays read their references in the pool that holds them: the copy lives in the game's.
    gcEntityTemplate& copy = *world.MakeTemplate("copy");
    bool ok = false;
    size_t consumed = 0;
    const std::vector<uint8_t> again = ReadBack(copy, first, &ok, &consumed);
    ASSERT_TRUE(ok);
    // The read has to end exactly at the last byte; stopping short would leave the stream in the
    // middle of the chunk.
    EXPECT_EQ(consumed, first.size());
    EXPECT_EQ(copy.instanceBlockId, 1216u);
    EXPECT_EQ(copy.networkRole, 3);
    EXPECT_EQ(copy.spare, 9u);
    EXPECT_STREQ(copy.soundBoneName.text, "mouth");
    ASSERT_EQ(copy.soundConfigs.GetCount(), 2u);
    EXPECT_EQ(copy.soundConfigs.GetElement(0), nullptr);
    EXPECT_EQ(gcEntitySoundConfig::Cast(copy.soundConfigs.GetElement(1))->start, 12);
    EXPECT_EQ(gcEntityGeomConfig::Cast(copy.geometryConfigs.GetElement(0))->angles[2], 90.0f);
    EXPECT_EQ(gcEntityRumbleConfig::Cast(copy.rumbleConfigs.GetElement(0))->end, 40);
    EXPECT_EQ(kit::TestControllerTemplate::Cast(copy.controllerTemplates.GetElement(0))->afterPhysics, 1);
    EXPECT_EQ(copy.categories[0].container, other->GetHandle());
    // The relation enumeration does not resolve: the inner array is kept as read.
    ASSERT_EQ(copy.relationshipTable.GetCount(), 1);
    EXPECT_EQ(copy.relationshipTable[0][1], other->GetHandle());
    ASSERT_EQ(copy.variables.GetCount(), 2u);
    const gcEntityValueRecord* defaults = gcEntityValueRecord::Cast(copy.variables.GetElement(0));
    ASSERT_NE(defaults, nullptr);
    ASSERT_EQ(defaults->values.GetCount(), 3);
    EXPECT_EQ(defaults->values[2], 3.0f);
    EXPECT_EQ(gcEntityValueRecord::Cast(copy.constants.GetElement(0))->values[0], 7.5f);
    // Comparing the bytes also covers the fields that have no expectation of their own above, such
    // as the bone offsets and the shake strength.
    EXPECT_EQ(again, first);
}

// A float count past what the chunk holds fails the read before anything is allocated.
TEST(gcEntityValueRecord, ACountPastTheChunkFailsTheRead) {
    kit::EntityWorld world(true);
    gcEntityValueRecord record;
    // Two floats make the count 2, stored low byte first as 02 00 00 00. The search below takes
    // the first match, so the chosen count must not also occur as four such bytes earlier in the
    // chunk.
    ASSERT_TRUE(record.values.Resize(2));
    std::vector<uint8_t> bytes = Written(record);
    // The count follows the chunk header and the empty reference; find it by its value.
    const uint8_t two[4] = {2, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(two), std::end(two));
    ASSERT_NE(at, bytes.end());
    // Low byte first this is 0x10000000, or 268,435,456 floats. At four bytes each that would be 1
    // GiB, far more than the few bytes left in the chunk.
    const uint8_t huge[4] = {0x00, 0x00, 0x00, 0x10};
    std::copy(std::begin(huge), std::end(huge), at);
    gcEntityValueRecord read;
    cMemoryStream stream(bytes);
    EXPECT_FALSE(read.Read(stream, GetGamePool()));
    // The count is still 0, so the refused value did not reach the array.
    EXPECT_EQ(read.values.GetCount(), 0);
}

// Tries the version numbers 15 and 17 on an otherwise intact chunk, so the version alone makes the
// read fail.
TEST(gcEntityTemplate, OtherVersionsAreSkippedAndFail) {
    kit::EntityWorld world;
    gcEntityTemplate t;
    std::vector<uint8_t> bytes = Written(t);
    for (uint8_t version : {15, 17}) {
        // Byte 8 is the low byte of the version word, after two four-byte header words. Both
        // versions fit in one byte, so the other three can stay as they are.
        bytes[8] = version;
        gcEntityTemplate other;
        cMemoryStream stream(bytes);
        EXPECT_FALSE(other.Read(stream, nullptr)) << int(version);
        // A refused chunk is still passed over as a whole, which leaves the stream at the start of
        // whatever comes next.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
}

// Runs Initialise without and then with the relationship flag on the same template, and then looks
// relations up in the table it built.
TEST(gcEntityTemplate, InitialiseSizesTheTableOnlyWithItsFlag) {
    kit::EntityWorld world(true);
    gcEntityTemplate* t = world.MakeTemplate("relations");
    const cObjectHandle events = GetGameGlobals()->eventsEnumeration;
    ASSERT_NE(events.value, 0u);
    ASSERT_TRUE(t->relationEnumerations.Resize(2));
    t->relationEnumerations[0] = events;  // 49 entries
    t->relationEnumerations[1] = t->GetHandle();  // not an enumeration
    // The table starts with one row of three entries, a shape that fits neither outcome: without
    // the flag it must become empty, with the flag it must become two rows.
    ASSERT_TRUE(t->relationshipTable.Resize(1));
    ASSERT_TRUE(t->relationshipTable[0].Resize(3));
    t->Initialise(nullptr, 0);
    EXPECT_EQ(t->relationshipTable.GetCount(), 0);
    t->templateFlags = gcEntityTemplate::kHasRelationships;
    t->Initialise(nullptr, 0);
    ASSERT_EQ(t->relationshipTable.GetCount(), 2);
    // A row gets one entry per entry of its enumeration, 49 here. The row whose handle is no
    // enumeration stays, with no entries, so row numbers keep matching the enumeration list.
    EXPECT_EQ(t->relationshipTable[0].GetCount(), 49);
    EXPECT_EQ(t->relationshipTable[1].GetCount(), 0);
    EXPECT_EQ(t->FindRelationIndex(events), 0);
    // An empty handle is not in the list, and -1 reports that, since 0 is a valid row.
    EXPECT_EQ(t->FindRelationIndex(cObjectHandle{}), -1);
    t->relationshipTable[0][4] = t->GetHandle();
    cObject* out[8] = {};
    // The third argument caps how many entries are written, and the result is the number written:
    // 0 gives 0, and 5 of the 49 gives 5, which just reaches entry 4.
    EXPECT_EQ(t->GetRelatedObjects(events, 0, out), 0);
    EXPECT_EQ(t->GetRelatedObjects(events, 5, out), 5);
    EXPECT_EQ(out[4], t);
    EXPECT_EQ(t->GetRelationship(0, 4), t);
    // Row 0 holds entries 0 to 48, and the table holds rows 0 and 1. An index one past either end
    // gives null, not a read outside the array.
    EXPECT_EQ(t->GetRelationship(0, 49), nullptr);
    EXPECT_EQ(t->GetRelationship(2, 0), nullptr);
}

// Covers the names shown for config records, then their storage, including a flag byte with an
// unusual value and a version that is refused.
TEST(gcEntityConfigs, RecordsComeBackAndShowTheirNames) {
    kit::EntityWorld world(true);
    gcEntityTemplate* shown = world.MakeTemplate("crate");
    gcEntityGeomConfig geom;
    geom.geometryTemplate = shown->GetHandle();
    geom.start = 7;
    geom.offset[0] = -1.0f;
    char name[64] = {};
    geom.GetDisplayName(name);
    EXPECT_STREQ(name, "crate");
    geom.controllable = 1;
    geom.GetDisplayName(name);
    EXPECT_STREQ(name, "crate [Controllable]");
    gcEntityGeomConfig none;
    none.GetDisplayName(name);
    EXPECT_STREQ(name, "<none>");
    gcEntitySoundConfig sound;
    sound.GetDisplayName(name);
    EXPECT_STREQ(name, "<none>");

    // The two writings differ in the flag alone, so the first differing byte is where the flag is
    // stored. This finds it without fixing the layout in the test.
    std::vector<uint8_t> bytes = Written(geom);
    geom.controllable = 0;
    const std::vector<uint8_t> plain = Written(geom);
    geom.controllable = 1;
    size_t at = 0;
    while (at < bytes.size() && bytes[at] == plain[at]) ++at;
    // Equal writings would mean the flag is not stored, and the patch below would then land past
    // the end.
    ASSERT_LT(at, bytes.size());
    bytes[at] = 7;  // controllable as another writer stored it: any non-zero reads 1
    gcEntityGeomConfig read;
    bool ok = false;
    size_t consumed = 0;
    ReadBack(read, bytes, &ok, &consumed);
    ASSERT_TRUE(ok);
    EXPECT_EQ(read.controllable, 1);
    EXPECT_EQ(read.offset[0], -1.0f);
    // The stored 7 became 1 on reading, so writing again gives the same bytes as a record whose
    // flag was 1 from the start.
    EXPECT_EQ(Written(read), Written(geom));

    gcEntityRumbleConfig rumble;
    rumble.start = 3;
    rumble.radius = 4.0f;
    gcEntityRumbleConfig rumbleRead;
    const std::vector<uint8_t> rumbleBytes = Written(rumble);
    EXPECT_EQ(ReadBack(rumbleRead, rumbleBytes, &ok, &consumed), rumbleBytes);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> geomV1 = Written(none);
    // Puts version 1 into the low byte of the version word. The read has to fail and still consume
    // the whole chunk.
    geomV1[8] = 1;
    gcEntityGeomConfig skipped;
    ReadBack(skipped, geomV1, &ok, &consumed);
    EXPECT_FALSE(ok);
    EXPECT_EQ(consumed, geomV1.size());
}

// The weight is 1 - distance / radius, held at 0 from the radius outwards: 5 of 10 gives 0.5, and
// 20 of 10 gives 0, not -1. A radius that is zero, negative, infinite or not a number gives 0, so
// no bad value gets into the rumble sum.
TEST(gcEntityRumbleConfig, WeightFallsWithDistanceAndNeedsAPositiveRadius) {
    struct Case {
        float distance, radius, weight;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 1.0f}, {5.0f, 10.0f, 0.5f}, {10.0f, 10.0f, 0.0f}, {20.0f, 10.0f, 0.0f},
        {0.0f, 0.0f, 0.0f},  {3.0f, -1.0f, 0.0f}, {0.0f, INFINITY, 0.0f}, {1.0f, NAN, 0.0f},
    };
    for (const Case& c : cases) {
        const float weight = gcEntityRumbleConfig::DistanceWeight(c.distance, c.radius);
        EXPECT_FALSE(std::isnan(weight));
        EXPECT_EQ(weight, c.weight) << c.distance << " / " << c.radius;
    }
}

// The strength fades in a straight line over the entity's age: with end 40 and age 20 it is 0.8 x
// (1 - 20/40) = 0.4. An end of 0 means no end, so age 5000 still gives the full 0.8. Past the end,
// at age 41, nothing is applied.
TEST(gcEntityRumbleConfig, ApplyRumblesByProgressUntilTheEnd) {
    kit::EntityWorld world;
    gcEntity* entity = world.Place(world.MakeTemplate("shaker"), "shaker");
    ResetPlayers();
    GetPlayer(0).controller = 1;  // pad 1, no viewport, no entity: distance 0
    gcEntityRumbleConfig config;
    config.rumbleStrength = 0.8f;
    struct Case {
        int32_t end, age;
        float expected;
    };
    const Case cases[] = {{0, 5000, 0.8f}, {40, 0, 0.8f}, {40, 20, 0.4f}, {40, 40, 0.0f}, {40, 41, -1.0f}};
    for (const Case& c : cases) {
        config.end = c.end;
        entity->age = c.age;
        float& amount = GetInputRecords().gamepads[1].rumbleStrength;
        // Starting from -1 shows that Apply adds to the value and does not replace it: 0.8 has to
        // leave -0.2.
        amount = -1.0f;
        gcEntityRumbleConfig::Apply(*entity, config, 0);
        // An expected value below 0 in the table stands for an untouched pad, which is still at
        // -1.
        EXPECT_FLOAT_EQ(amount, c.expected < 0.0f ? -1.0f : c.expected - 1.0f) << c.end << " " << c.age;
    }
    // A player without a controller has no pad to rumble, so the zeroed pad 1 must stay at 0.
    GetPlayer(0).controller = -1;
    GetInputRecords().gamepads[1].rumbleStrength = 0.0f;
    config.end = 0;
    gcEntityRumbleConfig::Apply(*entity, config, 0);
    EXPECT_EQ(GetInputRecords().gamepads[1].rumbleStrength, 0.0f);
    ResetPlayers();
}

// Places the player's entity and the camera at different distances from the source, so the
// resulting rumble and shake show which of the two was measured.
TEST(gcEntityRumbleConfig, DistanceIsToThePlayersEntityElseItsCameraAndShakesAddUpToOne) {
    kit::EntityWorld world;
    ASSERT_TRUE(InitViewports());
    gcEntityTemplate* t = world.MakeTemplate("shaker");
    gcEntity* source = world.Place(t, "shaker");  // at the origin
    gcEntity* steered = world.Place(t, "steered");
    ResetPlayers();
    gcPlayer& player = GetPlayer(0);
    player.controller = 1;
    gcEntityRumbleConfig config;
    config.radius = 10.0f;
    config.rumbleStrength = 1.0f;
    config.shakeStrength = 0.5f;
    gcCameraState& state = *GetViewportCameraState(0);
    // The camera sits 8 away on y while the entity moves along x. With radius 10 the camera gives
    // weight 0.2, which the entity's weights of 0.5 and 0 cannot be mistaken for.
    state.camera.view.translation = cVector3{0.0f, 8.0f, 0.0f, 0.0f};
    struct Case {
        int32_t viewport;
        // The -1 case gives the player an empty entity handle, so only the camera is left to
        // measure from.
        float steeredAt;  // x of the player's entity; below 0 none
        bool steeredActive;
        float rumble, shake;
    };
    const Case cases[] = {
        {-1, 5.0f, true, 0.5f, 0.0f},   // pad rumble only, by the player's entity
        {-1, 20.0f, true, 0.0f, 0.0f},  // beyond the radius
        {-1, 5.0f, false, 1.0f, 0.0f},  // an inactive entity and no camera: distance 0
        {0, 5.0f, true, 0.5f, 0.25f},   // the entity before the camera
        {0, -1.0f, false, 0.2f, 0.1f},  // the camera 8 away
    };
    for (const Case& c : cases) {
        cTransform at = TransformIdentity();
        at.translation = cVector3{c.steeredAt, 0.0f, 0.0f, 0.0f};
        steered->SetTransform(at, true);
        steered->SetActive(c.steeredActive);
        player.entity = c.steeredAt >= 0.0f ? steered->GetHandle() : cObjectHandle{};
        player.viewport = c.viewport;
        // Both sums start from 0 in each case because Apply adds to them.
        state.shake = 0.0f;
        float& amount = GetInputRecords().gamepads[1].rumbleStrength;
        amount = 0.0f;
        // At distance 5 of 10 the weight is 0.5, so the rumble is 1.0 x 0.5 and the shake 0.5 x
        // 0.5 = 0.25. The shake goes to the viewport's camera, so a player without a viewport gets
        // none.
        gcEntityRumbleConfig::Apply(*source, config, 0);
        EXPECT_NEAR(amount, c.rumble, 1e-6f) << c.viewport << " " << c.steeredAt;
        EXPECT_NEAR(state.shake, c.shake, 1e-6f) << c.viewport << " " << c.steeredAt;
    }
    // The last case left the player with viewport 0 and no entity. With the camera moved to the
    // source the weight is 1, and 0.9 + 0.5 = 1.4 has to be held at 1.
    state.shake = 0.9f;
    state.camera.view.translation = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    gcEntityRumbleConfig::Apply(*source, config, 0);
    EXPECT_EQ(state.shake, 1.0f);
    // The pad, the players and the viewports outlive the test, so they are reset for the tests
    // that run after it.
    GetInputRecords().gamepads[1].rumbleStrength = 0.0f;
    ResetPlayers();
    ResetViewports();
}

}  // namespace
