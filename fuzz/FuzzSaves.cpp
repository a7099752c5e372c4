// Save files as a damaged disk or another program leaves them. The input
// lies in the save storage twice: as a whole save file (header and data,
// for the storage's checks) and as the data of a profile file and a save
// file with a good header, so the profile record and the state record's
// profile tables are read from it. Reading may change values but never the
// profile's array sizes; a rejected file changes no block. The input is
// also each of the program folder's statistics files: "data.bin" text and
// both score blocks, which may change values but never a table's layout,
// and never give a variable NaN.
#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cCrc32.h"
#include "engine/audio_input/eSaveStorage.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"
#include "fuzz/SaveFixture.h"
#include "game/flow/gcStatisticsFiles.h"
#include "platform/os/Sleep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFolder = "/fuzz/./save/Profile1/";

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

void NoSleep(uint32_t) {}

// The data with the storage's header: check word, CRC-32, size.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file(12);
    const uint32_t words[3] = {GetBuildNumber(), Crc32(data.data(), data.size(), 0xFFFFFFFFu),
                               static_cast<uint32_t>(data.size())};
    std::memcpy(file.data(), words, sizeof(words));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void Put(fuzz::MemoryFileSystem& files, const std::string& name, const std::vector<uint8_t>& bytes) {
    files.SetFile(kFolder + name, bytes.data(), bytes.size());
}

bool SameShape(const gcProfile& profile) {
    return profile.floatsA.GetCount() == 2 && profile.floatsA[0].GetCount() == 3 &&
           profile.floatsA[1].GetCount() == 2 && profile.floatsB.GetCount() == 1 && profile.textsA.GetCount() == 1 &&
           profile.textsA[0].GetCount() == 2 && profile.textsB[0].GetCount() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz::StartEngine();
    platform::SetSleepFunction(NoSleep);
    static fuzz::StatisticsFixture statistics;
    fuzz::SaveFixture& fixture = statistics.saves;
    gcGameSettings& settings = fixture.settings;
    gcProfile& profile = *settings.GetProfile(0);
    profile.name.SetText("Profile1");
    eSaveStorage::SetDataRoot(fuzz::kDataRoot);
    fuzz::MemoryFileSystem& files = fuzz::Files();
    files.Clear();
    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> block(input);
    block.resize(fuzz::kSaveBlockBytes, 0);
    Put(files, "Profile1.sav", Stored(block));
    Put(files, "Save1.sav.sav", Stored(block));
    Put(files, "Save2.sav.sav", input);

    eSaveStorage::ClearStatus();
    settings.ScanProfileSlots();
    if (settings.profileSlotCount != 1) Stop("the profile's folder was not listed");
    profile.LoadFromSlot(0);
    if (eSaveStorage::status != kSaveStatusOk || !SameShape(profile)) Stop("a profile record changed the profile");

    // The raw file: taken whole or not at all.
    std::memset(settings.blocks[0].data, 0x5A, fuzz::kSaveBlockBytes);
    settings.blockFlags[0] = 0;
    settings.LoadGame(1, 0);
    if (eSaveStorage::status != kSaveStatusOk &&
        (settings.blockFlags[0] != 0 || settings.blocks[0].data[fuzz::kSaveBlockBytes - 1] != 0x5A)) {
        Stop("a rejected file changed the block");
    }
    settings.LoadGame(0, 0);
    if (eSaveStorage::status != kSaveStatusOk) Stop("a good save file was refused");
    cBitStream record(settings.blocks[0].data + kSaveHeaderSize, static_cast<int32_t>(fuzz::kSaveBlockBytes) -
                                                                     kSaveHeaderSize);
    static_cast<void>(ReadProfileTables(profile, record));
    if (!SameShape(profile)) Stop("a state record changed the profile");

    for (const char* name : {"/fuzz/data.bin", "/fuzz/highscore.bin", "/fuzz/tournament.bin"}) {
        files.SetFile(name, data, size);
    }
    LoadStatisticsFiles(&statistics.externals, settings);
    // Cells may change, and a column's row count with them; its slots never do.
    if (fixture.table.GetColumnCount() != 3 || fixture.table.GetColumn(1) != nullptr ||
        fixture.table.GetColumn(0) == nullptr || fixture.table.GetColumn(2) == nullptr) {
        Stop("a score file changed the table's layout");
    }
    const cObject* member = statistics.externals.firstMember;
    do {
        if (std::isnan(gcExternalVariable::Cast(member)->value)) Stop("data.bin gave a variable NaN");
        member = member->groupNext;
    } while (member != statistics.externals.firstMember);
    return 0;
}
