#pragma once
// A temporary data root with the file-fault seam installed; every record and
// the pack are closed afterwards and the disk status starts clean.
#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "cCore/cPackFile.h"
#include "platform/os/ThreadId.h"
#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

class FileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp.Path().empty());
        ASSERT_TRUE(SetDataFolder(temp.Path().c_str()));
        platform::RecordMainThread();
        ClearDiskReadErrorForTests();
    }
    void TearDown() override {
        cPackFile::Close();
        cFile::CloseAll();
        ClearDiskReadErrorForTests();
        ASSERT_TRUE(SetDataFolder(""));
    }

    std::string Under(const std::string& relative) const { return temp / relative; }

    // The whole contents through cFile, or "<null>" when it cannot be opened.
    static std::string ReadAll(const std::string& path, bool* fromPack = nullptr) {
        cFile* file = cFile::Open(path.c_str());
        if (file == nullptr) return "<null>";
        if (fromPack != nullptr) *fromPack = file->inPack != 0;
        std::string bytes(file->size, '\0');
        const uint32_t got = cFile::Read(file, bytes.data(), file->size);
        cFile::Close(file);
        bytes.resize(got);
        return bytes;
    }

    // Offsets of the reads the seam saw on one handle.
    std::vector<uint64_t> ReadOffsets(int handle) const {
        std::vector<uint64_t> offsets;
        for (const kit::IoRecord& read : faults.Reads()) {
            if (read.file == handle) offsets.push_back(read.offset);
        }
        return offsets;
    }

    kit::TempFolder temp;
    kit::FaultFileSystem faults;
    kit::ScopedFileSystem installed{faults};
};

inline std::string Pattern(size_t bytes, uint32_t seed = 1) {
    std::string out(bytes, '\0');
    uint32_t x = seed;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}
