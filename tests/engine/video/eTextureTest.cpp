/*
 * Exercises texture maps, their samplers, their texture-coordinate generators and the group that
 * holds them. Objects are written to memory, joined to a hand-built pixel chunk and read back, so
 * a test can compare fields, the device texture and the point where reading stopped. Tests that
 * create or bind device textures use the Textures fixture, which starts a windowed video device;
 * the others run without it and register the classes themselves where they need them. Binding is
 * checked through the recorded device calls, which also show what the stage cache suppresses.
 */
#include "engine/video/eTexture.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cLanguage.h"
#include "cCore/cMatrix4.h"
#include "cCore/cMemoryStream.h"
#include "platform/video/Dxt.h"
#include "platform/video/VideoLog.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/PixelChunk.h"

#include <cstring>

using namespace videokit;
using platform::VideoFormat;

namespace {

// Serialises through the object's own Write, so what a test reads back is what the class itself
// stores.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// Bytes climb in steps of 7 and wrap at 256, so Filled(4, 1) gives 1, 8, 15, 22. Different seeds
// keep the levels of one map distinguishable.
std::vector<uint8_t> Filled(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// One DXT1 block in 3-colour mode (colour 0 <= colour 1): texel codes 0 blue,
// 1 red, 2 their mean, 3 transparent black.
const std::vector<uint8_t> kDxt1ThreeColour = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};

// Reads a map whose pixel chunk follows; then a marker word, to show where the read stopped.
struct MapRead {
    bool ok;
    bool streamAtMarker;
};
// Joins the map's own chunks, the pixel chunk and the marker into one stream. The marker is read
// even when Read fails, so a caller can check success and stream position separately.
MapRead ReadMap(eTextureMap& map, const eTextureMap& source, uint8_t present, uint32_t levels,
                const std::vector<std::vector<uint8_t>>& data, uint32_t version = 1) {
    kit::Bytes bytes = kit::PixelChunk(Written(source), present, levels, data, version);
    bytes.U32(0xCAFEF00D);
    cMemoryStream stream(bytes.Get());
    MapRead result{};
    result.ok = map.Read(stream, nullptr);
    // This reader shares the stream with map.Read and carries on from wherever that stopped. One
    // byte too many or too few consumed makes the marker comparison fail.
    cChunkReader plain(stream);
    result.streamAtMarker = plain.ReadUInt32() == 0xCAFEF00D;
    return result;
}

class Textures : public VideoTest {
protected:
    // The base set-up runs first and the device starts last, after the classes are registered.
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterTextureClasses();
        StartWindowed();
    }
};

}  // namespace

// The row size is width x bits / 8, rounded down before it is multiplied by the height. Format 0
// takes 8 bits a texel, format 1 takes 4 and format 2 takes 32. A 1 x 1 level in format 1 is
// therefore 4 / 8 = 0 bytes.
TEST(eTexture, LevelBytesAreTightAndTruncated) {
    EXPECT_EQ(TextureLevelBytes(1, 1, 1), 0u);
    EXPECT_EQ(TextureLevelBytes(1, 2, 2), 2u);
    EXPECT_EQ(TextureLevelBytes(0, 2, 2), 4u);
    EXPECT_EQ(TextureLevelBytes(2, 4, 4), 64u);
    EXPECT_EQ(TextureLevelBytes(1, 3, 5), 5u);  // (3 x 4 / 8 = 1) x 5
}

TEST(eTexture, SamplerValues) {
    using platform::TextureAddress;
    using platform::TextureFilter;
    const uint32_t W = uint32_t(TextureAddress::Wrap), C = uint32_t(TextureAddress::Clamp);
    const uint32_t P = uint32_t(TextureFilter::Point), L = uint32_t(TextureFilter::Linear),
                   A = uint32_t(TextureFilter::Anisotropic);
    // Indexed by address mode, as {U, V}: mode 2 clamps U and wraps V, mode 3 the reverse.
    const uint32_t addresses[4][2] = {{W, W}, {C, C}, {C, W}, {W, C}};
    for (int32_t mode = 0; mode < 4; ++mode) {
        for (int32_t filter = 0; filter < 2; ++filter) {
            for (bool mip : {false, true}) {
                eTextureSampler s;
                s.Set(mode, filter, mip);
                EXPECT_EQ(s.addressU, addresses[mode][0]) << mode;
                EXPECT_EQ(s.addressV, addresses[mode][1]) << mode;
                // Filter 0 means point sampling with or without mips. Filter 1 means linear,
                // raised to anisotropic once the map is mip-mapped. The filter between levels
                // depends on the mip flag alone.
                uint32_t expected = mip ? (filter ? A : P) : (filter ? L : P);
                EXPECT_EQ(s.magFilter, expected);
                EXPECT_EQ(s.minFilter, expected);
                EXPECT_EQ(s.mipFilter, mip ? L : P);
            }
        }
    }
}

TEST(eTexture, ChunksRoundTrip) {
    RegisterCoreClasses();
    RegisterTextureClasses();
    eTextureMap map;
    map.name.SetText("stone");
    map.format = 2;
    map.addressMode = 3;
    map.filter = 0;
    map.width = 64;
    map.height = 32;
    map.mipMapped = false;
    map.storedByte = 0x42;
    eTextureMap mapCopy;
    // With the present flag at 0 and no levels, the read succeeds without a device and leaves
    // deviceData null.
    MapRead read = ReadMap(mapCopy, map, 0, 0, {});
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.streamAtMarker);
    EXPECT_EQ(std::string(mapCopy.name.text), "stone");
    EXPECT_EQ(mapCopy.format, 2);
    EXPECT_EQ(mapCopy.addressMode, 3);
    EXPECT_EQ(mapCopy.filter, 0);
    EXPECT_EQ(mapCopy.width, 64);
    EXPECT_EQ(mapCopy.height, 32);
    EXPECT_FALSE(mapCopy.mipMapped);
    EXPECT_EQ(mapCopy.storedByte, 0x42);
    EXPECT_EQ(mapCopy.deviceData, nullptr);

    eTexCoordGen generator;
    generator.mode = 0;
    generator.columns = 0;  // stored as 0, read as 1
    generator.rows = 3;
    generator.firstFrame = 2;
    generator.lastFrame = 9;
    generator.framesPerSecond = 12;
    generator.curves[3] = {0.5f, 2.0f, 0.25f, 3.0f, kWaveSine};
    cMemoryStream genStream;
    generator.Write(genStream);
    // Only curves[3] was given another wave, so the byte at offset 18 belongs to a curve that
    // still has its default type. A changed field order in the chunk would put something else
    // there.
    EXPECT_EQ(genStream.Bytes()[12 + 6], kWaveRaised) << "the wave type comes first in the chunk";
    eTexCoordGen genCopy;
    cMemoryStream genIn(genStream.Bytes());
    ASSERT_TRUE(genCopy.Read(genIn, nullptr));
    EXPECT_EQ(genCopy.columns, 1);
    EXPECT_EQ(genCopy.rows, 3);
    EXPECT_EQ(genCopy.lastFrame, 9);
    EXPECT_EQ(genCopy.curves[3].waveType, kWaveSine);
    EXPECT_EQ(genCopy.curves[3].phase, 0.25f);
    // An untouched curve must come back with its default amplitude, which shows that setting
    // curves[3] did not spill into its neighbours.
    EXPECT_EQ(genCopy.curves[0].amplitude, 1.0f);

    // Bump map: a version-1 pixel chunk is opened and closed, version 0
    // skipped with its bytes, any other version fails.
    eBumpOffsetMap bump;
    bump.bumpScale = 0.75f;
    bump.mipMapped = false;
    struct Case {
        uint32_t version;
        bool ok;
    };
    for (Case c : {Case{1, true}, Case{0, true}, Case{2, false}}) {
        kit::Bytes bytes;
        bytes.Append(Written(bump)).Open(c.version);
        // Versions 0 and 2 carry eight bytes of payload that the reader has to step over; the
        // version 1 chunk is empty.
        if (c.version != 1) bytes.U32(0x12345678).U32(9);
        bytes.Close().U32(0xCAFEF00D);
        cMemoryStream stream(bytes.Get());
        eBumpOffsetMap copy;
        EXPECT_EQ(copy.Read(stream, nullptr), c.ok) << c.version;
        cChunkReader plain(stream);
        // Even the rejected version 2 leaves the stream just past the chunk. The bump map's own
        // fields are already read by then, so they hold the stored values although Read returns
        // false.
        EXPECT_EQ(plain.ReadUInt32(), 0xCAFEF00Du) << c.version;
        EXPECT_EQ(copy.bumpScale, 0.75f);
        EXPECT_FALSE(copy.mipMapped);
    }

    // Another version of the map's own chunk fails and keeps the defaults.
    kit::Bytes wrong;
    wrong.Open(4).U32(0).Close();
    cMemoryStream wrongStream(wrong.Get());
    eTextureMap untouched;
    EXPECT_FALSE(untouched.Read(wrongStream, nullptr));
    EXPECT_EQ(untouched.format, 1);
}

// With no name the path is an empty string, not a bare folder. The question marks are literal text
// in the result. When both flags are set, the language folder comes before the platform folder.
TEST(eTexture, FilePath) {
    eTextureMap map;
    char path[256];
    map.GetFilePath(0, path);
    EXPECT_STREQ(path, "") << "empty name";
    EXPECT_FALSE(map.HasFilePath());
    map.name.SetText("wall");
    map.GetFilePath(0, path);
    EXPECT_STREQ(path, "???s/wall.???");
    map.flags = cObject::kPlatformFile;
    map.GetFilePath(0, path);
    EXPECT_EQ(std::string(path), std::string("???s/") + GetPlatformName(GetPlatform()) + "/wall.???");
    map.flags = cObject::kMediaByLanguage | cObject::kPlatformFile;
    map.GetFilePath(0, path);
    EXPECT_EQ(std::string(path), std::string("???s/") + GetLanguageCode(GetCurrentLanguage()) + "/" +
                                     GetPlatformName(GetPlatform()) + "/wall.???");
    EXPECT_TRUE(map.HasFilePath());
}

// Ticks run at 600 a second. For the first case 420 / 600 = 0.7 s, times 8 frames a second is 5.6,
// so frame 5. In a grid of 4 columns that is column 1, row 1, giving offsets 1/4 and 1/2. Swapping
// first and last gives the same frame.
TEST(eTexCoordGen, GridFrames) {
    struct Case {
        const char* name;
        uint8_t first, last, fps, columns, rows;
        uint32_t ticks;
        float m30, m31;
    };
    const Case cases[] = {
        {"Frame5At0.7s", 0, 7, 8, 4, 2, 420, 0.25f, 0.5f},
        {"FirstAboveLast", 7, 0, 8, 4, 2, 420, 0.25f, 0.5f},
        {"WrapsAround", 0, 7, 8, 4, 2, 600 * 9 / 8, 0.25f, 0.0f},  // frame 9 mod 8 = 1
        {"BelowTheRangeStaysInside", 4, 7, 8, 4, 2, 75, 0.25f, 0.5f},  // t 0.125: step -3 -> frame 5
    };
    for (const Case& c : cases) {
        eTexCoordGen g;
        g.mode = eTexCoordGen::kModeGrid;
        g.firstFrame = c.first;
        g.lastFrame = c.last;
        g.framesPerSecond = c.fps;
        g.columns = c.columns;
        g.rows = c.rows;
        cMatrix4 m;
        // In the last case 75 ticks reach step 1, which is 1 - 4 = -3 from the first frame. The
        // range holds 4 frames, so -3 wraps to 1 and the result is 4 + 1 = 5. A plain C++
        // remainder would stay negative and leave the range.
        eTexCoordGen::GetMatrix(g, c.ticks, &m);
        EXPECT_FLOAT_EQ(m.m[3][0], c.m30) << c.name;
        EXPECT_FLOAT_EQ(m.m[3][1], c.m31) << c.name;
        // The scale is one cell of the grid, 1/columns by 1/rows, and does not depend on the
        // frame.
        EXPECT_FLOAT_EQ(m.m[0][0], 0.25f) << c.name;
        EXPECT_FLOAT_EQ(m.m[1][1], 0.5f) << c.name;
        EXPECT_EQ(m.m[2][2], 0.0f);
        EXPECT_EQ(m.m[3][2], 1.0f);
    }
}

TEST(eTexCoordGen, AnimatedTransformAndOtherModes) {
    eTexCoordGen g;
    g.curves[2] = {0.3f, 0.0f, 0.0f, 1.0f, kWaveConstant};
    g.curves[3] = {0.0f, 0.6f, 0.0f, 1.0f, kWaveConstant};
    cMatrix4 m;
    eTexCoordGen::GetMatrix(g, 123, &m);
    // Curve 2 drives the U offset and curve 3 the V offset, both evaluated at seconds, here 123 /
    // 600 = 0.205. Expected values come from Evaluate itself, so this checks which curve feeds
    // which cell, not the wave formula.
    EXPECT_NEAR(m.m[3][0], g.curves[2].Evaluate(123 / 600.0f), 1e-6f);
    EXPECT_NEAR(m.m[3][1], g.curves[3].Evaluate(123 / 600.0f), 1e-6f);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
    g.mode = 5;
    // 42 is a marker that no curve here would yield, so finding it afterwards proves the matrix
    // was not written.
    m.m[3][0] = 42.0f;
    eTexCoordGen::GetMatrix(g, 123, &m);
    EXPECT_EQ(m.m[3][0], 42.0f) << "another mode leaves the output";
}

TEST_F(Textures, PixelLevelsLoadPerFormat) {
    struct Case {
        const char* name;
        int8_t format;
        VideoFormat deviceFormat;
        // Sizes follow the tight rule of TextureLevelBytes. The 2 x 2 level of Dxt1 is stored as 2
        // bytes, less than one 8-byte DXT1 block, so the loader must cope with levels smaller than
        // a block.
        uint32_t level0Bytes, level1Bytes, level2Bytes;
    };
    const Case cases[] = {
        {"Dxt5", 0, VideoFormat::Dxt5, 64, 16, 4},
        {"Dxt1", 1, VideoFormat::Dxt1, 32, 8, 2},
        {"Argb", 2, VideoFormat::A8R8G8B8, 256, 64, 16},
        {"ArgbToo", 3, VideoFormat::A8R8G8B8, 256, 64, 16},
    };
    for (const Case& c : cases) {
        eTextureMap source;
        source.format = c.format;
        source.width = source.height = 8;
        std::vector<uint8_t> level0 = Filled(c.level0Bytes, 3);
        // Replaces the first 8 of the 32 bytes with a block whose colours are known, so the
        // decoded texels can be checked below.
        if (c.format == 1) std::copy(kDxt1ThreeColour.begin(), kDxt1ThreeColour.end(), level0.begin());
        eTextureMap map;
        MapRead read = ReadMap(map, source, 1, 3, {level0, Filled(c.level1Bytes, 5), Filled(c.level2Bytes, 9)});
        ASSERT_TRUE(read.ok) << c.name;
        EXPECT_TRUE(read.streamAtMarker) << c.name;
        ASSERT_NE(map.deviceData, nullptr) << c.name;
        platform::VideoTexture* texture = map.deviceData->texture;
        EXPECT_EQ(texture->GetLevelCount(), 3u);
        platform::VideoSurfaceDesc desc;
        EXPECT_EQ(texture->GetLevelDesc(0, &desc), platform::VideoResult::Ok);
        EXPECT_EQ(desc.format, c.deviceFormat) << c.name;
        platform::VideoLockedRect locked;
        ASSERT_TRUE(platform::Succeeded(texture->LockRect(0, &locked, nullptr, platform::lockflags::ReadOnly)));
        // A single compare over the whole level relies on the locked rows lying next to each other
        // without padding.
        EXPECT_EQ(std::memcmp(locked.bits, level0.data(), level0.size()), 0) << c.name;
        if (c.format == 1) {
            uint32_t texels[16];
            platform::DecodeDxt1Block(static_cast<const uint8_t*>(locked.bits), texels);
            EXPECT_EQ(texels[0], 0xFF0000FFu);  // code 0 (row 0 holds codes 0, 1, 2, 3)
            EXPECT_EQ(texels[1], 0xFFFF0000u);
            EXPECT_EQ(texels[3], 0x00000000u) << "3-colour mode: code 3 is transparent";
        }
        EXPECT_EQ(texture->UnlockRect(0), platform::VideoResult::Ok);
        // The source keeps its default filter and mip flag, which together select anisotropic
        // filtering.
        EXPECT_EQ(map.deviceData->sampler.minFilter, uint32_t(platform::TextureFilter::Anisotropic));
    }
}

// A map without a usable texture is not a load failure: Read still returns true, the pixels are
// skipped, deviceData stays null and a log line names the map. An 8 x 8 map has 4 levels (8, 4, 2,
// 1), so asking for 5 goes beyond its chain.
TEST_F(Textures, MapsThatCannotHaveADeviceTextureSkipTheirPixels) {
    struct Case {
        const char* name;
        int8_t format;
        int16_t width, height;
        uint32_t levels;
        bool failCreate;
    };
    const Case cases[] = {
        {"FormatOutOfRange", 4, 8, 8, 1, false},   {"NegativeFormat", -1, 8, 8, 1, false},
        {"ZeroWidth", 1, 0, 8, 1, false},          {"NegativeHeight", 1, 8, -8, 1, false},
        {"AboveDeviceMaximum", 1, 8192, 8, 1, false}, {"NoLevels", 1, 8, 8, 0, false},
        {"LevelsBeyondChain", 1, 8, 8, 5, false},  {"CreationFails", 1, 8, 8, 1, true},
    };
    for (const Case& c : cases) {
        // Drops a failure armed by an earlier case before this one arms its own.
        record.testSwitch->Clear();
        if (c.failCreate) record.testSwitch->FailCall("CreateTexture", 0, platform::VideoResult::OutOfVideoMemory);
        eTextureMap source;
        source.name.SetText(c.name);
        source.format = c.format;
        source.width = c.width;
        source.height = c.height;
        std::vector<std::string> logged;
        platform::SetVideoLogSink([&](const std::string& line) { logged.push_back(line); });
        eTextureMap map;
        // The same 40 bytes follow whatever level count is declared, even 0. Reaching the marker
        // therefore needs a skip by chunk size, not by computed level sizes.
        MapRead read = ReadMap(map, source, 1, c.levels, {Filled(40, 1)});
        // The previous sink refers to this iteration's logged vector, so it has to be replaced
        // before that vector goes out of scope.
        platform::SetVideoLogSink([](const std::string&) {});
        EXPECT_TRUE(read.ok) << c.name;
        EXPECT_TRUE(read.streamAtMarker) << c.name;
        EXPECT_EQ(map.deviceData, nullptr) << c.name;
        bool named = false;
        for (const std::string& line : logged) named = named || line.find(c.name) != std::string::npos;
        EXPECT_TRUE(named) << c.name << ": a log line names the map";
    }
    record.testSwitch->Clear();
}

TEST_F(Textures, NonMipMappedMapSkipsExtraLevelsAndTruncatedChunkFails) {
    eTextureMap source;
    source.format = 2;
    source.width = source.height = 4;
    source.mipMapped = false;
    eTextureMap map;
    // The levels of a 4 x 4 map in format 2 take 64, 16 and 4 bytes. With mip-mapping off only the
    // first becomes a device level, yet the rest must still be consumed to reach the marker.
    MapRead read = ReadMap(map, source, 1, 3, {Filled(64, 1), Filled(16, 2), Filled(4, 3)});
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.streamAtMarker);
    ASSERT_NE(map.deviceData, nullptr);
    EXPECT_EQ(map.deviceData->texture->GetLevelCount(), 1u);
    EXPECT_EQ(map.deviceData->sampler.mipFilter, uint32_t(platform::TextureFilter::Point));

    source.mipMapped = true;
    eTextureMap cut;
    // Level 1 needs 16 bytes and gets 10. Although level 0 was complete, no partly filled texture
    // may remain on the map.
    read = ReadMap(cut, source, 1, 3, {Filled(64, 1), Filled(10, 2)});  // level 1 short, level 2 missing
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(cut.deviceData, nullptr);
}

TEST_F(Textures, BindingThroughTheStageCache) {
    eTextureMap source;
    source.format = 2;
    source.width = source.height = 1;
    eTextureMap map, empty;
    ASSERT_TRUE(ReadMap(map, source, 1, 1, {Filled(4, 1)}).ok);
    ASSERT_TRUE(ReadMap(empty, source, 0, 0, {}).ok);

    Recording()->ClearLines();
    // A map without device data clears the stage and sets no sampler states.
    empty.Bind(1, nullptr, nullptr);
    EXPECT_EQ(Recording()->Lines(), std::vector<std::string>{"SetTexture(1, null) = OK"});

    Recording()->ClearLines();
    SetStageTexture(&map, 0, nullptr, nullptr);
    std::vector<std::string> lines = Recording()->Lines();
    ASSERT_EQ(lines.size(), 6u) << "texture then five sampler states";
    EXPECT_EQ(lines[1], "SetSamplerState(0, AddressU, 1) = OK");
    Recording()->ClearLines();
    SetStageTexture(&map, 0, nullptr, nullptr);
    EXPECT_TRUE(Recording()->Lines().empty()) << "the cache holds it";
    // Puts the same map on a second stage; the calls this makes are cleared so that the list below
    // holds just those of the unbinding.
    SetStageTexture(&map, 2, nullptr, nullptr);
    Recording()->ClearLines();
    // Unbinding has to find each stage that holds the map, here 0 and 2, and clear both the device
    // and the cache entry.
    UnbindTexture(&map);
    EXPECT_EQ(Recording()->Lines(), (std::vector<std::string>{"SetTexture(0, null) = OK", "SetTexture(2, null) = OK"}));
    EXPECT_EQ(GetVideoDeviceState().boundTextures[0], nullptr);
    SetStageTexture(&map, 3, nullptr, nullptr);
    // A null map empties the stage's cache entry too, so no pointer to the local map stays behind
    // on stage 3.
    SetStageTexture(nullptr, 3, nullptr, nullptr);
    EXPECT_EQ(GetVideoDeviceState().boundTextures[3], nullptr);
}

TEST(eTexture, GroupHoldsTexturesUnderTheirFolder) {
    RegisterCoreClasses();
    RegisterTextureClasses();
    cType* type = eTextureGroup::GetStaticType();
    EXPECT_EQ(type->parent, cGroup::GetStaticType());
    cGroup* group = cGroup::Cast(type->factory(nullptr, nullptr));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetElementType(), eTexture::GetStaticType());
    EXPECT_STREQ(group->GetElementFolder(), "Textures");
    EXPECT_STREQ(group->GetElementExtension(), "txr");
    EXPECT_TRUE(group->IsElementStandalone());

    const cGUID id{0x51, 0x52};
    // The group's element type is eTexture, but it accepts the derived eTextureMap, becomes its
    // owner and can find it by its id.
    cObject* map = group->CreateItem(eTextureMap::GetStaticType(), &id, nullptr, false, false);
    ASSERT_NE(eTextureMap::Cast(map), nullptr);
    EXPECT_EQ(map->owner, group);
    EXPECT_EQ(group->FindById(&id), map);
    group->DeleteAllItems();
    EXPECT_EQ(group->GetCount(), 0u);
    // The factory returned a raw pointer that the test owns, so it deletes the group itself.
    delete group;
}

// Copying into a different class leaves the target at its defaults, an empty name and width 0,
// although both are texture classes. The mip flag is set to false because the default is true,
// which makes the copy visible.
TEST(eTexture, CopyFromAnotherClassCopiesNothing) {
    RegisterCoreClasses();
    RegisterTextureClasses();
    eTextureMap source;
    source.name.SetText("source");
    source.width = 8;
    source.mipMapped = false;
    eBumpOffsetMap other;
    other.CopyFrom(&source);
    EXPECT_EQ(other.name.text[0], '\0');
    EXPECT_EQ(other.width, 0);
    eTextureMap copy;
    copy.CopyFrom(&source);
    EXPECT_STREQ(copy.name.text, "source");
    EXPECT_EQ(copy.width, 8);
    EXPECT_FALSE(copy.mipMapped);
}
