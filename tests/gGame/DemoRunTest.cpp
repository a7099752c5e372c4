// The program end to end on the demo data set: written by the demo writer,
// changed by one file or word per run, packed beside a copy of the program
// with the loose raw files; SDL's dummy drivers, empty user settings and a
// bounded run with a picture path.
#include "cCore/cApplication.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/DemoData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRunLimitMs = 120000;

enum class Change { None, RemoveFile, CutFileInHalf, DamagePackDirectory, LooseFiles };

// What a run that ends with status 0 draws at the inner points.
enum class Cube { Red, White };

struct RunCase {
    const char* name;
    Change change;
    const char* file;  // below the set's root
    int exitStatus;
    std::vector<const char*> linesInOrder;
    std::vector<const char*> absent;
    Cube cube = Cube::Red;
    std::vector<std::string> arguments = {};
};

// The cube's front face, 3.5 units ahead of a camera at the origin looking
// along +y with a field of view of 75 degrees on the 640 pixels: its half
// side 0.5 / 3.5 / tan(37.5 degrees) x 320 = 59.6 pixels around the centre.
// Points well inside it, and points outside it (the clear colour is black).
constexpr uint32_t kInside[][2] = {{320, 240}, {290, 210}, {350, 210}, {290, 270}, {350, 270}};
constexpr uint32_t kOutside[][2] = {{0, 0},     {639, 0},   {0, 479},   {639, 479}, {320, 150},
                                    {320, 330}, {230, 240}, {410, 240}};

void CutInHalf(const std::string& path) {
    fs::resize_file(path, fs::file_size(path) / 2);
}

// Word 0 of the pack (its directory's size) far past the file's end.
void DamageDirectory(const std::string& pack) {
    FILE* file = std::fopen(pack.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const uint32_t word = 0x7FFFFFF0u;
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(std::fwrite(bytes, 1, 4, file), 4u);
    std::fclose(file);
}

class DemoRun : public testing::TestWithParam<RunCase> {
protected:
    // The set written under set/, changed, packed into program/data.pak with
    // the raw files (or moved there whole, loose) and a copy of the program beside it.
    void Prepare(const RunCase& c) {
        std::string error;
        const std::string root = work / "set";
        ASSERT_TRUE(WriteDemoSet(root, &error)) << error;
        if (c.change == Change::RemoveFile) {
            ASSERT_TRUE(fs::remove(root + "/" + c.file)) << c.file;
        }
        if (c.change == Change::CutFileInHalf) CutInHalf(root + "/" + c.file);
        if (c.change == Change::LooseFiles) {
            fs::rename(root, work / "program");
        } else {
            fs::create_directories(work / "program");
            ASSERT_TRUE(tools::BuildPack(root, work / "program/data.pak", 2048).ok);
            if (c.change == Change::DamagePackDirectory) DamageDirectory(work / "program/data.pak");
            fs::copy(root + "/Heightmaps", work / "program/Heightmaps", fs::copy_options::recursive);
        }
        fs::copy_file(BRZ_GAME_PROGRAM, work / "program/brazenfall");
        fs::create_directories(work / "config");
    }

    // Runs the program; its stderr.
    std::string Run(int* outStatus, const std::vector<std::string>& arguments) {
        kit::ChildProgram program("dummy", work / "program/brazenfall",
                                  {"XDG_CONFIG_HOME=" + (work / "config"), "BRAZENFALL_FRAMES=10",
                                   "BRAZENFALL_DUMP_LAST=" + Picture()},
                                  arguments);
        EXPECT_TRUE(program.Started());
        *outStatus = program.WaitFor(kRunLimitMs);
        return program.ErrorOutput();
    }
    std::string Picture() const { return work / "frame.png"; }

    kit::TempFolder work;
};

TEST_P(DemoRun, EndsWithItsStatusAndLines) {
    const RunCase& c = GetParam();
    Prepare(c);
    if (HasFatalFailure()) return;
    int status = 0;
    const std::string errors = Run(&status, c.arguments);
    EXPECT_EQ(status, c.exitStatus) << errors;
    size_t at = 0;
    for (const char* line : c.linesInOrder) {
        const size_t found = errors.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" (in order) missing from:\n" << errors;
        if (found != std::string::npos) at = found;
    }
    for (const char* line : c.absent) EXPECT_EQ(errors.find(line), std::string::npos) << line << " in:\n" << errors;
    if (c.exitStatus != 0) {
        EXPECT_FALSE(fs::exists(Picture())) << "a failing run writes no picture";
        return;
    }
    kit::PngImage picture;
    ASSERT_TRUE(kit::ReadPng(Picture(), &picture));
    EXPECT_FALSE(picture.storedAlpha);
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 480u);
    const uint32_t face = c.cube == Cube::Red ? 0xFFFF0000u : 0xFFFFFFFFu;
    for (const auto& p : kInside) EXPECT_EQ(picture.At(p[0], p[1]), face) << p[0] << ", " << p[1];
    for (const auto& p : kOutside) EXPECT_EQ(picture.At(p[0], p[1]), 0xFF000000u) << p[0] << ", " << p[1];
}

// "OnMapStarted" activates the map's entity, a red cube four units ahead of
// the camera; the picture is the tenth frame.
const std::vector<const char*> kRunLines = {
    "start-up complete\n", "game 0000000100000001 loaded\n", "map 0000DE3000000010 loaded\n",
    "map 0000DE3000000010 started: 1 active entity\n", "frame 10 written to ", "(640 x 480, centre FF0000)\n",
    "demo run: 10 frames in ", " ms of work per frame (", "map 0000DE3000000010 ended after 10 frames\n",
    "shutdown complete\n"};
// Without the texture the stage reads white.
const std::vector<const char*> kWhiteRunLines = {
    "start-up complete\n", "map 0000DE3000000010 started: 1 active entity\n", "(640 x 480, centre FFFFFF)\n",
    "demo run: 10 frames in ", "shutdown complete\n"};

const RunCase kRunCases[] = {
    {"Packed", Change::None, "", 0, kRunLines, {"start map", "start-up: "}},
    {"FixedFunction", Change::None, "", 0, kRunLines, {"start map", "start-up: "}, Cube::Red, {"/ffp"}},
    {"LooseFiles", Change::LooseFiles, "", 0, kRunLines, {"start map", "start-up: "}},
    {"MissingTexture", Change::RemoveFile, "Textures/0000DE3000000009.txr", 0, kWhiteRunLines, {"start map"},
     Cube::White},
    {"MissingMap", Change::RemoveFile, "Maps/0000DE3000000010.map", 255,
     {"game 0000000100000001 loaded\n", "start map 0000DE3000000010 failed to load\n", "shutdown complete\n"},
     {"map 0000DE3000000010 started", "frame "}},
    {"DamagedMap", Change::CutFileInHalf, "Maps/0000DE3000000010.map", 255,
     {"game 0000000100000001 loaded\n", "start map 0000DE3000000010 failed to load\n", "shutdown complete\n"},
     {"map 0000DE3000000010 started", "frame "}},
    {"MissingConfiguration", Change::RemoveFile, "Configurations/0000000000000000.cfg", 255,
     {"start-up: CreateGameConfiguration failed\n", "shutdown complete\n"},
     {"start-up complete", "game 0000000100000001 loaded"}},
    {"MissingGameObject", Change::RemoveFile, "Games/0000000100000001.gam", 255,
     {"start-up complete\n", "game object failed to load\n", "shutdown complete\n"},
     {"game 0000000100000001 loaded"}},
    {"DamagedGameObject", Change::CutFileInHalf, "Games/0000000100000001.gam", 255,
     {"game object failed to load\n", "shutdown complete\n"},
     {"game 0000000100000001 loaded"}},
    {"DamagedPack", Change::DamagePackDirectory, "", 255,
     {"data.pak: directory outside the file", "start-up: InitialiseCore failed\n", "shutdown complete\n"},
     {"start-up complete"}},
};
INSTANTIATE_TEST_SUITE_P(gGame, DemoRun, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
