/*
 * Damages the stored bytes of the geometry classes and checks that a failed read logs exactly one
 * line while an intact read logs none. A table pairs a writer with a reader for each class; the
 * parameterised fixture turns its entry into bytes, then reads them intact, cut short and with
 * single bytes inverted through one helper. Log lines arrive through a sink that is global to the
 * geometry log, so the fixture and the separate scope test both clear it when done. Registration
 * and the program path are put in place before the bytes are made.
 */
#include "engine/geometry/eGeometryLog.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eCameraEffect.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/geometry/eLightGrid.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/geometry/eVertexColorStream.h"
#include "engine/geometry/eWeatherEffect.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// One stored class: its bytes as our writers lay them down, and a read of
// those bytes into a fresh object.
struct StoredClass {
    const char* name;
    // Called from SetUp rather than at static initialisation, so the objects are built only once
    // the classes are registered.
    std::function<std::vector<uint8_t>()> bytes;
    std::function<bool(cObjectStream&)> read;
};

// The object lives only for the call, so a damaged read leaves nothing behind that could change
// the result of the next one.
template <class T>
std::function<bool(cObjectStream&)> ReadInto() {
    return [](cObjectStream& stream) {
        T object;
        return object.Read(stream, nullptr);
    };
}

// Goes through the class's own Write, so the bytes follow the current layout and the damage loops
// need no hand-kept byte lists.
template <class T>
std::vector<uint8_t> Written(const T& object) {
    cMemoryStream out;
    object.Write(out);
    return out.Bytes();
}

const StoredClass kStoredClasses[] = {
    {"StaticMesh", [] { return kit::StaticMeshBytes(kit::MakeStaticMesh()); }, ReadInto<eStaticMesh>()},
    {"SkinnedMesh", [] { return kit::SkinnedMeshBytes(kit::MakeSkinnedMesh()); }, ReadInto<eDynamicMesh>()},
    {"StaticModelTemplate",
     [] {
         eStaticModelTemplate t;
         (void)t.lodDistances.Resize(2, 500.0f);
         t.nearDistance = 2.0f;
         return Written(t);
     },
     ReadInto<eStaticModelTemplate>()},
    {"StaticModel",
     [] {
         eStaticModel model;
         model.instanceValue = 7;
         model.vertexColors = eVertexColorStream::Create(nullptr, 3);
         return Written(model);
     },
     ReadInto<eStaticModel>()},
    {"DynamicModel",
     [] {
         eDynamicModel model;
         model.instanceValue = 7;
         return Written(model);
     },
     ReadInto<eDynamicModel>()},
    {"DynamicModelTemplate",
     [] {
         std::unique_ptr<kit::ModelFixture> f = kit::MakeModelFixture();
         return Written(*f->modelTemplate);
     },
     ReadInto<eDynamicModelTemplate>()},
    {"LookAtTemplate",
     [] {
         eDynamicModelLookAtTemplate t;
         t.headingMax = 30.0f;
         return Written(t);
     },
     ReadInto<eDynamicModelLookAtTemplate>()},
    {"Skin",
     [] {
         eSkin skin;
         (void)skin.variants.Resize(2);
         (void)skin.partSets.Resize(1);
         return Written(skin);
     },
     ReadInto<eSkin>()},
    {"Animation", [] { return Written(*kit::MakeTipAnimation()); }, ReadInto<eAnimation>()},
    {"Heightmap",
     [] {
         eHeightmap heightmap;
         // A colour stream is optional in a heightmap; with one present, the cuts and inversions
         // also land inside the colour data.
         heightmap.vertexColors = eVertexColorStream::Create(nullptr, 3);
         return Written(heightmap);
     },
     ReadInto<eHeightmap>()},
    {"HeightmapTemplate",
     [] {
         eHeightmapTemplate t;
         t.rawName.SetText("flat");
         t.size = 5;
         // One patch spans 4 cells, so it needs 5 samples a side, which matches the size of the
         // raw file SetUp writes.
         t.patchesPerSide = 1;
         (void)t.patches.Resize(1);
         return Written(t);
     },
     ReadInto<eHeightmapTemplate>()},
    {"LightGrid",
     [] {
         eLightGrid grid;
         (void)grid.nodes.Resize(1, eLightGrid::LeafWord(2, 0));
         (void)grid.samples.Resize(2);
         return Written(grid);
     },
     ReadInto<eLightGrid>()},
    {"CameraEffect",
     [] {
         eCameraEffect effect;
         (void)effect.layers.Resize(2);
         effect.layers.SetElement(0, new eCameraEffectLayer);
         effect.layers.SetElement(1, new eCameraEffectLayer);
         effect.fullTurn = 12.0f;
         return Written(effect);
     },
     ReadInto<eCameraEffect>()},
    {"Sky",
     [] {
         eSky sky;
         (void)sky.pieces.Resize(1);
         auto* piece = new eSkyGeomTemplate;
         piece->placed = 1;
         sky.pieces.SetElement(0, piece);
         return Written(sky);
     },
     ReadInto<eSky>()},
    {"WeatherSystem",
     [] {
         eWeatherSystem system;
         system.changeInterval = 300;
         return Written(system);
     },
     ReadInto<eWeatherSystem>()},
    {"WeatherEffectTemplate",
     [] {
         eWeatherEffectTemplate t;
         t.streak = 1;
         return Written(t);
     },
     ReadInto<eWeatherEffectTemplate>()},
};

class FailedReads : public testing::TestWithParam<StoredClass> {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        RegisterMaterialClasses();
        RegisterGeomTemplateClasses();
        RegisterStaticModelClasses();
        RegisterHeightmapClasses();
        eDynamicModelLookAtTemplate::GetStaticType();
        eKeyframedControllerTemplate::GetStaticType();
        kit::FakeShape::GetStaticType();
        RegisterEffectClasses();
        // The heightmap template finds its raw heights beside the program.
        std::string program;
        hadProgram = platform::GetProgramFilePath(program);
        savedProgram = program;
        // Raw files are looked up beside this path, so pointing it into the temporary folder
        // redirects the lookup there. The file "game" itself is never created.
        platform::SetProgramFilePath((folder / "game").c_str());
        // 25 samples of 4 bytes, 100 bytes in all: the 5 x 5 grid that the HeightmapTemplate entry
        // asks for.
        std::string flat(25 * 4, '\0');
        ASSERT_TRUE(folder.WriteFile("Heightmaps/flat.raw", flat));
        bytes = GetParam().bytes();
        // Installed after the bytes are made, so lines logged while building the object are not
        // recorded.
        SetGeometryLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to go first; a later log line would otherwise
        // write into a destroyed list.
        SetGeometryLogSink({});
        if (hadProgram) platform::SetProgramFilePath(savedProgram.c_str());
    }
    // Clearing first makes the line count belong to this read alone, which the loops below depend
    // on.
    bool Read(const std::vector<uint8_t>& stored) {
        lines.clear();
        cMemoryStream stream(stored);
        return GetParam().read(stream);
    }

    kit::TempFolder folder;
    std::string savedProgram;
    bool hadProgram = false;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
};

TEST_P(FailedReads, LogOneLineEachAndSoundReadsNone) {
    ASSERT_TRUE(Read(bytes));
    // The message is evaluated only when the check fails, which is when a first line exists to
    // index.
    EXPECT_TRUE(lines.empty()) << lines[0];

    // Every truncation fails, with one line.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // The lengths start at 0 and stop one short of the full size, so an empty stream must fail
        // too.
        EXPECT_FALSE(Read({bytes.begin(), bytes.begin() + ptrdiff_t(length)})) << length;
        EXPECT_EQ(lines.size(), 1u) << "cut at " << length << (lines.empty() ? "" : ": " + lines[0]);
    }

    // Every byte inverted in turn: a failed read logs one line; one that still
    // reads logs at most the line of a nested object it dropped (an aim setting
    // of an unknown version).
    size_t failures = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> damaged = bytes;
        // Inverting all eight bits guarantees a different value, 0x01 becoming 0xFE for example.
        // The fresh copy keeps the damage to one byte at a time.
        damaged[at] ^= 0xFF;
        const bool ok = Read(damaged);
        failures += ok ? 0 : 1;
        if (ok) {
            EXPECT_LE(lines.size(), 1u) << "byte " << at;
        } else {
            EXPECT_EQ(lines.size(), 1u) << "byte " << at << (lines.empty() ? "" : ": " + lines[0]);
        }
    }
    // Without this the loop would also pass for a reader that accepted every damaged stream.
    EXPECT_GT(failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Geometry, FailedReads, testing::ValuesIn(kStoredClasses), kit::CaseName());

TEST(eGeomReadScope, NamesTheOutermostClassBeforeANestedOne) {
    std::vector<std::string> lines;
    SetGeometryLogSink([&](const std::string& line) { lines.push_back(line); });
    eStaticModel model;
    std::vector<uint8_t> bytes = Written(model);
    // The eGeom chunk's version word, two chunk headers in: 12 bytes each.
    ASSERT_EQ(bytes[32], 1u);
    // Changes the low byte of the little-endian word, so version 1 becomes 9, the number expected
    // in the message.
    bytes[32] = 9;
    cMemoryStream stream(bytes);
    eStaticModel read;
    EXPECT_FALSE(read.Read(stream, nullptr));
    ASSERT_EQ(lines.size(), 1u);
    // The prefix runs from the class whose read was asked for to the nested one that failed.
    EXPECT_EQ(lines[0], "eStaticModel: eGeom: chunk version 9 unknown, skipped");
    // Outside a read every line stands.
    GeometryLog("first");
    GeometryLog("second");
    // One line from the failed read plus the two direct calls: the limit of one line ends with the
    // read.
    EXPECT_EQ(lines.size(), 3u);
    // The sink refers to the local list, so it must not outlive this function.
    SetGeometryLogSink({});
}

}  // namespace
