/*
 * Checks the engine configuration: the global pointer to it, its chunk in several stored versions,
 * the frame timing it applies, platform rates and the 2-D render size. Most read tests build a
 * chunk from Distinct(), pass it to Read and use SameValues to compare the result with what that
 * version should give. Reading or initialising a configuration changes frame timing outside the
 * object, so the Config fixture resets it after a test. RenderSize changes the shared video device
 * state instead, and restores it itself.
 */
#include "engine/world/eConfigBase.h"

#include "cCore/cMemoryStream.h"
#include "engine/video/eVideoDevice.h"
#include "engine/world/eRenderSize2D.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class Config : public testing::Test {
protected:
    // Frame timing outlives the configuration that set it. Without this, a test that applied mode
    // 1 would leave 10 ticks per frame for the next one.
    void TearDown() override { SetFrameMode(0); }
    kit::WorldLogLines log;
};

// Every stored value differs from its default.
eConfigValues Distinct() {
    // A field that Write or Read drops keeps its default and so fails the comparison; a new field
    // needs a non-default value here as well. Neighbours such as marginX 11 and marginY 12 differ,
    // so swapping them shows too.
    eConfigValues v;
    v.frameMode = 1;
    v.bufferSize = 1000;
    v.dynamicVertexCount = 2000;
    v.flag = 1;
    v.resolutionIndex = 3;
    v.marginX = 11;
    v.marginY = 12;
    v.reservedCount = 13;
    v.sizeEnabled2D = 1;
    v.sizeAdapted2D = 0;
    v.thirdFlag2D = 0;
    v.width2D = 1920;
    v.height2D = 1080;
    v.cameraValue = 1.5f;
    v.fieldOfView = 60.0f;
    v.nearPlane = 0.25f;
    v.farPlane = 900.0f;
    v.cameraDistance = 333.0f;
    v.stickDeadZone = 40;
    v.buttonDeadZone = 3;
    v.pointerValue = 0.5f;
    v.idleTimeout = 42.0f;
    v.soundChannels1 = 3;
    v.soundChannels2 = 4;
    v.soundChannels3 = 5;
    v.physicsNodes = 6;
    v.physicsPairs = 7;
    v.physicsContactPoints = 8;
    return v;
}

// Floats are compared exactly, since a value read back must be the stored one and not just near
// it. An eConfigBase argument binds through its eConfigValues part, so its owner plays no role. A
// field added to eConfigValues must be added here, or losing it goes unnoticed.
bool SameValues(const eConfigValues& a, const eConfigValues& b) {
    const eConfigValues& x = a;
    const eConfigValues& y = b;
    return x.frameMode == y.frameMode && x.bufferSize == y.bufferSize && x.dynamicVertexCount == y.dynamicVertexCount &&
           x.flag == y.flag && x.resolutionIndex == y.resolutionIndex && x.marginX == y.marginX &&
           x.marginY == y.marginY && x.reservedCount == y.reservedCount && x.sizeEnabled2D == y.sizeEnabled2D &&
           x.sizeAdapted2D == y.sizeAdapted2D && x.thirdFlag2D == y.thirdFlag2D && x.width2D == y.width2D &&
           x.height2D == y.height2D && x.cameraValue == y.cameraValue && x.fieldOfView == y.fieldOfView &&
           x.nearPlane == y.nearPlane && x.farPlane == y.farPlane && x.cameraDistance == y.cameraDistance &&
           x.stickDeadZone == y.stickDeadZone && x.buttonDeadZone == y.buttonDeadZone &&
           x.pointerValue == y.pointerValue && x.idleTimeout == y.idleTimeout &&
           x.soundChannels1 == y.soundChannels1 && x.soundChannels2 == y.soundChannels2 &&
           x.soundChannels3 == y.soundChannels3 && x.physicsNodes == y.physicsNodes &&
           x.physicsPairs == y.physicsPairs && x.physicsContactPoints == y.physicsContactPoints;
}

TEST_F(Config, DefaultsComeFromThisPlatformAndTheGlobalFollowsTheNewest) {
    // Holds only if no earlier test in the process left a configuration alive.
    EXPECT_EQ(GetEngineConfiguration(), nullptr);
    auto older = std::make_unique<eConfigBase>();
    EXPECT_EQ(GetEngineConfiguration(), older.get());
    EXPECT_EQ(older->width2D, 640u);
    EXPECT_EQ(older->height2D, 480u);
    EXPECT_EQ(older->marginX, 0u);
    EXPECT_EQ(older->marginY, 0u);
    EXPECT_EQ(older->resolutionIndex, 0u);
    EXPECT_FALSE(older->CanSave());
    {
        eConfigBase newer;
        EXPECT_EQ(GetEngineConfiguration(), &newer);
        older.reset();  // the older one is not the configuration: the newer stays
        EXPECT_EQ(GetEngineConfiguration(), &newer);
    }
    // The end of the scope destroyed the current configuration. The older one was already gone, so
    // nothing is left to point at.
    EXPECT_EQ(GetEngineConfiguration(), nullptr);
}

TEST_F(Config, RegistersWithAFactoryUnderTheBase) {
    const cType* type = eConfigBase::GetStaticType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->id, 651u);
    EXPECT_EQ(type->parent, cBase::GetStaticType());
    ASSERT_NE(type->factory, nullptr);
    cBase* made = type->factory(nullptr, nullptr);
    EXPECT_EQ(GetEngineConfiguration(), made);
    // Deletes through the base pointer, yet eConfigBase's own destructor has to run, because that
    // is what clears the global pointer checked next.
    delete made;
    EXPECT_EQ(GetEngineConfiguration(), nullptr);
}

TEST_F(Config, WritesTheNewestChunkThatReadsBackEqual) {
    eConfigBase source;
    // Assigns the eConfigValues part alone; the cBase part of source stays as constructed.
    static_cast<eConfigValues&>(source) = Distinct();
    cMemoryStream out;
    source.Write(out);
    const std::vector<uint8_t>& bytes = out.Bytes();
    ASSERT_EQ(bytes.size(), 112u);
    uint32_t endOffset = 0, version = 0;
    // The word at byte 4 is the end offset, 108, which is four less than the 112 bytes of the
    // chunk. The version follows at byte 8.
    std::memcpy(&endOffset, &bytes[4], 4);
    std::memcpy(&version, &bytes[8], 4);
    EXPECT_EQ(endOffset, 108u);
    EXPECT_EQ(version, 11u);
    EXPECT_TRUE(kit::SameBytes(kit::ConfigChunk(11, Distinct()), bytes));  // field order as the builder lays it

    eConfigBase copy;
    cMemoryStream in(bytes);
    ASSERT_TRUE(copy.Read(in, nullptr));
    // The position must end exactly at the chunk's end, or whatever follows in a longer stream
    // would be read from the wrong place.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(SameValues(copy, Distinct()));
    EXPECT_EQ(GetTicksPerFrame(), 10);  // reading applied frame mode 1
}

// What each stored version holds beyond the fields every version has.
struct VersionCase {
    const char* name;
    uint32_t version;
    // Each flag stands for a group of fields; where it is false, the test expects the
    // constructor's defaults to survive the read.
    bool reserved, flags2D, pointer, idle, sound, physics;
};

// Versions 10 and 11 have the same flags. They differ in where width2D and height2D come from,
// which the test settles with c.version < 11.
const VersionCase kVersions[] = {
    {"Version1", 1, false, false, false, false, false, false},
    {"Version3", 3, false, false, false, false, true, true},
    {"Version4", 4, false, true, true, false, true, true},
    {"Version9", 9, true, true, true, false, true, true},
    {"Version10", 10, true, true, true, true, true, true},
    {"Version11", 11, true, true, true, true, true, true},
};

// Config already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class ReadVersion : public Config, public testing::WithParamInterface<VersionCase> {};

TEST_P(ReadVersion, ReadsTheFieldsOfItsVersion) {
    const VersionCase& c = GetParam();
    const eConfigValues stored = Distinct();
    // The 7 is the resolution entry put into chunks that hold an index in place of a 2-D size. It
    // is separate from resolutionIndex, which is still expected to read back as 3.
    cMemoryStream in(kit::ConfigChunk(c.version, stored, 7));
    eConfigBase config;
    // Copied before Read, so the defaults are those the constructor set, platform values included.
    const eConfigValues defaults = config;
    ASSERT_TRUE(config.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(log.lines.empty());

    // Starts from everything stored, then puts defaults back for the groups this version lacks.
    // Version 3, for example, expects the default idleTimeout but the stored physicsNodes of 6.
    eConfigValues expected = stored;
    if (!c.reserved) expected.reservedCount = defaults.reservedCount;
    if (!c.flags2D) {
        expected.sizeEnabled2D = defaults.sizeEnabled2D;
        expected.sizeAdapted2D = defaults.sizeAdapted2D;
        expected.thirdFlag2D = defaults.thirdFlag2D;
        expected.width2D = defaults.width2D;
        expected.height2D = defaults.height2D;
    } else if (c.version < 11) {
        // Versions 4 to 10 get their size from the index: entry 7 gives 1280x720, not the
        // 1920x1080 in Distinct().
        expected.width2D = 1280;  // resolution entry 7
        expected.height2D = 720;
    }
    if (!c.pointer) expected.pointerValue = defaults.pointerValue;
    if (!c.idle) expected.idleTimeout = defaults.idleTimeout;
    if (!c.sound) {
        expected.soundChannels1 = defaults.soundChannels1;
        expected.soundChannels2 = defaults.soundChannels2;
        expected.soundChannels3 = defaults.soundChannels3;
    }
    if (!c.physics) {
        expected.physicsNodes = defaults.physicsNodes;
        expected.physicsPairs = defaults.physicsPairs;
        expected.physicsContactPoints = defaults.physicsContactPoints;
    }
    EXPECT_TRUE(SameValues(config, expected));
}

// GoogleTest needs the names made from the cases to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(eConfigBase, ReadVersion, testing::ValuesIn(kVersions), kit::CaseName());

TEST_F(Config, UnknownVersionsAndShortChunksChangeNothing) {
    // 0 and 12 lie just outside the versions 1 to 11 that the cases above draw on.
    for (uint32_t version : {0u, 12u}) {
        eConfigBase config;
        cMemoryStream in(kit::ConfigChunk(version, Distinct()));
        EXPECT_FALSE(config.Read(in, nullptr)) << version;
        EXPECT_EQ(in.GetPosition(), in.GetSize()) << version;  // skipped
        EXPECT_TRUE(SameValues(config, eConfigValues{})) << version;
    }
    // A known version with only two words of fields. Read has to refuse it without letting either
    // word reach the configuration.
    std::vector<uint8_t> shortChunk = kit::Bytes().Open(11).U32(1).U32(2).Close().Get();
    eConfigBase config;
    cMemoryStream in(shortChunk);
    EXPECT_FALSE(config.Read(in, nullptr));
    EXPECT_TRUE(SameValues(config, eConfigValues{}));
    // One line each for version 0, version 12 and the short chunk.
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(Config, OldResolutionIndexOutsideTheListKeepsThe2DSize) {
    // 11 is a small index outside the list; 0xFFFFFFFF would turn into -1 in a signed comparison
    // and pass an upper bound check.
    for (uint32_t index : {11u, 0xFFFFFFFFu}) {
        // The fixture's log spans both passes, while the count below is for one pass.
        log.lines.clear();
        eConfigBase config;
        // 800x600 is neither the default 640x480 nor the 1920x1080 in Distinct(), so only an
        // untouched size passes.
        config.width2D = 800;
        config.height2D = 600;
        cMemoryStream in(kit::ConfigChunk(10, Distinct(), index));
        ASSERT_TRUE(config.Read(in, nullptr)) << index;
        EXPECT_EQ(config.width2D, 800u) << index;
        EXPECT_EQ(config.height2D, 600u) << index;
        EXPECT_EQ(config.physicsPairs, 7u) << index;  // the rest is read
        EXPECT_EQ(log.lines.size(), 1u) << index;
    }
}

TEST_F(Config, FrameModeTwoRunsAtThirtyFrames) {
    eConfigBase config;
    struct Case { uint32_t mode; double period; int32_t ticks; };
    // Mode 1 lasts 1/59.94 s with 10 ticks; modes 0 and 2 last 1/29.97 s with 20. Mode 1 goes
    // first so that mode 0 has to switch back from it.
    for (const Case& c : {Case{1, 0.016683350016683352, 10}, Case{0, 0.033366700033366704, 20}, Case{2, 0.033366700033366704, 20}}) {
        config.frameMode = c.mode;
        config.Initialise(nullptr, 0);
        // Compares doubles exactly, so the literals in the cases need all their digits.
        EXPECT_EQ(GetFramePeriod(), c.period) << c.mode;
        EXPECT_EQ(GetTicksPerFrame(), c.ticks) << c.mode;
    }
}

TEST_F(Config, PlatformRatesAndFactors) {
    eConfigBase config;
    EXPECT_EQ(config.GetAudioRate(false), 44100u);
    EXPECT_EQ(config.GetAudioRate(true), 44100u);
    const uint32_t factors[] = {88200, 128, 24840, 25200, 25200, 88200, 25200, 24840, 18432};
    for (uint32_t platform = 0; platform < 9; ++platform) {
        EXPECT_EQ(config.GetRateFactor(platform), factors[platform]) << platform;
    }
    // A number past the table falls back to 88200, the same factor as platform 0.
    EXPECT_EQ(config.GetRateFactor(42), 88200u);
    EXPECT_EQ(GetPlatformSettings(6).audioRate, 44100u);
    EXPECT_EQ(GetPlatformSettings(4).width2D, 480u);
    EXPECT_EQ(GetPlatformSettings(42).marginY, 36u);
}

TEST_F(Config, CopyFromTakesOnlyAConfiguration) {
    eConfigBase source;
    static_cast<eConfigValues&>(source) = Distinct();
    kit::OtherBase other;
    eConfigBase copy(&other);
    // The source is a cBase of another type, so CopyFrom must check the type before reading
    // configuration fields from it.
    copy.CopyFrom(&other);
    EXPECT_TRUE(SameValues(copy, eConfigValues{}));
    copy.CopyFrom(&source);
    EXPECT_TRUE(SameValues(copy, Distinct()));
    // The values were taken over but the owner was not: copy keeps the one it was constructed
    // with.
    EXPECT_EQ(copy.owner, &other);
}

struct SizeCase {
    const char* name;
    bool withConfig;
    uint8_t enabled, adapted;
    int32_t screenWidth, screenHeight;
    int32_t width, height;
};

// The adapted flag counts only together with enabled: the FlagsOff rows set it and still get the
// screen's size. AdaptedWide gives 600 * 1280 / 720 = 1066.67, cut to 1066; Adapted gives 600 *
// 640 / 480 = 800.
const SizeCase kSizes[] = {
    {"NoConfiguration", false, 0, 0, 1280, 720, 1280, 720},
    {"FlagsOffWide", true, 0, 1, 1280, 720, 1280, 720},
    {"FlagsOff", true, 0, 1, 640, 480, 640, 480},
    {"EnabledWide", true, 1, 0, 1280, 720, 800, 600},
    {"Enabled", true, 1, 0, 640, 480, 800, 600},
    {"AdaptedWide", true, 1, 1, 1280, 720, 1066, 600},  // the screen's aspect at the 2-D height
    {"Adapted", true, 1, 1, 640, 480, 800, 600},
};

class RenderSize : public testing::TestWithParam<SizeCase> {};

TEST_P(RenderSize, FollowsTheScreenUnlessTheConfigurationFixesIt) {
    const SizeCase& c = GetParam();
    VideoDeviceState& state = GetVideoDeviceState();
    const int32_t savedWidth = state.screenWidth, savedHeight = state.screenHeight;
    state.screenWidth = c.screenWidth;
    state.screenHeight = c.screenHeight;
    // Stays null for NoConfiguration. Otherwise constructing it makes it the global configuration,
    // and it must live until Get2DRenderSize has run.
    std::unique_ptr<eConfigBase> config;
    if (c.withConfig) {
        config = std::make_unique<eConfigBase>();
        config->sizeEnabled2D = c.enabled;
        config->sizeAdapted2D = c.adapted;
        config->width2D = 800;
        config->height2D = 600;
    }
    // No case expects 0, so a call that writes nothing fails.
    int32_t width = 0, height = 0;
    Get2DRenderSize(&width, &height);
    // The device state outlives this test, so it is put back as soon as the size has been taken.
    state.screenWidth = savedWidth;
    state.screenHeight = savedHeight;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(eConfigBase, RenderSize, testing::ValuesIn(kSizes), kit::CaseName());

}  // namespace
