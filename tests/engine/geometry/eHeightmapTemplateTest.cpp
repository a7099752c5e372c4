/*
 * Checks how a heightmap template turns a raw height file into patch vertices, a physics shape and
 * bounds, and how it stores, reads and copies them. Most tests write a raw file into a temporary
 * folder, then load a template through a write and read round trip, because reading is what
 * triggers the build. Two helpers decode the resulting vertices, one for the packed shader form
 * and one for the fixed-function float form. Which form is used depends on the global video device
 * flags, so the fixture restores those along with the program path and the log sink.
 */
#include "engine/geometry/eHeightmapTemplate.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/video/eVideoDevice.h"
#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A shader vertex is 8 bytes: four little-endian 16-bit words, the first three holding the normal
// and the last the quantised height. The final cast restores the sign, so bytes 0xFF 0xFF give -1
// rather than 65535.
int16_t ShaderWord(const eHeightmapTemplate& t, uint32_t vertex, int word) {
    const uint8_t* v = t.vertexData->shaderCopy + vertex * 8 + word * 2;
    return int16_t(uint16_t(v[0] | v[1] << 8));
}

// A fixed-function vertex is 48 bytes, or 12 floats: position at 0 to 2, normal at 3 to 5 and
// texture coordinates at 6 and 7. Copying the bytes avoids reading a float through a byte pointer.
float FixedFloat(const eHeightmapTemplate& t, uint32_t vertex, int index) {
    float value;
    std::memcpy(&value, t.vertexData->fixedCopy + vertex * 48 + index * 4, 4);
    return value;
}

class HeightmapTemplates : public testing::Test {
protected:
    void SetUp() override {
        RegisterHeightmapClasses();
        std::string program;
        hadProgram = platform::GetProgramFilePath(program);
        savedProgram = program;
        platform::SetProgramFilePath((folder / "game").c_str());
        SetGeometryLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        SetGeometryLogSink({});
        if (hadProgram) platform::SetProgramFilePath(savedProgram.c_str());
        // Some tests set these global flags to 0; left that way, later tests would build the other
        // vertex form.
        GetVideoDeviceState().shaderFlags = shaderflags::Vertex | shaderflags::Pixel;
    }
    // An n x n raw file, little-endian f32, top row first; value(row from top, column).
    void WriteRaw(const char* name, int n, const std::function<float(int, int)>& value) {
        std::string bytes;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                const float v = value(r, c);
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                // Shifting out the low byte first gives little-endian order whatever the byte
                // order of the machine.
                for (int i = 0; i < 4; ++i) bytes.push_back(char(bits >> (8 * i)));
            }
        }
        ASSERT_TRUE(folder.WriteFile(std::string("Heightmaps/") + name + ".raw", bytes));
    }
    // A template with the layout given, written and read back (vertices present 0: built from the raw file).
    void Load(eHeightmapTemplate& out, const char* raw, int32_t size, int32_t originX = 0, int32_t originY = 0) {
        eHeightmapTemplate source;
        source.rawName.SetText(raw);
        source.size = size;
        // Each patch covers 4 cells and neighbours share an edge of samples: size 65 gives 64 / 4
        // = 16 patches a side, 256 in all.
        source.patchesPerSide = (size - 1) / 4;
        source.originX = originX;
        source.originY = originY;
        (void)source.patches.Resize(source.patchesPerSide * source.patchesPerSide);
        cMemoryStream stream;
        source.Write(stream);
        cMemoryStream in(stream.Bytes());
        // An ASSERT here leaves only Load, not the calling test, which is why callers that need
        // vertices check vertexData again.
        ASSERT_TRUE(out.Read(in, nullptr));
    }

    kit::TempFolder folder;
    std::string savedProgram;
    bool hadProgram = false;
    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(HeightmapTemplates, IsAStaticGeometryTemplateMakingHeightmaps) {
    eHeightmapTemplate source;
    EXPECT_EQ(eHeightmapTemplate::GetStaticType()->parent, eStaticGeomTemplate::GetStaticType());
    eGeom* made = nullptr;
    UpdateGeomFromTemplate(nullptr, nullptr, &source, &made);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(eHeightmap::GetStaticType()));
    // The new heightmap points at the very template it was made from, not at a copy.
    EXPECT_EQ(static_cast<eHeightmap*>(made)->GetHeightmapTemplate(), &source);
    delete made;
}

TEST_F(HeightmapTemplates, FlatRawFileBuildsEveryPatch) {
    WriteRaw("flat", 65, [](int, int) { return 0.5f; });
    eHeightmapTemplate t;
    Load(t, "flat", 65);
    ASSERT_NE(t.vertexData, nullptr);
    // 256 patches of 5 x 5 vertices. Patches do not share vertices, so edge samples are repeated.
    EXPECT_EQ(t.vertexData->vertexCount, 6400u);
    EXPECT_EQ(t.patches.GetCount(), 256);
    EXPECT_EQ(t.rawSize, 65);
    for (int32_t i = 0; i < 256; ++i) {
        // 0.5 is quantised to 0.5 * 16384 = 8192, and 8192 / 128 gives a height of 64.
        EXPECT_EQ(t.patches[i].minHeight, 64.0f);
        EXPECT_EQ(t.patches[i].maxHeight, 64.0f);
    }
    EXPECT_EQ(t.minHeight, 64.0f);
    EXPECT_EQ(t.maxHeight, 64.0f);
    // Interior vertex (patch 5, row 2, column 2): flat.
    const uint32_t inner = 5 * 25 + 12;
    EXPECT_EQ(ShaderWord(t, inner, 0), 0);
    // A level normal points straight up, with 1.0 stored as 16384.
    EXPECT_EQ(ShaderWord(t, inner, 2), 16384);
    EXPECT_EQ(ShaderWord(t, inner, 3), 8192);
    // The zero border makes the outermost normals lean outwards: left edge -x, bottom edge -y.
    EXPECT_LT(ShaderWord(t, 0 * 25 + 10, 0), 0);
    // Vertex 2 lies on the bottom row of the first patch, away from the corners, so only the y
    // lean is tested here.
    EXPECT_LT(ShaderWord(t, 0 * 25 + 2, 1), 0);
    EXPECT_GT(ShaderWord(t, 255 * 25 + 24, 0), 0);
    ASSERT_NE(t.shape, nullptr);
    ASSERT_EQ(t.shape->heights.GetCount(), 6400);
    EXPECT_EQ(t.shape->heights[inner], 64.0f);  // quantised height / 128
    EXPECT_EQ(t.shape->heightmapTemplate.value, t.GetHandle().value);
}

TEST_F(HeightmapTemplates, RampMapsTopRowFirstAndInteriorOriginTakesItsWindow) {
    // Each sample codes its raw row and column exactly in the quantised height.
    WriteRaw("ramp", 65, [](int r, int c) { return float(r * 100 + c) / 16384.0f; });
    eHeightmapTemplate whole;
    Load(whole, "ramp", 65);
    ASSERT_NE(whole.vertexData, nullptr);
    // The factor 16384 cancels the divisor in the file, so the word reads back as row * 100 +
    // column, here 6400.
    EXPECT_EQ(ShaderWord(whole, 0, 3), 64 * 100 + 0);   // bottom-left vertex: last raw row, column 0
    EXPECT_EQ(ShaderWord(whole, 255 * 25 + 24, 3), 64); // top-right vertex: raw row 0, column 64
    // Origin 0: the clipped first column stays 0.0 beyond the left edge, so the normal leans towards -x.
    EXPECT_LT(ShaderWord(whole, 5, 0), 0);

    eHeightmapTemplate window;
    Load(window, "ramp", 9, 8, 8);  // P = 2
    ASSERT_NE(window.vertexData, nullptr);
    // Size 9 gives 2 x 2 patches, and 4 * 25 = 100 vertices.
    EXPECT_EQ(window.vertexData->vertexCount, 100u);
    // Vertex row 0 lies 8 rows above the bottom raw row (raw row 56); column 0 is raw column 8.
    EXPECT_EQ(ShaderWord(window, 0, 3), 56 * 100 + 8);
    // The last vertex of the last patch is 8 samples further up and right than the first: raw row
    // 56 - 8 = 48, column 8 + 8 = 16.
    EXPECT_EQ(ShaderWord(window, 3 * 25 + 24, 3), 48 * 100 + 16);
}

TEST_F(HeightmapTemplates, MissingBadlySizedOrRefusedRawFilesLeaveNoVertexData) {
    WriteRaw("small", 64, [](int, int) { return 0.5f; });
    WriteRaw("x", 65, [](int, int) { return 0.5f; });
    // The size is right for the template, so a missing vertexData for "../x" cannot be put down to
    // a badly sized file.
    folder.WriteFile("x.raw", std::string(65 * 65 * 4, 0));  // what "../x" would reach
    struct Case {
        const char* raw;
        bool hasFile;
        bool logged;
    };
    // hasFile says whether the name yields a path, not whether the file exists, so "absent" counts
    // as true. Names with a parent step, a backslash or a drive colon are refused and logged; an
    // empty name is refused silently.
    for (const Case& c : {Case{"small", true, false}, Case{"absent", true, false}, Case{"../x", false, true},
                          Case{"a\\b", false, true}, Case{"c:x", false, true}, Case{"", false, false}}) {
        logLines.clear();
        eHeightmapTemplate t;
        Load(t, c.raw, 65);
        EXPECT_EQ(t.vertexData, nullptr) << c.raw;
        EXPECT_EQ(t.HasFile(), c.hasFile) << c.raw;
        // The starting text shows that a refused name actively empties the buffer rather than
        // leaving it alone.
        char path[64] = "unchanged";
        t.GetFilePath(nullptr, path, sizeof path);
        EXPECT_EQ(std::string(path).empty(), !c.hasFile) << c.raw;
        EXPECT_EQ(logLines.size(), c.logged ? 1u : 0u) << c.raw;
        ASSERT_NE(t.shape, nullptr);
        EXPECT_EQ(t.shape->heights.GetCount(), 256 * 25) << c.raw;  // the default shape of zeros
    }
    eHeightmapTemplate plain;
    plain.rawName.SetText("Hills");
    char path[64];
    plain.GetFilePath(nullptr, path, sizeof path);
    EXPECT_STREQ(path, "Heightmaps/Hills.raw");
}

TEST_F(HeightmapTemplates, ReadRefusesLayoutsThatBreakTheInvariants) {
    struct Case {
        const char* name;
        int32_t size, perSide, originX;
        uint32_t patchCount;
    };
    // Size10 is not a multiple of 4 plus 1. PatchesThree is otherwise consistent, 13 = 3 * 4 + 1
    // with 9 patches, so three a side is itself refused. PerSideMismatch has 2 where size 17 needs
    // 4, and PatchCountShort has 3 patches where 2 x 2 are needed.
    for (const Case& c : {Case{"Size10", 10, 2, 0, 4}, Case{"PatchesThree", 13, 3, 0, 9},
                          Case{"PerSideMismatch", 17, 2, 0, 4}, Case{"NegativeOrigin", 9, 2, -1, 4},
                          Case{"PatchCountShort", 9, 2, 0, 3}}) {
        eHeightmapTemplate source;
        source.size = c.size;
        source.patchesPerSide = c.perSide;
        source.originX = c.originX;
        (void)source.patches.Resize(int32_t(c.patchCount));
        cMemoryStream out;
        source.Write(out);
        cMemoryStream in(out.Bytes());
        logLines.clear();
        eHeightmapTemplate read;
        EXPECT_FALSE(read.Read(in, nullptr)) << c.name;
        EXPECT_EQ(logLines.size(), 1u) << c.name;
        // A refused layout leaves the template without patches, so its count cannot disagree with
        // the rest.
        EXPECT_EQ(read.patches.GetCount(), 0) << c.name;
    }
}

TEST_F(HeightmapTemplates, FixedFunctionPathBuildsRealFloatVertices) {
    GetVideoDeviceState().shaderFlags = 0;
    // Heights climb by 1/64 for each row upwards from 0 at the bottom raw row, and do not vary
    // along x.
    WriteRaw("ramp", 65, [](int r, int) { return float(64 - r) / 64.0f; });
    eHeightmapTemplate t;
    Load(t, "ramp", 17);  // P = 4, cell size 4
    ASSERT_NE(t.vertexData, nullptr);
    ASSERT_NE(t.vertexData->fixedCopy, nullptr);
    // Patch (1, 2), row 3, column 4: x = (1 - 2) * 16 + 4 * 4, y = (2 - 2) * 16 + 3 * 4.
    const uint32_t k = (2 * 4 + 1) * 25 + 3 * 5 + 4;
    EXPECT_EQ(FixedFloat(t, k, 0), 0.0f);
    EXPECT_EQ(FixedFloat(t, k, 1), 12.0f);
    // This vertex is 2 * 4 + 3 = 11 rows up: 11 / 64 * 16384 = 2816 in the shader word, and 2816 /
    // 128 = 22 as a float.
    EXPECT_EQ(FixedFloat(t, k, 2), float(ShaderWord(t, k, 3)) / 128.0f);
    const float nx = FixedFloat(t, k, 3), ny = FixedFloat(t, k, 4), nz = FixedFloat(t, k, 5);
    EXPECT_NEAR(nx * nx + ny * ny + nz * nz, 1.0f, 1e-5f);
    EXPECT_LT(ny, 0.0f);  // the ground rises towards +y, so the normal leans towards -y
    // Texture coordinates are squeezed to 127/128 of the range and moved in by 1/256, so column 4
    // of 4 gives 0.99609375 instead of 1.
    EXPECT_FLOAT_EQ(FixedFloat(t, k, 6), 1.0f * 0.9921875f + 0.00390625f);
    // The second coordinate runs downwards: row 3 of 4 gives 1 - 3/4 = 0.25 before the same
    // scaling.
    EXPECT_FLOAT_EQ(FixedFloat(t, k, 7), 0.25f * 0.9921875f + 0.00390625f);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(FixedFloat(t, k, i), 0.0f);
}

TEST_F(HeightmapTemplates, StoredVerticesLoadOnBothPaths) {
    GetVideoDeviceState().shaderFlags = 0;  // builds both forms
    WriteRaw("flat", 65, [](int r, int c) { return float(r + c) / 256.0f; });
    eHeightmapTemplate built;
    Load(built, "flat", 9);
    ASSERT_NE(built.vertexData, nullptr);
    cMemoryStream data;
    // The source holds both forms, so the same stored bytes can serve both passes of the loop.
    built.WriteVertexData(data);
    for (uint32_t flags : {3u, 0u}) {
        GetVideoDeviceState().shaderFlags = flags;
        eHeightmapTemplate t;
        // The layout is set by hand because the vertex count is checked against it: 25 * 2 * 2 =
        // 100.
        t.size = 9;
        t.patchesPerSide = 2;
        cMemoryStream in(data.Bytes());
        ASSERT_TRUE(t.ReadVertexData(in, nullptr)) << flags;
        ASSERT_NE(t.vertexData, nullptr);
        EXPECT_EQ(t.vertexData->vertexCount, 100u);
        if (flags != 0) {
            ASSERT_NE(t.vertexData->shaderCopy, nullptr);
            EXPECT_EQ(t.vertexData->fixedCopy, nullptr);
            // 100 vertices of 8 bytes; the fixed-function form below compares 100 * 48 = 4800
            // bytes.
            EXPECT_EQ(std::memcmp(t.vertexData->shaderCopy, built.vertexData->shaderCopy, 800), 0);
        } else {
            ASSERT_NE(t.vertexData->fixedCopy, nullptr);
            EXPECT_EQ(t.vertexData->shaderCopy, nullptr);
            EXPECT_EQ(std::memcmp(t.vertexData->fixedCopy, built.vertexData->fixedCopy, 4800), 0);
        }
    }
    // Present 1 with count 0: a record without copies or buffer; a count of neither 0 nor 25 P^2 fails.
    for (uint32_t count : {0u, 99u}) {
        kit::Bytes bytes;
        // Built by hand: the present byte, the vertex count, then two inner chunks left empty
        // because there are no vertices to carry.
        bytes.Open(2).U8(1).U32(count).Open(1).Close().Open(1).Close().Close();
        cMemoryStream in(bytes.Get());
        eHeightmapTemplate t;
        t.size = 9;
        t.patchesPerSide = 2;
        EXPECT_EQ(t.ReadVertexData(in, nullptr), count == 0) << count;
        if (count == 0) {
            ASSERT_NE(t.vertexData, nullptr);
            EXPECT_EQ(t.vertexData->buffer, nullptr);
            EXPECT_EQ(t.vertexData->shaderCopy, nullptr);
        } else {
            // A rejected count leaves no half-built record behind.
            EXPECT_EQ(t.vertexData, nullptr);
        }
    }
}

TEST_F(HeightmapTemplates, CopyOwnsItsVerticesAndShapeAndShapeChunkRoundTrips) {
    WriteRaw("flat", 65, [](int, int) { return 0.25f; });
    eHeightmapTemplate source;
    Load(source, "flat", 9);
    ASSERT_NE(source.vertexData, nullptr);
    {
        eHeightmapTemplate copy;
        copy.CopyFrom(&source);
        ASSERT_NE(copy.vertexData, nullptr);
        // Distinct pointers with equal contents show a deep copy; a shared pointer would be freed
        // twice once both templates are destroyed.
        EXPECT_NE(copy.vertexData, source.vertexData);
        EXPECT_EQ(std::memcmp(copy.vertexData->shaderCopy, source.vertexData->shaderCopy, 800), 0);
        ASSERT_NE(copy.shape, nullptr);
        EXPECT_NE(copy.shape, source.shape);
        EXPECT_EQ(copy.shape->heights.GetCount(), 100);
    }  // the copy frees only its own data
    // Read after the copy's destruction, so it also shows the source's shape survived. 0.25 *
    // 16384 / 128 = 32.
    EXPECT_EQ(source.shape->heights[0], 32.0f);

    source.shape->surfaceIndex = 7;
    cMemoryStream out;
    source.shape->Write(out);
    eHeightmapShape read;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.surfaceIndex, 7u);
    ASSERT_EQ(read.heights.GetCount(), 100);
    EXPECT_EQ(read.heights[99], 32.0f);
    EXPECT_EQ(read.heightmapTemplate.value, 0u);  // the handle is not stored
}
