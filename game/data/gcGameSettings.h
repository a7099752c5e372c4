#pragma once
// The game settings, embedded in the game object and loaded with it: which
// named sets and tables a player profile carries, how many profiles, save
// slots and game-state blocks exist, the header values and the description
// of save files; and at run time the profiles, the slot records found in
// storage, the game-state blocks and the request word of the save
// operations. Profiles are made by their own class once it exists; until
// then their slots stay empty. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

// The slot records of the save storage, zeroed until a scan fills them.
struct gcProfileSlotRecord {
    uint8_t bytes[24] = {};
};
struct gcSaveSlotRecord {
    uint8_t bytes[56] = {};
};

// The number of profiles of the current settings.
extern int32_t ProfileCount;

class gcGameSettings final : public cBase {
public:
    static constexpr uint32_t kVersion = 9;
    static constexpr uint32_t kOldestVersion = 4;
    static constexpr int32_t kHeaderValueCount = 2;
    static constexpr int32_t kProfileSlotRecords = 3;
    // Counts beyond these in stored settings are damage: a game holds far fewer.
    static constexpr int32_t kMaxProfiles = 64;
    static constexpr int32_t kMaxSaveSlots = 1024;
    static constexpr int32_t kMaxStateBlocks = 16;

    // The request word.
    static constexpr uint32_t kSaveRequested = 0x1;
    static constexpr uint32_t kRestoreRequested = 0x2;
    static constexpr uint32_t kRestoreWaitsForMap = 0x4;
    static constexpr uint32_t kRestoreRuns = 0x8;

    cObjectArray floatSetsA{this};
    cObjectArray stringSetsA{this};
    cArray<cObjectHandle> tablesA;
    cObjectArray floatSetsB{this};
    cObjectArray stringSetsB{this};
    cArray<cObjectHandle> tablesB;
    cObjectHandle tournamentTable;
    cObjectHandle highScoreTable;
    uint32_t requestWord = 0;
    int32_t currentProfile = 0;
    int32_t profileSlotCount = 0;
    int32_t newestProfileSlot = -1;
    cArray<gcProfileSlotRecord> profileSlots;
    cEntryRef headerValues[kHeaderValueCount];
    cArray<cBase*> profiles;  // owned; null until a profile is made
    cArray<gcSaveSlotRecord> saveSlots;
    int32_t newestSave = -1;
    cArray<uint8_t> blockFlags;
    cArray<cArray<uint8_t>> blocks;
    int32_t requestedBlock = -1;
    cEntryRef description;
    cEntryRef secondDescription;
    cBase* saveSlotSubscribers = nullptr;     // ring heads of the interface's list sources
    cBase* profileSlotSubscribers = nullptr;

    explicit gcGameSettings(cBase* owner = nullptr) : cBase(owner) {}
    ~gcGameSettings() override;

    BRZ_DECLARE_CLASS(gcGameSettings);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 4 to 9; another version is skipped and false. Sets of classes
    // that are not built are skipped; then Initialise.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Blocks and block flags, the profile slots, the sets, the profile count.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // The profile at the current index, or null.
    cBase* GetCurrentProfile() const;
    cBase* GetProfile(int32_t index) const;
    int32_t FindProfile(const cBase* profile) const;
    // The size of the first game-state block; 0 without blocks.
    int32_t GetFlagCount() const;

private:
    void DeleteProfiles();
};
