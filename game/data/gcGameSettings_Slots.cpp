// The game settings' work in the save storage: the scans that fill the
// profile-slot and save-slot records, saving and loading profiles and
// game-state blocks, deleting profiles, and the lock file.
#include "game/data/gcGameSettings.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cString.h"
#include "engine/audio_input/eSaveStorage.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcStringTable.h"
#include "game/script/gcStringValue.h"
#include "platform/os/Clock.h"
#include "platform/os/Sleep.h"

#include <algorithm>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kLockName = "Lock";
// The lock file passes this where the other files pass the build number, so its check does not
// depend on the build.
constexpr uint32_t kLockCheckWord = 1;
constexpr uint32_t kLockBytes = 4;
// Profile-file header: the flag, the name (8 characters and a zero), the two
// header values and the progress word.
constexpr int32_t kProfileHeaderBytes = 24;
constexpr int32_t kHeaderNameBytes = 9;

// Copies instead of casting the pointer, because the words lie in plain byte blocks that promise
// no alignment. The bytes are taken in the machine's own order, matching PutWord.
uint32_t GetWord(const uint8_t* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void PutWord(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, 4);
}

// Yields 0 when there is no saved word, so the headers can be written without one.
uint32_t ProgressWord() {
    const uint32_t* word = gcFlowServices::PlayerSavedWord(0);
    return word != nullptr ? *word : 0;
}

// Returns a pointer into the profile's own name, not a copy. Save and LoadFromSlot therefore ask
// for it only after they have set the name.
const char* ProfileFolder(const gcProfile& profile) {
    return profile.name.text;
}

}  // namespace

// Nesting counters of the load and write requests: the request that opens
// the first of its kind starts from a clear status.
gcSaveRequest::gcSaveRequest(Kind kind) : counter(kind == Kind::Load ? loads : writes) {
    // The test sees the count before the increment: an outer load takes loads from 0 to 1 and
    // clears the status, while a load nested in it goes from 1 to 2 and keeps the status found so
    // far. Loads and writes count apart, so the first load inside a write clears it too.
    if (counter++ == 0) eSaveStorage::ClearStatus();
}

gcSaveRequest::~gcSaveRequest() {
    // The status is left alone, so the caller can still read the outcome after the request has
    // closed.
    --counter;
}

int32_t gcSaveRequest::loads = 0;
int32_t gcSaveRequest::writes = 0;

gcSaveTimer::gcSaveTimer(double seconds) : start(platform::MonotonicNanoseconds()), seconds(seconds) {}

void WaitMinimumDuration(const gcSaveTimer& timer) {
    // Nanoseconds times 1e-9 give seconds. With a duration of 0.0 the condition is false at once
    // and the loop never sleeps.
    while (static_cast<double>(platform::MonotonicNanoseconds() - timer.start) * 1e-9 < timer.seconds) {
        platform::SleepMilliseconds(0);
    }
}

const char16_t* gcGameSettings::GetDescriptionText() const {
    const gcString* string = gcString::Cast(description.ResolveString(0));
    return string != nullptr ? string->GetText() : u"";
}

// Rewrites the records from the front while profileSlotCount still holds the previous scan's
// count, so the interface's list is told only of growth and shrinkage. n counts the folders
// accepted in this scan and is the index of the next record to fill.
void gcGameSettings::ScanProfileSlots() {
    gcSaveRequest request(gcSaveRequest::Kind::Load);
    const gcSaveTimer timer(kSavePacingSeconds);
    // Without usable storage the list is emptied through the count alone; the old records keep
    // their bytes, so readers must stay below profileSlotCount.
    if (!eSaveStorage::IsAvailable() || eSaveStorage::status != kSaveStatusOk) {
        profileSlotCount = 0;
        newestProfileSlot = -1;
        NotifyListCleared(&profileSlotSubscribers);
        WaitMinimumDuration(timer);
        return;
    }
    newestProfileSlot = -1;
    int32_t n = 0;
    uint64_t newestTime = 0;
    std::vector<uint8_t> profileBlock(ProfileDataBytes());
    // GetFlagCount gives the size in bytes of the first game-state block, which makes this buffer
    // large enough for one save file of that size.
    std::vector<uint8_t> saveBlock(static_cast<size_t>(GetFlagCount()));
    const uint32_t build = GetBuildNumber();
    char folder[kSaveNameSize];
    uint64_t time = 0;
    while (eSaveStorage::FindNext("", folder, &time)) {
        // A profile's folder is its name, so a folder longer than a name holds no profile of this game.
        if (std::strlen(folder) > cNameKey::kMaxLength) continue;
        // The profile's file bears the same name as its folder, hence the folder twice.
        eSaveStorage::LoadFile({folder, folder, build, profileBlock.data(), static_cast<uint32_t>(profileBlock.size())});
        const int32_t profileStatus = eSaveStorage::status;
        // A damaged profile still gets a record, so that it can be listed and deleted; any other
        // failure means the folder is passed over. Once the records are full, further folders are
        // passed over too and cannot become the newest.
        if ((profileStatus != kSaveStatusOk && profileStatus != kSaveStatusDamaged) || n >= profileSlots.GetCount()) {
            continue;
        }
        bool damaged = profileStatus == kSaveStatusDamaged;
        // The save files are loaded only to learn whether one is damaged; their contents are
        // dropped. Each load replaces the storage status, so the finding is gathered in a flag,
        // and a single damaged save marks the whole profile. A missing save does not count as
        // damage.
        for (int32_t i = 1; i <= saveSlots.GetCount(); ++i) {
            char name[kSaveNameSize];
            SaveSlotFileName(name, i);
            eSaveStorage::LoadFile({folder, name, build, saveBlock.data(), static_cast<uint32_t>(saveBlock.size())});
            damaged = damaged || eSaveStorage::status == kSaveStatusDamaged;
        }
        gcProfileSlotRecord& record = profileSlots[n];
        record = gcProfileSlotRecord{};
        if (damaged) {
            record.bytes[0] = 1;
            // A damaged file's header is not used, so the name comes from the folder. The record
            // was just zeroed: "Anna" fills bytes 1 to 4 and the rest of the name stays zero, as
            // do the header values and the progress word.
            std::memcpy(record.bytes + 1, folder, std::min<size_t>(std::strlen(folder), kHeaderNameBytes));
        } else {
            std::memcpy(record.bytes, profileBlock.data(), kProfileHeaderBytes);
        }
        StrCopy(record.folder, folder);
        // True only when this scan outgrows the last one: with 2 records before, the third folder
        // has n = 2, the count becomes 3 and item 3 is announced. List items are numbered from 1.
        if (n == profileSlotCount) {
            ++profileSlotCount;
            NotifyItemAdded(&profileSlotSubscribers, static_cast<uint32_t>(n) + 1);
        }
        // A later folder is newer; an equal time keeps the first visited.
        if (newestProfileSlot < 0 || time > newestTime) {
            newestTime = time;
            newestProfileSlot = n;
        }
        ++n;
    }
    if (n > 0) {
        // Removes the same item number each time, because the later items move up. Going from 4
        // records to 2 removes item 3 twice.
        while (profileSlotCount > n) {
            NotifyItemRemoved(&profileSlotSubscribers, static_cast<uint32_t>(n) + 1);
            --profileSlotCount;
        }
    } else {
        profileSlotCount = 0;
        NotifyListCleared(&profileSlotSubscribers);
    }
    WaitMinimumDuration(timer);
}

// The records and newestSave are reset before the profile is looked up, so without a current
// profile no earlier profile's saves remain.
void gcGameSettings::ScanSaveGames() {
    for (int32_t i = 0; i < saveSlots.GetCount(); ++i) saveSlots[i] = gcSaveSlotRecord{};
    newestSave = -1;
    const gcProfile* profile = GetCurrentProfile();
    if (profile == nullptr) return;
    gcSaveRequest request(gcSaveRequest::Kind::Load);
    if (!eSaveStorage::IsAvailable() || eSaveStorage::status != kSaveStatusOk) return;
    const char* folder = ProfileFolder(*profile);
    std::vector<uint8_t> block(static_cast<size_t>(GetFlagCount()));
    const uint32_t build = GetBuildNumber();
    uint64_t newestTime = 0;
    for (int32_t i = 0; i < saveSlots.GetCount(); ++i) {
        char name[kSaveNameSize];
        SaveSlotFileName(name, i + 1);
        uint64_t time = 0;
        // The newest save is chosen by file time alone, before the file is loaded. On equal times
        // the lower slot stays.
        if (eSaveStorage::GetFileTime(folder, name, &time) && (newestSave < 0 || time > newestTime)) {
            newestTime = time;
            newestSave = i;
        }
        eSaveStorage::LoadFile({folder, name, build, block.data(), static_cast<uint32_t>(block.size())});
        const int32_t status = eSaveStorage::status;
        if (status == kSaveStatusOk) {
            // A block shorter than 56 bytes fills only the start of the record; the rest stays
            // zero from the reset above.
            std::memcpy(saveSlots[i].bytes, block.data(), std::min<size_t>(block.size(), kSaveHeaderSize));
        } else if (status == kSaveStatusDamaged ||
                   (status == kSaveStatusMissing && eSaveStorage::GetFileTime(folder, folder))) {
            // Byte 0 marks a save that cannot be used. A missing save file is marked only when the
            // profile's own file exists; otherwise the record stays all zero.
            saveSlots[i].bytes[0] = 1;
        }
    }
}

// The block must hold a state and both indices must be in range; otherwise nothing happens and the
// status keeps its old value. Slots count from 0 and files from 1, so slot 0 is written as file 1.
void gcGameSettings::SaveGame(int32_t slot, int32_t block, bool overwrite) {
    gcProfile* profile = GetCurrentProfile();
    if (block < 0 || block >= blocks.GetCount() || blockFlags[block] == 0 || slot < 0 ||
        slot >= saveSlots.GetCount() || profile == nullptr) {
        return;
    }
    gcSaveRequest request(gcSaveRequest::Kind::Write);
    const char* folder = ProfileFolder(*profile);
    char name[kSaveNameSize];
    SaveSlotFileName(name, slot + 1);
    cArray<uint8_t>& data = blocks[block];
    if (eSaveStorage::GetSpaceNeeded(folder, ProfileDataBytes(), saveSlots.GetCount(),
                                     static_cast<uint32_t>(GetFlagCount())) > 0) {
        return;
    }
    if (!overwrite && eSaveStorage::GetFileTime(folder, name)) {
        // Finding the file counts as success for the lookup, so the status is set by hand to tell
        // the caller that the save was refused.
        eSaveStorage::status = kSaveStatusNotForced;
        return;
    }
    const uint32_t progress = ProgressWord();
    // The word goes into the block before it is written, so the file and the record below carry
    // the same value. A block too short for a header is left untouched.
    if (data.GetCount() >= kSaveHeaderSize) PutWord(data.data + 12, progress);
    eSaveStorage::WriteFile({folder, name, GetBuildNumber(), data.data, static_cast<uint32_t>(data.GetCount()), overwrite});
    if (eSaveStorage::status != kSaveStatusOk) return;
    // Only a good write reaches the record, which has the layout of the file's header: the mark in
    // byte 0, the map id at 4 and 8, the progress word at 12. Changing an offset here means
    // changing it for the scan as well, which copies these bytes from the file.
    gcSaveSlotRecord& record = saveSlots[slot];
    record.bytes[0] = 0;
    PutWord(record.bytes + 12, progress);
    cGUID mapId;
    if (gcFlowServices::CurrentMapId(&mapId)) {
        PutWord(record.bytes + 4, mapId.word0);
        PutWord(record.bytes + 8, mapId.word1);
    }
}

void gcGameSettings::LoadGame(int32_t slot, int32_t block) {
    const gcProfile* profile = GetCurrentProfile();
    if (slot < 0 || slot >= saveSlots.GetCount() || block < 0 || block >= blocks.GetCount() || profile == nullptr) {
        return;
    }
    gcSaveRequest request(gcSaveRequest::Kind::Load);
    char name[kSaveNameSize];
    SaveSlotFileName(name, slot + 1);
    cArray<uint8_t>& data = blocks[block];
    // The storage fills the block only from a whole, good file.
    eSaveStorage::LoadFile({ProfileFolder(*profile), name, GetBuildNumber(), data.data,
                            static_cast<uint32_t>(data.GetCount())});
    // The flag is what SaveGame and RequestLoadBlock test. A failed load does not clear it, so a
    // state already in the block stays usable.
    if (eSaveStorage::status == kSaveStatusOk) blockFlags[block] = 1;
}

// Works on the storage only: the record, the count and the interface's list stay as they are until
// the next ScanProfileSlots.
void gcGameSettings::DeleteProfileSlot(int32_t slot, bool force) {
    if (slot < 0 || slot >= profileSlots.GetCount()) return;
    gcSaveRequest request(gcSaveRequest::Kind::Write);
    const gcSaveTimer timer(kSavePacingSeconds);
    const char* folder = profileSlots[slot].folder;
    eSaveStorage::DeleteSave(folder, folder, force);
    WaitMinimumDuration(timer);
}

void gcGameSettings::WriteLock() {
    gcSaveRequest request(gcSaveRequest::Kind::Write);
    // The content carries no information, since CheckLock asks only whether the file exists.
    const uint8_t flag[kLockBytes] = {};
    eSaveStorage::WriteFile({kLockName, kLockName, kLockCheckWord, flag, kLockBytes, true});
}

// Saves nothing itself but leaves a bit and a block index in the settings. Unlike
// RequestLoadBlock, it accepts a block that holds no state yet.
void gcGameSettings::RequestSaveBlock(int32_t block) {
    cGUID mapId;
    if (gcFlowServices::CurrentSettings() == nullptr || !gcFlowServices::CurrentMapId(&mapId) ||
        GetCurrentProfile() == nullptr || block < 0 || block >= blocks.GetCount()) {
        return;
    }
    // The bit is added, so other pending requests remain, but they share one requestedBlock and
    // the latest request decides it.
    requestWord |= kSaveRequested;
    requestedBlock = block;
}

void gcGameSettings::RequestLoadBlock(int32_t block) {
    if (block < 0 || block >= blocks.GetCount() || blockFlags[block] == 0 || GetCurrentProfile() == nullptr) return;
    // Comes after the checks, so a refused request leaves the dialogs open.
    gcInterfaceServices::HideAllDialogs();
    requestWord |= kRestoreRequested;
    requestedBlock = block;
}

void CheckLock() {
    // The returned value is dropped because the lookup leaves its answer in the storage status,
    // where callers read it.
    static_cast<void>(eSaveStorage::GetFileTime(kLockName, kLockName));
}

bool gcGameSettings::UpdateProfileSlot(const gcProfile& profile, const uint8_t* header) {
    const char* folder = ProfileFolder(profile);
    int32_t slot = 0;
    // Stops at the matching folder, at the first free record, or at the end of the array. With 2
    // of 3 records used, an unknown folder gets index 2; with all 3 used it reaches 3 and the
    // update fails.
    while (slot < profileSlotCount && slot < profileSlots.GetCount() &&
           std::strcmp(profileSlots[slot].folder, folder) != 0) {
        ++slot;
    }
    if (slot >= profileSlots.GetCount()) return false;
    gcProfileSlotRecord& record = profileSlots[slot];
    // The header must hold at least 24 bytes. Save leaves byte 0 at zero, so a good save also
    // clears the damage mark of an earlier scan.
    std::memcpy(record.bytes, header, kProfileHeaderBytes);
    StrCopy(record.folder, folder);
    if (slot == profileSlotCount) {
        ++profileSlotCount;
        NotifyItemAdded(&profileSlotSubscribers, static_cast<uint32_t>(slot) + 1);
    }
    return true;
}

void gcProfile::Save(bool checkSpace, bool overwrite, bool rename) {
    gcGameSettings* settings = GetSettings();
    if (settings == nullptr) return;
    gcSaveRequest request(gcSaveRequest::Kind::Write);
    const gcSaveTimer timer(kSavePacingSeconds);
    if (rename) {
        // The new name becomes a folder: one the storage refuses leaves the profile as it was.
        char path[kSavePathSize];
        // Serves only as a test of the name; the path it builds is not used.
        if (!eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::File, newName, newName)) {
            DataLog("gcProfile: the new name \"%.8s\" cannot name a save folder", newName);
            eSaveStorage::status = kSaveStatusCannotWrite;
            WaitMinimumDuration(timer);
            return;
        }
        name.SetText(newName);
        Reset(true);
    }
    // Taken after the rename, so the file goes into the folder of the new name.
    const char* folder = ProfileFolder(*this);
    const uint32_t size = ProfileDataBytes();
    if (checkSpace && eSaveStorage::GetSpaceNeeded(folder, size, settings->saveSlots.GetCount(),
                                                   static_cast<uint32_t>(settings->GetFlagCount())) > 0) {
        WaitMinimumDuration(timer);
        return;
    }
    // Starting from zeros leaves the mark in byte 0 clear and ends the name.
    std::vector<uint8_t> block(size, 0);
    // Copies at most 8 characters into bytes 1 to 8: a name of ten loses its last two here, while
    // the folder keeps all ten.
    std::memcpy(block.data() + 1, folder, std::min<size_t>(std::strlen(folder), kHeaderNameBytes - 1));
    const float first = settings->GetSetValue(*this, settings->headerValues[0]);
    const float second = settings->GetSetValue(*this, settings->headerValues[1]);
    std::memcpy(block.data() + 12, &first, 4);
    std::memcpy(block.data() + 16, &second, 4);
    PutWord(block.data() + 20, ProgressWord());
    // The profile's bits follow the header from byte 24, so a block of 1000 bytes leaves 976 for
    // them. LoadFromSlot must start at the same byte.
    cBitStream stream(block.data() + kProfileHeaderBytes, static_cast<int32_t>(size) - kProfileHeaderBytes);
    WriteProfileBits(*this, stream);
    eSaveStorage::WriteFile({folder, folder, GetBuildNumber(), block.data(), size, overwrite});
    // The checksum is renewed only when the file was written and a record took its header; after
    // any failure the old one stays.
    if (eSaveStorage::status == kSaveStatusOk && settings->UpdateProfileSlot(*this, block.data())) {
        checksum = ComputeChecksum();
    }
    WaitMinimumDuration(timer);
}

// A negative slot reloads the profile under its present name; otherwise the name is first taken
// from the slot's record, because the folder to load from follows from it.
void gcProfile::LoadFromSlot(int32_t slot) {
    gcGameSettings* settings = GetSettings();
    if (settings == nullptr) return;
    if (slot >= 0) {
        if (slot >= settings->profileSlotCount || slot >= settings->profileSlots.GetCount()) return;
        name.SetText(settings->profileSlots[slot].folder);
    }
    gcSaveRequest request(gcSaveRequest::Kind::Load);
    const gcSaveTimer timer(kSavePacingSeconds);
    const char* folder = ProfileFolder(*this);
    std::vector<uint8_t> block(ProfileDataBytes(), 0);
    eSaveStorage::LoadFile({folder, folder, GetBuildNumber(), block.data(), static_cast<uint32_t>(block.size())});
    if (eSaveStorage::status == kSaveStatusOk) {
        // The reset waits for a good load, so a failed one leaves the profile's values alone.
        Reset(true);
        if (uint32_t* word = gcFlowServices::PlayerSavedWord(0)) *word = GetWord(block.data() + 20);
        cBitStream stream(block.data() + kProfileHeaderBytes, static_cast<int32_t>(block.size()) - kProfileHeaderBytes);
        // A record that ends early is only logged: what was read stays and the checksum is
        // computed from it.
        if (!ReadProfileBits(*this, stream)) DataLog("gcProfile: the record of \"%s\" ends early", folder);
        if (settings->GetCurrentProfile() == this) gcFlowServices::ClearMapRegionStates();
        checksum = ComputeChecksum();
    }
    WaitMinimumDuration(timer);
}

void NarrowSaveName(gcStringValue* value, char (&out)[kSaveNameLength + 1]) {
    // Ends the text first, so a null value yields an empty name.
    out[0] = 0;
    if (value == nullptr) return;
    std::vector<char16_t> text(gcStringValue::kTextCapacity + 1);
    value->GetText(text.data(), static_cast<uint32_t>(text.size()));
    // out is a reference to an array, so sizeof gives 9: 8 characters and the closing zero.
    WStrToStrN(out, text.data(), sizeof(out));
}

int32_t gcGameSettings::FindProfileSlotByName(gcStringValue* name) const {
    if (name == nullptr) return -1;
    char wanted[kSaveNameLength + 1];
    NarrowSaveName(name, wanted);
    for (int32_t i = 0; i < profileSlotCount && i < profileSlots.GetCount(); ++i) {
        // One byte longer than the 9 copied, so the text is terminated even when a damaged
        // record's name fills all nine.
        char recordName[kSaveNameLength + 2] = {};
        std::memcpy(recordName, profileSlots[i].bytes + 1, kSaveNameLength + 1);
        if (StrCompare(wanted, recordName, true) == 0) return i;
    }
    return -1;
}
