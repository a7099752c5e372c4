#pragma once
// A player profile: one player's copy of the settings that the game
// settings define (a float array per float set and a text array per text
// set, in two groups), with two display names, a name that is its folder
// and file name in the save storage, and the checksum of its last save or
// load. Profiles are owned by the game settings. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cNamed.h"

#include <cstdint>

class cBitStream;
class gcGameSettings;

// One text setting: at most 255 characters and a terminating zero.
struct gcProfileText {
    static constexpr int32_t kSize = 256;
    char16_t text[kSize] = {};
};

class gcProfile final : public cNamed {
public:
    static constexpr int32_t kDisplayNameSize = 128;
    static constexpr int32_t kNewNameSize = 9;   // 8 characters and the zero
    static constexpr uint32_t kDataBytes = 4096; // the profile file's data, unless the configuration says otherwise

    char16_t displayNames[2][kDisplayNameSize] = {};
    cArray<cArray<float>> floatsA;
    cArray<cArray<gcProfileText>> textsA;
    cArray<cArray<float>> floatsB;
    cArray<cArray<gcProfileText>> textsB;
    char newName[kNewNameSize] = {};
    uint32_t checksum = 0;

    explicit gcProfile(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(gcProfile);
    void CopyFrom(const cBase* other) override;  // 12

    // The settings that own the profile, or null.
    gcGameSettings* GetSettings() const;
    // Faders, movie volume, the player's vibration and progress word back to
    // their starts, both groups copied from the settings' sets; checksum 0.
    // With apply the profile event runs with Param1 0.0.
    void Reset(bool apply);
    // Group B copied again and the progress word 0; with apply the profile
    // event runs with Param1 1.0.
    void ResetGroupB(bool apply);
    // With a current game: the current map's region states are cleared when
    // this is the current profile, then the game's profile event runs with
    // Param1 = value.
    void Apply(float value);
    // CRC-32 (start 0xFFFFFFFF) of the profile data block holding the
    // profile's bit record.
    uint32_t ComputeChecksum() const;

    // Writes the profile file (the storage status tells the result): with
    // rename the new name becomes the name first (a name that cannot be a
    // save folder gives status 16 and changes nothing), with checkSpace
    // only when the storage has room for the whole profile; the slot record
    // and the checksum follow a good write.
    void Save(bool checkSpace, bool overwrite, bool rename);
    // Loads the profile file of profile slot `slot` (a negative slot: of the
    // profile's own folder), the profile taking the slot's folder as name.
    void LoadFromSlot(int32_t slot);

    // The profile's player: the settings' index of the profile (-1 without).
    int32_t GetPlayerIndex() const;
    // The input device of the profile's player; -1 when the profile is not in
    // the settings or its index is above 7.
    int32_t GetInputDevice() const;
};

// The size of a profile file's data: the configuration's field 28, else 4096.
uint32_t ProfileDataBytes();

// The profile bit records. WriteProfileBits holds the names, the five
// volumes, the player's vibration bit, group A's float and text arrays and
// the settings' group A tables; WriteProfileTables group B's arrays and
// tables. Reading stores only into arrays, elements and tables that exist
// and reads the rest of the stream's values to drop them; false when the
// stream ran out.
void WriteProfileBits(const gcProfile& profile, cBitStream& stream);
bool ReadProfileBits(gcProfile& profile, cBitStream& stream);
void WriteProfileTables(const gcProfile& profile, cBitStream& stream);
bool ReadProfileTables(gcProfile& profile, cBitStream& stream);
