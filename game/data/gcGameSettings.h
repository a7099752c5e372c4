#pragma once
// The game settings, embedded in the game object and loaded with it: which
// named sets and tables a player profile carries, how many profiles, save
// slots and game-state blocks exist, the header values and the description
// of save files; and at run time the profiles, the slot records found in
// storage, the game-state blocks and the request word of the save
// operations. The save storage work on profiles and game-state blocks is
// in gcGameSettings_Slots.cpp. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "game/data/gcProfile.h"

#include <cstdint>

class cBitStream;
class cListSubscriber;
class gcTableTemplate;
class gcStringValue;

// The slot records of the save storage, zeroed until a scan fills them. A
// profile slot keeps, beside its 24 bytes, the whole name of the folder it
// was scanned from: loads, saves and deletions use that name, never the
// header's bytes.
struct gcProfileSlotRecord {
    static constexpr int32_t kFolderSize = 64;
    uint8_t bytes[24] = {};
    char folder[kFolderSize] = {};
};
struct gcSaveSlotRecord {
    uint8_t bytes[56] = {};
};

// An open load or write request of the save storage. Requests of one kind
// nest: the one that opens the first resets the storage status to 0.
class gcSaveRequest {
public:
    enum class Kind { Load, Write };
    explicit gcSaveRequest(Kind kind);
    ~gcSaveRequest();
    gcSaveRequest(const gcSaveRequest&) = delete;
    gcSaveRequest& operator=(const gcSaveRequest&) = delete;

    static int32_t loads;   // open load requests
    static int32_t writes;  // open write requests

private:
    int32_t& counter;
};

// The least time a storage operation takes, so that its indicator shows:
// none on this platform.
inline constexpr double kSavePacingSeconds = 0.0;
// A start on the high-resolution clock and a duration.
struct gcSaveTimer {
    explicit gcSaveTimer(double seconds);
    uint64_t start;
    double seconds;
};
// Returns once the timer's duration has passed since its start, yielding meanwhile.
void WaitMinimumDuration(const gcSaveTimer& timer);

// The 56-byte header of a game-state block: all zero.
void ClearSaveHeader(uint8_t* header);
inline constexpr int32_t kSaveHeaderSize = 56;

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
    // The game-state blocks together hold at most this many bytes.
    static constexpr uint64_t kMaxStateBytes = 64ull << 20;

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
    cArray<gcProfile*> profiles;  // owned
    cArray<gcSaveSlotRecord> saveSlots;
    int32_t newestSave = -1;
    cArray<uint8_t> blockFlags;
    cArray<cArray<uint8_t>> blocks;
    int32_t requestedBlock = -1;
    cEntryRef description;
    cEntryRef secondDescription;
    cListSubscriber* saveSlotSubscribers = nullptr;     // ring heads of the interface's list sources
    cListSubscriber* profileSlotSubscribers = nullptr;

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
    gcProfile* GetCurrentProfile() const;
    gcProfile* GetProfile(int32_t index) const;
    int32_t FindProfile(const cBase* profile) const;
    // The size of the first game-state block; 0 without blocks.
    int32_t GetFlagCount() const;
    // The profile's value of the float setting the entry names: the first
    // set of group A, else of group B, over the entry's enumeration; 0.0
    // when none holds it. SetSetValue writes the same place.
    float GetSetValue(const gcProfile& profile, const cEntryRef& entry) const;
    void SetSetValue(gcProfile& profile, const cEntryRef& entry, float value) const;
    // The profile's text of the text setting the entry names, the same way
    // over the text sets; null when none holds it.
    gcProfileText* FindSetText(gcProfile& profile, const cEntryRef& entry) const;

    // The bit form of a list of tables: the count, then per handle a bit
    // (whether it resolves to a table) and the table's bit form. Reading
    // stores into the tables that exist and resolve; false when the stream
    // ran out.
    static void WriteSetBits(cBitStream& stream, const cArray<cObjectHandle>& tables);
    static bool ReadSetBits(cBitStream& stream, const cArray<cObjectHandle>& tables);

    // The save storage (gcGameSettings_Slots.cpp). Each sets the storage status.
    // Fills the profile-slot records from the save root's folders.
    void ScanProfileSlots();
    // Fills the save-slot records of the current profile.
    void ScanSaveGames();
    // Saves game-state block `block` as save file slot + 1 of the current profile.
    void SaveGame(int32_t slot, int32_t block, bool overwrite);
    // Loads save file slot + 1 of the current profile into block `block`.
    void LoadGame(int32_t slot, int32_t block);
    // Deletes the folder of profile slot `slot`; without force only when its
    // profile file is gone.
    void DeleteProfileSlot(int32_t slot, bool force);
    // The lock file ("Lock"/"Lock", 4 bytes, check word 1), overwritten.
    void WriteLock();
    // With a current game, map and profile: a save of block `block` is
    // requested (request bit 0). With a current profile and a block that
    // holds a state: every interface dialog is hidden and a restore of it
    // requested (bit 1). Otherwise nothing.
    void RequestSaveBlock(int32_t block);
    void RequestLoadBlock(int32_t block);
    // The first of the first profileSlotCount records whose name (bytes 1
    // to 9) equals the value's text narrowed to 8 characters, ignoring ASCII
    // case; -1 when none or without a value.
    int32_t FindProfileSlotByName(gcStringValue* name) const;
    // The settings' save description's text (empty when it does not resolve).
    const char16_t* GetDescriptionText() const;

    // After the profile's file was written: the profile-slot record of its
    // folder (a new one, the subscribers told, when none has it) takes the
    // file's header; false when no record is free.
    bool UpdateProfileSlot(const gcProfile& profile, const uint8_t* header);

private:
    void DeleteProfiles();
};

// The longest save folder name a script gives: its text keeps the low byte
// of each of its first 8 characters.
inline constexpr size_t kSaveNameLength = 8;
void NarrowSaveName(gcStringValue* value, char (&out)[kSaveNameLength + 1]);

// Status 0 when the lock file exists, else 10.
void CheckLock();

// The bit form of a table: the column slot count, then per slot a bit
// (whether it holds a column) and the column's bit form. Reading stops with
// false at a count or a slot that does not match the table.
void WriteObjectArrayBits(const gcTableTemplate& table, cBitStream& stream);
bool ReadObjectArrayBits(gcTableTemplate& table, cBitStream& stream);
// How ReadObjectArrayBits ended: every slot read, a count or slot that does
// not match the table, or a column's bits that ran out or were damaged.
enum class TableBitsResult : uint32_t { Read, Mismatch, Damaged };
TableBitsResult ReadTableBits(gcTableTemplate& table, cBitStream& stream);
