/*
 * Tests a room's environment settings: fog values and colour, the sky drawn on Bind, and storing,
 * copying and visiting references. Bind remembers the stamp it was last given, so rooms that share
 * an environment draw its sky once per stamp. The sky is held by handle and looked up when needed,
 * so a stale handle means no draw.
 */
#include "engine/world/eRoomEnvironment.h"

#include "cCore/cFrustum.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Environments : public testing::Test {
protected:
    kit::WorldLogLines log;
    kit::WorldObjects objects;
};

TEST(eRoomEnvironment, CameraReadsTheFogColourAndTheSwitch) {
    eRoomEnvironment environment;
    EXPECT_EQ(environment.GetBlendTime(), 600);
    EXPECT_FALSE(environment.IsFogOn());
    EXPECT_EQ(environment.GetFogStart(), 50.0f);
    EXPECT_EQ(environment.GetFogEnd(), 400.0f);
    // Red is bits 16 to 23 (0xFF), green bits 8 to 15 (0x80, 128) and blue bits 0 to 7 (0x40, 64),
    // each divided by 255.
    environment.fogColour = 0xAAFF8040u;  // byte 3 is no colour
    float red = 0, green = 0, blue = 0;
    environment.GetFogColour(&red, &green, &blue);
    EXPECT_EQ(red, 1.0f);
    EXPECT_EQ(green, 128.0f / 255.0f);
    EXPECT_EQ(blue, 64.0f / 255.0f);
    EXPECT_EQ(environment.GetSecondSwitchValue(), 0.0f);
    environment.secondSwitch = 1;
    EXPECT_EQ(environment.GetSecondSwitchValue(), 1.0f);
}

TEST_F(Environments, BindDrawsTheSkyOncePerStamp) {
    // Has to exist before the first Bind to record its draw.
    kit::SkyRecorder skies;
    cObject* sky = objects.AddObject();
    eRoomEnvironment environment;
    environment.sky = sky->GetHandle();
    cFrustum frustum{};
    auto* camera = reinterpret_cast<eCamera*>(&frustum);  // passed through, never used
    environment.Bind(7, camera, frustum, nullptr);
    environment.Bind(7, camera, frustum, nullptr);  // a second room with the same environment
    ASSERT_EQ(skies.draws.size(), 1u);
    EXPECT_EQ(skies.draws[0].sky, sky);
    EXPECT_EQ(skies.draws[0].stamp, 7u);
    EXPECT_EQ(skies.draws[0].camera, camera);
    EXPECT_EQ(skies.draws[0].frustum, &frustum);
    environment.Bind(8, camera, frustum, nullptr);
    EXPECT_EQ(skies.draws.size(), 2u);

    // Flipping one bit leaves a handle that no longer matches the sky. Bind then draws nothing but
    // still takes stamp 9.
    environment.sky.value ^= 0x00020000u;  // stale
    environment.Bind(9, camera, frustum, nullptr);
    EXPECT_EQ(skies.draws.size(), 2u);
    EXPECT_EQ(environment.bindStamp, 9u);
}

TEST_F(Environments, RoundTripsCopiesAndSkipsOtherVersions) {
    cObject* sky = objects.AddObject();
    eRoomEnvironment source;
    source.SetName("dusk");
    source.blendTime = 1200;
    source.fogOn = 1;
    source.fogStart = 10.0f;
    source.fogEnd = 90.0f;
    source.fogColour = 0x00FF8040u;
    source.sky = sky->GetHandle();
    source.secondSwitch = 1;
    source.bindStamp = 33;
    std::vector<uint8_t> bytes = kit::Written(source);
    cMemoryStream in(bytes);
    auto* environment = objects.Make<eRoomEnvironment>();
    ASSERT_TRUE(environment->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*environment)));
    EXPECT_EQ(environment->bindStamp, 0u);  // not stored

    eRoomEnvironment copy;
    // Unlike Read, CopyFrom carries bindStamp over, so the copy counts as already bound for stamp
    // 33.
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.bindStamp, 33u);
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(copy)));

    for (uint8_t version : {1, 3}) {
        // Only the version changes, so nothing else in the chunk can be the reason for the
        // refusal.
        bytes[8] = version;
        cMemoryStream other(bytes);
        eRoomEnvironment skipped;
        EXPECT_FALSE(skipped.Read(other, nullptr));
        EXPECT_EQ(other.GetPosition(), other.GetSize());
        // The chunk holds 1200; 600 is the default, so the refused read stored nothing here.
        EXPECT_EQ(skipped.blendTime, 600);
    }
    EXPECT_EQ(log.lines.size(), 2u);

    // The same bit is passed to VisitReferences below.
    sky->flags |= 0x0800;
    // The callback captures nothing, so the list travels through the void pointer. Order matters
    // in the check: the environment itself comes before its sky.
    std::vector<cBase*> reached;
    environment->VisitReferences(
        0x0800, nullptr, [](cBase*, cBase* o, void* c) { static_cast<std::vector<cBase*>*>(c)->push_back(o); },
        &reached, nullptr);
    EXPECT_EQ(reached, (std::vector<cBase*>{environment, sky}));
    delete environment;
}

}  // namespace
