/*
 * Checks render targets from their stored form to their use on the device. Byte streams built
 * here, or by the target's own writer, are read back and followed by a marker word that shows
 * whether the reader stopped at the right place. The other tests make targets directly and compare
 * the recorded device calls for rendering, binding, copying and recovery after a lost device. A
 * target may own its texture or share the device's stencil target, and sizes, releases and
 * destructors must respect that difference. The fixture starts the device before any target is
 * made.
 */
#include "engine/video/eRenderTarget.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eVirtualTexture.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"

#include <memory>

using namespace videokit;
using platform::VideoFormat;

namespace {

// A target chunk of the given version as the data tools lay it down, then the
// platform chunk (none for a negative version) and a marker word.
std::vector<uint8_t> TargetBytes(const eRenderTarget& fields, uint32_t version, int platformVersion) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    // The qualified call writes the texture part alone. A plain Write would emit the whole target
    // in its own version.
    fields.eTexture::Write(stream);
    chunk.WriteBool(fields.withDepth);
    // Flags were added at the end with rising versions, so an older chunk is simply shorter. The
    // flags a version lacks are dropped here even if the source has them set.
    if (version >= 2) chunk.WriteBool(fields.usesStencilTarget);
    if (version >= 3) chunk.WriteBool(fields.alpha);
    chunk.End();
    if (platformVersion >= 0) {
        cChunkWriter platformChunk;
        // The platform chunk is empty; its version number alone carries the meaning.
        platformChunk.Begin(stream, uint32_t(platformVersion));
        platformChunk.End();
    }
    cChunkWriter plain(stream);
    // Written outside both chunks. A reader that takes too little or too much does not find it at
    // its position.
    plain.WriteUInt32(kTestMarker);
    return stream.Bytes();
}

// Success and stream position are kept apart, because a failed read must still leave the stream
// behind the chunk.
struct ReadResult {
    bool ok;
    bool atMarker;
};

ReadResult ReadTarget(eRenderTarget& target, const std::vector<uint8_t>& bytes) {
    ReadResult result{};
    result.ok = ReadWithMarker(target, bytes, &result.atMarker);
    return result;
}

class Targets : public GeneratedTest {
protected:
    void SetUp() override {
        GeneratedTest::SetUp();
        StartWindowed();
        InstallRenderTargetWalks();
        // Drops the start-up calls, so tests can count lines from zero.
        Recording()->ClearLines();
    }
};

struct VersionCase {
    const char* name;
    uint32_t version;
    int platformVersion;  // -1: no platform chunk
    bool depth, stencil, alpha;
    // Stored and read widths differ where the reader changes the size: platform version 1 doubles
    // 64 to 128, and a target sharing the stencil target takes that one's width, 640.
    int16_t storedWidth;
    int16_t width;        // as read
    // Takes the bytes from the target's own Write. The platform version then has no effect on
    // them, while version still selects the expected flags.
    bool ownWriter = false;
};

const VersionCase kVersions[] = {
    {"Version1", 1, 0, true, true, true, 64, 64},  // only the depth flag is stored
    {"Version2", 2, 0, false, true, true, 64, 640},  // the stencil target's width
    {"Version3", 3, 0, true, false, true, 64, 64},
    {"PlatformVersion1Doubles", 3, 1, false, false, false, 64, 128},
    {"PlatformVersion0Skipped", 3, 0, false, false, false, 64, 64},
    {"OwnWriterRoundTrips", 3, -1, true, false, true, 48, 48, true},
};

class ReadVersion : public Targets, public testing::WithParamInterface<VersionCase> {};

}  // namespace

TEST_P(ReadVersion, FieldsOfTheVersion) {
    const VersionCase& c = GetParam();
    eRenderTarget source;
    source.name.SetText("rt");
    source.addressMode = 1;
    source.filter = 0;
    source.width = c.storedWidth;
    source.height = 32;
    source.withDepth = c.depth;
    source.usesStencilTarget = c.stencil;
    source.alpha = c.alpha;
    std::vector<uint8_t> bytes;
    if (c.ownWriter) {
        bytes = WrittenWithMarker(source);
    } else {
        bytes = TargetBytes(source, c.version, c.platformVersion);
    }
    eRenderTarget read;
    const ReadResult result = ReadTarget(read, bytes);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.atMarker);
    EXPECT_STREQ(read.name.text, "rt");
    EXPECT_EQ(read.addressMode, 1);
    EXPECT_EQ(read.filter, 0);
    EXPECT_EQ(read.withDepth, c.depth);
    // Version1 sets stencil and alpha in the source although its chunk cannot hold them, so the
    // reader has to leave both off.
    EXPECT_EQ(read.usesStencilTarget, c.version >= 2 && c.stencil);
    EXPECT_EQ(read.alpha, c.version >= 3 && c.alpha);
    EXPECT_EQ(read.width, c.width);
    EXPECT_TRUE(read.HasDeviceTexture());
    // A sharing target has no texture in its own device data, so asking that pointer for its
    // description would crash.
    if (!read.usesStencilTarget) {
        platform::VideoSurfaceDesc desc;
        ASSERT_TRUE(platform::Succeeded(read.deviceData->texture->GetLevelDesc(0, &desc)));
        EXPECT_EQ(desc.width, uint32_t(c.width));
        // The format is the same with and without the alpha flag; the table has cases of both.
        EXPECT_EQ(desc.format, VideoFormat::A8R8G8B8);
        EXPECT_EQ(read.deviceData->depthSurface != nullptr, read.withDepth);
    }
}

INSTANTIATE_TEST_SUITE_P(eRenderTarget, ReadVersion, testing::ValuesIn(kVersions), kit::CaseName());

// Version 4 is unknown. The read fails, yet the chunk is skipped to its end so that whatever
// follows can still be read, and no device data is made.
TEST_F(Targets, UnknownVersionFailsWithTheStreamAfterIt) {
    eRenderTarget source;
    source.width = source.height = 8;
    eRenderTarget read;
    const ReadResult result = ReadTarget(read, TargetBytes(source, 4, -1));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.atMarker);
    EXPECT_EQ(read.deviceData, nullptr);
}

struct SizeCase {
    const char* name;
    int16_t stored;
    bool doubled;
    bool made;
};

// The limit holds after doubling: 3000 is below 4096, but 6000 is not. A side of exactly 4096 is
// still accepted.
const SizeCase kSizes[] = {
    {"Zero", 0, false, false},
    {"Negative", -5, false, false},
    {"DoubledPastTheLimit", 3000, true, false},
    {"LargestSide", 4096, false, true},
};

class TargetSize : public Targets, public testing::WithParamInterface<SizeCase> {};

TEST_P(TargetSize, OutsideTheRangeNoTextureOneLineAndBindsNone) {
    const SizeCase& c = GetParam();
    eRenderTarget source;
    source.width = c.stored;
    source.height = 16;
    eRenderTarget read;
    const size_t before = LogLines().size();
    // A bad size does not fail the read. The target is kept without a texture, and one log line
    // tells of it.
    ASSERT_TRUE(ReadTarget(read, TargetBytes(source, 3, c.doubled ? 1 : 0)).ok);
    EXPECT_EQ(read.HasDeviceTexture(), c.made);
    EXPECT_EQ(LogLines().size() - before, c.made ? 0u : 1u);
    Recording()->ClearLines();
    read.Bind(2, nullptr, nullptr);
    const std::vector<std::string> lines = Recording()->Lines("SetTexture");
    ASSERT_EQ(lines.size(), 1u);
    // Both sides are booleans: the line must name a null texture exactly when none was made.
    // Binding null also keeps the texture of an earlier draw from staying on stage 2.
    EXPECT_EQ(lines[0].find("SetTexture(2, null)") == 0, !c.made) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(eRenderTarget, TargetSize, testing::ValuesIn(kSizes), kit::CaseName());

TEST_F(Targets, BeginAndEndRestoreTargetDepthAndViewport) {
    for (bool depth : {true, false}) {
        SCOPED_TRACE(depth ? "with depth" : "without depth");
        Recording()->ClearLines();
        auto target = MakeTarget(32, 16, depth);
        const std::vector<std::string> made = Recording()->Lines("CreateDepthStencilSurface");
        ASSERT_EQ(made.size(), depth ? 1u : 0u);
        if (depth) {
            EXPECT_NE(made[0].find("D24X8"), std::string::npos) << made[0];
        }

        // This viewport must be back after EndRender; it differs from the inner one in all four
        // numbers.
        const eScreenRect outer{10, 20, 100, 50};
        SetDeviceViewport(&outer);
        Recording()->ClearLines();
        const eScreenRect inner{2, 3, 20, 10};
        target->BeginRender(nullptr, true, depth, 0x11223344, &inner);
        EXPECT_TRUE(target->rendering);
        target->EndRender();
        EXPECT_FALSE(target->rendering);

        const std::vector<std::string> lines = Recording()->Lines();
        const std::string texture = ResourceName(target->deviceData->texture);
        const std::string depthName = ResourceName(target->deviceData->depthSurface);
        // Each call in order, with a text its line holds.
        const std::pair<std::string, std::string> wanted[] = {
            {"GetRenderTarget(", " -> #"},
            {"GetDepthStencilSurface(", " -> #"},
            {"GetViewport(", ""},
            {"SetRenderTarget(", "0, " + texture + ")"},
            {"SetDepthStencilSurface(", depthName + ")"},
            {"Clear(", depth ? "TARGET|ZBUFFER, 0x11223344, 1" : "TARGET, 0x11223344, 1"},
            {"SetViewport(", "2, 3, 20, 10"},
            {"SetRenderTarget(", "0, #"},
            {"SetDepthStencilSurface(", "#"},
            {"SetViewport(", "10, 20, 100, 50"}};
        size_t at = 0;
        for (const auto& [call, text] : wanted) {
            const int found = FindLine(lines, call, at);
            ASSERT_GE(found, 0) << "missing in order: " << call << text;
            EXPECT_NE(lines[size_t(found)].find(text), std::string::npos) << lines[size_t(found)];
            // The search goes on after the line just found. This enforces the order, and lets
            // SetRenderTarget appear twice, once for the switch and once for the return. Other
            // calls may lie in between.
            at = size_t(found) + 1;
        }
        eScreenRect cached;
        GetDeviceViewport(&cached);
        EXPECT_EQ(cached, outer) << "the viewport cache follows the device";
    }
}

TEST_F(Targets, CopyMakesDeviceDataOfItsOwn) {
    auto source = MakeTarget(16, 8, true);
    auto owner = MakeTarget(4, 4);
    // Rendering for an owner first, so that an owner handle or stamp carried over into the copy
    // would show below.
    source->BeginRender(owner.get(), false, false, 0, nullptr);
    source->EndRender();
    auto copy = std::make_unique<eRenderTarget>();
    copy->CopyFrom(source.get());
    ASSERT_NE(copy->deviceData, nullptr);
    EXPECT_NE(copy->deviceData, source->deviceData);
    // A shared pointer here would be released by both targets, as each destructor frees its device
    // data.
    EXPECT_NE(copy->deviceData->texture, source->deviceData->texture);
    EXPECT_NE(copy->deviceData->depthSurface, nullptr);
    EXPECT_EQ(copy->width, 16);
    EXPECT_TRUE(copy->withDepth);
    EXPECT_EQ(copy->ownerHandle.value, 0u);
    EXPECT_EQ(copy->generationStamp, 0u);
    // Both destructors free what is theirs only (ASan catches a second free).
    source.reset();
    copy.reset();
}

TEST_F(Targets, DeviceLossReleasesAndRecreatesEveryTextureButTheSharedOne) {
    auto plain = MakeTarget(16, 16);
    auto deep = MakeTarget(8, 8, true);
    auto shared = MakeTarget(0, 0, false, true);
    const uint32_t before[2] = {plain->deviceData->texture->GetCreationNumber(),
                                deep->deviceData->texture->GetCreationNumber()};
    Software()->InjectLoss(0);
    // A single present has to notice the loss, release, reset and recreate. A reset is refused
    // while such resources are still held, so the absence of that log line shows they were let go
    // in time.
    VideoPresent();
    EXPECT_EQ(CountLog("Reset: refused"), 0u);
    EXPECT_EQ(CountLog("the reset after a lost device failed"), 0u);
    EXPECT_EQ(Recording()->Lines("Reset").size(), 1u);
    for (const auto* target : {plain.get(), deep.get()}) {
        ASSERT_NE(target->deviceData->texture, nullptr);
        // Creation numbers are compared because a new texture may reuse the address of the old
        // one. Being above both earlier numbers proves it was made after the loss.
        EXPECT_GT(target->deviceData->texture->GetCreationNumber(), std::max(before[0], before[1]));
    }
    EXPECT_NE(deep->deviceData->depthSurface, nullptr);
    EXPECT_EQ(shared->GetDeviceTexture(), GetVideoDeviceState().stencilTarget);
    EXPECT_EQ(shared->deviceData->texture, nullptr);
}

TEST_F(Targets, StencilSharingTargetFollowsTheNewStencilTargetAtItsNextBind) {
    auto shared = MakeTarget(0, 0, false, true);
    EXPECT_EQ(shared->width, 640);
    // The reset replaces the 640 wide stencil target. The sharing target learns of the new size in
    // Bind, which therefore has to run before its width is relied on.
    ASSERT_TRUE(VideoResetDevice(nullptr, 800, 600, false, true, false));
    platform::VideoTexture* stencil = GetVideoDeviceState().stencilTarget;
    ASSERT_NE(stencil, nullptr);
    Recording()->ClearLines();
    shared->Bind(1, nullptr, nullptr);
    EXPECT_EQ(shared->width, 800);
    EXPECT_EQ(shared->height, 600);
    const std::vector<std::string> lines = Recording()->Lines("SetTexture");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SetTexture(1, " + ResourceName(stencil) + ") = OK");
}
