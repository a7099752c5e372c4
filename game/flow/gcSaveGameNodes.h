#pragma once
// Scripts' reach into the storage: the statement that starts a storage
// operation of the current game's settings (saves, loads, deletions, scans,
// the lock file, resets), and the values that report the storage status and
// the disc drive status. The statement calls its routines through a table
// that tests replace. Main thread only.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcAction.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcGameSettings;
class gcProfile;

// The routines of the storage operations, as the settings, the profiles and
// the storage provide them.
struct gcSaveGameRoutines {
    void (*requestSaveBlock)(gcGameSettings& settings, int32_t block);
    void (*requestLoadBlock)(gcGameSettings& settings, int32_t block);
    void (*saveProfile)(gcProfile& profile, bool checkSpace, bool overwrite, bool rename);
    void (*loadProfileFromSlot)(gcProfile& profile, int32_t slot);
    void (*saveGame)(gcGameSettings& settings, int32_t slot, int32_t block, bool overwrite);
    void (*loadGame)(gcGameSettings& settings, int32_t slot, int32_t block);
    void (*deleteProfileSlot)(gcGameSettings& settings, int32_t slot, bool force);
    void (*format)();
    void (*scanSaveGames)(gcGameSettings& settings);
    void (*writeLock)(gcGameSettings& settings);
    void (*checkLock)();
    void (*resetProfile)(gcProfile& profile, bool apply);
    void (*scanProfileSlots)(gcGameSettings& settings);
    void (*selectDevice)(int32_t device);
    void (*clearRegionStates)();
    void (*resetMapState)(int32_t group, int32_t set);
    void (*setVibrationSwitch)(bool on);
    void (*clearStatus)();
    void (*resetProfileGroupB)(gcProfile& profile, bool apply);
};

// The real routines.
gcSaveGameRoutines RealSaveGameRoutines();
// The routines in use: the real ones unless a test installed others; null
// puts the real ones back.
const gcSaveGameRoutines& SaveGameRoutines();
void InstallSaveGameRoutines(const gcSaveGameRoutines* routines);

// The global vibration switch, 1 (on) at start.
uint8_t GetVibrationSwitch();
void SetVibrationSwitch(bool on);

// With a current map: a negative group clears all its region states;
// otherwise the states of the regions of the group's set at index set, or
// of each of its sets for a negative set, are dropped. A group outside does
// nothing.
void ResetMapState(int32_t group, int32_t set);

class gcDoSaveGameOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kOldestVersion = 5;  // without the block operand
    enum Operation : uint32_t {
        kRequestSave = 0, kRequestLoad = 1, kSaveProfile = 2, kLoadProfile = 3, kSaveGame = 4,
        kSaveGameOverwrite = 5, kLoadGame = 6, kDeleteProfileSlot = 7, kFormat = 8, kScanSaveGames = 9,
        kWriteLock = 10, kCheckLock = 11, kDeleteProfileSlotForced = 12, kResetProfile = 13,
        kScanProfileSlots = 14, kSelectDevice = 15, kSaveProfileOverwrite = 16, kSaveProfileRename = 17,
        kSaveProfileOverwriteRename = 18, kClearRegionStates = 19, kResetMapState = 20, kVibrationSwitch = 21,
        kClearStatus = 22, kResetProfileGroupB = 23,
    };

    uint32_t operation = kRequestSave;
    gcOperand profileOperand{this};      // the profile index; the device of operation 15
    gcOperand slotOperand{this};
    gcOperand profileSlotOperand{this};  // -1 when empty
    gcOperand blockOperand{this};

    explicit gcDoSaveGameOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSaveGameOp);
    // Version 6: the statement base, the operation, then the slot, profile,
    // profile-slot and block operands, each in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 5 and 6.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 and nothing done on a network client and, for the operations on
    // a profile, without the profile; else the operation runs and 1.0.
    float Evaluate() override;                                                 // 13
    // "SaveGameOp( ???", ", " and the text of each operand the operation
    // uses (profile, slot, profile-slot, block), " )".
    void ToScriptText(std::string& text) const override;                       // 24

    // Which operands the operation uses.
    static bool UsesProfile(uint32_t operation);
    static bool UsesSlot(uint32_t operation);
    static bool UsesProfileSlot(uint32_t operation);
    static bool UsesBlock(uint32_t operation);
};

// The bytes a profile with all its save files takes (unsigned 32-bit).
uint32_t ComputeSaveSpace(uint32_t profileSize, uint32_t saveCount, uint32_t saveSize);
// The save-slot records with byte 0 set or a map of the game's list.
int32_t CountUsableSaveSlots(const gcGameSettings& settings);

// What the storage left in the settings: query kinds 0 to 19 over the
// block flags, the save-slot and profile-slot records, the counts and the
// newest indices, the space a profile takes or still needs, and the
// vibration switch; other kinds 0.0.
class gcValSaveGame final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;

    uint32_t queryKind = 0;
    gcOperand indexOperand{this};
    gcOperand secondOperand{this};
    cOwnedPtr nameOperand{this};  // a gcStringValue, or empty

    explicit gcValSaveGame(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValSaveGame);
    // Version 3: the value base, the kind, the index and second operands each
    // in a chunk of version 1, the name operand as an owned object.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "SaveGame( ", the operands the kind uses, each followed by ", ", "??? )".
    void ToScriptText(std::string& text) const override;                       // 24
};

// One player setting of a profile: a set value (kind 0), a sound category's
// volume (1, 2, 3, 5), the vibration of the profile's pad (4) or of all four
// (10), whether the profile changed since it was stored (6) or never was
// (7), the time scale (8) and the movie volume (9). The profile is the
// operand's index outside a session, else the current one; none selected
// reads 0.0 and writes nothing, whatever the kind.
class gcValGameSetting final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 3;

    uint32_t settingKind = 0;
    gcOperand profileOperand{this};
    gcDesiredEnumerationEntry entry{this};  // kind 1, no choice, (0, 0), no index
    int32_t fader = 0;

    explicit gcValGameSetting(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValGameSetting);
    // Version 3: the l-value base, the profile operand in a chunk of version
    // 1, the kind, the entry's own chunk, the fader.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "GameSetting( ", the profile operand, ", ???", "[???]" for the volumes,
    // ", " and the entry for kind 0, " )".
    void ToScriptText(std::string& text) const override;                       // 24
    // Volumes are clamped to 0 to 1; the time scale and movie volume take
    // only finite values.
    void Assign(float value) override;                                         // 27

private:
    gcProfile* SelectProfile();
};

// Kind 0: 1.0 when the storage status equals the status code; 1 checks the
// save root (1.0); 2 and 5 clear the status (0.0); 3 the free space; 4 the
// block size; other kinds 0.0.
class gcValMemCardStatus final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;

    uint32_t queryKind = 0;
    uint32_t statusCode = 0;

    explicit gcValMemCardStatus(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValMemCardStatus);
    // Version 2: the value base, the kind, the status code.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // Kind 0 "MemCard.Status == [???]", else "???".
    void ToScriptText(std::string& text) const override;                       // 24
};

// 1.0 when the disc drive status (4 after a read error, else 5) equals the
// node's; 0.0 for a stored status above 5.
class gcValDriveStatus final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    uint32_t driveStatus = 5;

    explicit gcValDriveStatus(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValDriveStatus);
    // Version 1: the value base, the status.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "DriveStatus( ) == [???]".
    void ToScriptText(std::string& text) const override;                       // 24
};
