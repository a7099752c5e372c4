#pragma once
// The demo data set for end-to-end runs of the program.
#include "cCore/cApplication.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/DemoData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

// How long a test waits for one run of the program: a guard against a hung
// run, about twice the slowest run of a sanitizer build on a busy machine.
inline constexpr int kRunLimitMs = 300000;

// Writes the demo set (or the "netdemo" set) under root; the data folder is left as it was.
inline bool WriteDemoSet(const std::string& root, std::string* error, bool netDemo = false) {
    const std::string saved = DataFolder();
    const bool written = demodata::WriteDemoData(root.c_str(), error, netDemo);
    static_cast<void>(SetDataFolder(saved.c_str()));
    return written;
}

// The demo data packed beside a copy of the program in work/program (the
// height files and sounds loose beside it, as the program reads them), and an
// empty settings folder work/config; leaveOut, when given, is a file below
// the set's root removed before packing, and edit runs on the root then;
// netDemo writes the "netdemo" set.
inline void PrepareDemoProgram(const std::filesystem::path& work, const std::string& leaveOut = {},
                               const std::function<void(const std::string& root)>& edit = {},
                               bool netDemo = false) {
    namespace fs = std::filesystem;
    std::string error;
    const std::string root = work / "set";
    ASSERT_TRUE(WriteDemoSet(root, &error, netDemo)) << error;
    if (!leaveOut.empty()) {
        ASSERT_TRUE(fs::remove(root + "/" + leaveOut)) << leaveOut;
    }
    if (edit) edit(root);
    fs::create_directories(work / "program");
    ASSERT_TRUE(tools::BuildPack(root, work / "program/data.pak", 2048).ok);
    fs::copy(root + "/Heightmaps", work / "program/Heightmaps", fs::copy_options::recursive);
    fs::copy(root + "/Sounds", work / "program/Sounds", fs::copy_options::recursive);
    fs::copy_file(BRZ_GAME_PROGRAM, work / "program/brazenfall");
    fs::create_directories(work / "config");
}
