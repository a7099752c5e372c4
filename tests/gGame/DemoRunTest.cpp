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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Change { None, RemoveFile, CutFileInHalf, DamagePackDirectory, LooseFiles, ProgramAlone };

// What a run that ends with status 0 draws at the inner points.
enum class Cube { Red, White, None };

struct RunCase {
    const char* name;
    Change change;
    const char* file;  // below the set's root
    int exitStatus;
    std::vector<const char*> linesInOrder;
    std::vector<const char*> absent;
    Cube cube = Cube::Red;
    std::vector<std::string> arguments = {};
    int frames = 10;
    bool onlyTheseLines = false;  // each line of the log holds one of linesInOrder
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
        } else if (c.change == Change::ProgramAlone) {
            fs::create_directories(work / "program");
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
    std::string Run(int* outStatus, const std::vector<std::string>& arguments, int frames) {
        kit::ChildProgram program("dummy", work / "program/brazenfall",
                                  {"XDG_CONFIG_HOME=" + (work / "config"), "BRAZENFALL_FRAMES=" + std::to_string(frames),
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
    const std::string errors = Run(&status, c.arguments, c.frames);
    EXPECT_EQ(status, c.exitStatus) << errors;
    size_t at = 0;
    for (const char* line : c.linesInOrder) {
        const size_t found = errors.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" (in order) missing from:\n" << errors;
        if (found != std::string::npos) at = found;
    }
    for (const char* line : c.absent) EXPECT_EQ(errors.find(line), std::string::npos) << line << " in:\n" << errors;
    for (size_t start = 0, end = 0; c.onlyTheseLines && start < errors.size(); start = end + 1) {
        end = errors.find('\n', start);
        if (end == std::string::npos) end = errors.size();
        const std::string line = errors.substr(start, end - start + 1);
        EXPECT_TRUE(std::any_of(c.linesInOrder.begin(), c.linesInOrder.end(),
                                [&](const char* listed) { return line.find(listed) != std::string::npos; }))
            << "a line not documented: " << line;
    }
    if (c.exitStatus != 0) {
        EXPECT_FALSE(fs::exists(Picture())) << "a failing run writes no picture";
        return;
    }
    kit::PngImage picture;
    ASSERT_TRUE(kit::ReadPng(Picture(), &picture));
    EXPECT_FALSE(picture.storedAlpha);
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 480u);
    const uint32_t face = c.cube == Cube::Red ? 0xFFFF0000u : c.cube == Cube::White ? 0xFFFFFFFFu : 0xFF000000u;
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
// Thirty frames: the runs ThreadSanitizer watches, with the loader's reads and the frames after them.
const std::vector<const char*> kThirtyFrameLines = {
    "start-up complete\n", "game 0000000100000001 loaded\n", "map 0000DE3000000010 loaded\n",
    "map 0000DE3000000010 started: 1 active entity\n", "frame 30 written to ", "(640 x 480, centre FF0000)\n",
    "demo run: 30 frames in ", "map 0000DE3000000010 ended after 30 frames\n", "shutdown complete\n"};
// Without the texture the stage reads white.
const std::vector<const char*> kWhiteRunLines = {
    "start-up complete\n", "map 0000DE3000000010 started: 1 active entity\n", "(640 x 480, centre FFFFFF)\n",
    "demo run: 10 frames in ", "shutdown complete\n"};

const RunCase kRunCases[] = {
    {"Packed", Change::None, "", 0, kRunLines, {}, Cube::Red, {}, 10, true},
    {"FixedFunction", Change::None, "", 0, kRunLines, {}, Cube::Red, {"/ffp"}, 10, true},
    {"CinematicWithoutId", Change::None, "", 0, kRunLines, {}, Cube::Red, {"/cinematic"}, 10, true},
    {"LooseFiles", Change::LooseFiles, "", 0, kRunLines, {}, Cube::Red, {}, 10, true},
    {"ThirtyFramesPacked", Change::None, "", 0, kThirtyFrameLines, {}, Cube::Red, {}, 30, true},
    {"ThirtyFramesLoose", Change::LooseFiles, "", 0, kThirtyFrameLines, {}, Cube::Red, {}, 30, true},
    {"MissingTexture", Change::RemoveFile, "Textures/0000DE3000000009.txr", 0, kWhiteRunLines, {"start map"},
     Cube::White},
    // A missing object behind the map: a placeholder, with one line naming the file.
    {"MissingEntityTemplate", Change::RemoveFile, "EntityTemplates/0000DE300000000F.et", 0,
     {"game 0000000100000001 loaded\n", "EntityTemplates/0000DE300000000F.et cannot be opened; a placeholder stands in\n",
      "map 0000DE3000000010 started: ", "shutdown complete\n"},
     {"start map"}, Cube::None},
    {"MissingMesh", Change::RemoveFile, "Meshes/0000DE300000000D.msh", 0,
     {"game 0000000100000001 loaded\n",
      "class 28 object 0000DE300000000D: ", "Meshes/0000DE300000000D.msh cannot be opened; a placeholder stands in\n",
      "map 0000DE3000000010 started: 1 active entity\n", "shutdown complete\n"},
     {"start map"}, Cube::None},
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
     {"start-up complete\n", "game object 0000000100000001 failed to load from ", "/program/Games/0000000100000001.gam\n",
      "shutdown complete\n"},
     {"game 0000000100000001 loaded"}},
    {"DamagedGameObject", Change::CutFileInHalf, "Games/0000000100000001.gam", 255,
     {"game object 0000000100000001 failed to load from ", "shutdown complete\n"},
     {"game 0000000100000001 loaded"}},
    {"ProgramAlone", Change::ProgramAlone, "", 255,
     {"no data.pak and no loose Configurations/0000000000000000.cfg in the program folder \"", "/program\"\n",
      "start-up: CreateGameConfiguration failed\n", "shutdown complete\n"},
     {"start-up complete", "is missing or unreadable"}},
    {"DamagedPack", Change::DamagePackDirectory, "", 255,
     {"data.pak: directory outside the file", "start-up: InitialiseCore failed\n", "shutdown complete\n"},
     {"start-up complete"}},
};
INSTANTIATE_TEST_SUITE_P(gGame, DemoRun, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
