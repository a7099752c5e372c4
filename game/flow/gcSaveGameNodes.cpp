/*
 * Implements the script nodes that start save, profile and storage operations and that query or
 * change saves, settings, memory card and drive state. gcDoSaveGameOp evaluates just the operands
 * its operation uses and calls a table of routines, which can be replaced as a whole. The value
 * nodes answer from the slot records of the game settings and from engine state, with fixed
 * fallback results for a missing object or a bad index. Each node stores itself as a versioned
 * chunk, so its Write and Read must keep the same field order.
 */
#include "game/flow/gcSaveGameNodes.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eSaveStorage.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/video/eMoviePlayer.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcProfile.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegionSet.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStringValue.h"

#include <cmath>
#include <cstring>

#include <initializer_list>
#include <utility>

// Only gcValGameSetting has gcLValue as its base, being the one node here with an Assign.
BRZ_IMPLEMENT_CLASS(gcDoSaveGameOp, gcAction, TypeId::gcDoSaveGameOp);
BRZ_IMPLEMENT_CLASS(gcValSaveGame, gcValue, TypeId::gcValSaveGame);
BRZ_IMPLEMENT_CLASS(gcValGameSetting, gcLValue, TypeId::gcValGameSetting);
BRZ_IMPLEMENT_CLASS(gcValMemCardStatus, gcValue, TypeId::gcValMemCardStatus);
BRZ_IMPLEMENT_CLASS(gcValDriveStatus, gcValue, TypeId::gcValDriveStatus);

namespace {

// Holds 0 or 1 and starts on. It is separate from the rumble flags of the gamepads, which
// gcValGameSetting reads and sets with kinds 4 and 10.
uint8_t vibrationSwitch = 1;
// Null selects the real table. The pointer is not owned, so an installed table must stay alive
// until it is replaced or removed.
const gcSaveGameRoutines* installedRoutines = nullptr;

// One tick is 1/600 of a second, so 36000 ticks are 60 seconds.
constexpr float kSecondsPerTick = 0.0016666667f;

// Takes a word index, not a byte offset: word 5 is bytes 20 to 23. The copy through memcpy puts no
// alignment demand on the byte record and reads it in the machine's own byte order.
uint32_t RecordWord(const uint8_t* bytes, int32_t word) {
    uint32_t value = 0;
    std::memcpy(&value, bytes + 4 * word, sizeof(value));
    return value;
}

// Unlike RecordWord, this takes a byte offset.
float RecordFloat(const uint8_t* bytes, int32_t offset) {
    float value = 0.0f;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

// The map-list index of the save slot's map (words 1 and 2); -1 when absent.
int32_t SavedMapIndex(const gcSaveSlotRecord& record) {
    const gcGame* game = GetCurrentGame();
    // The two words are bytes 4 to 11 of the record. Having no current game also gives -1, so
    // callers cannot tell that case from an unknown map.
    return game != nullptr ? game->FindMapIndex(cGUID{RecordWord(record.bytes, 1), RecordWord(record.bytes, 2)}) : -1;
}

// Header value `which` (0 or 1) of a profile-slot record; 0.0 otherwise.
float HeaderValue(const gcProfileSlotRecord& record, int32_t which) {
    // Value 0 sits at byte 12 and value 1 at byte 16. The selector comes straight from a script
    // operand, so the test keeps other numbers from reading elsewhere in the record.
    return which == 0 || which == 1 ? RecordFloat(record.bytes, 12 + 4 * which) : 0.0f;
}

float ProgressSeconds(const gcProfileSlotRecord& record) {
    // Word 5 follows directly after the two header floats. A float holds whole ticks exactly up to
    // 16777216, about 7.8 hours; beyond that the result is rounded.
    return static_cast<float>(RecordWord(record.bytes, 5)) * kSecondsPerTick;
}

// The sound category of a volume setting kind; -1 for the other kinds.
int32_t VolumeCategory(uint32_t kind) {
    // The categories do not follow the order of the kinds: kind 2 is category 3 and kind 3 is
    // category 1. Kind 4 is left out because gcValGameSetting uses it for rumble, and -1 sends a
    // kind on to that node's own switch.
    switch (kind) {
    case 1: return 0;
    case 2: return 3;
    case 3: return 1;
    case 5: return 2;
    default: return -1;
    }
}

float Clamped(float value) {
    return value <= 0.0f ? 0.0f : value >= 1.0f ? 1.0f : value;
}

bool IsNetworkClient() {
    // A machine outside a running session is not a client, whatever the host bit says.
    return (NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) == 0;
}

}  // namespace

uint8_t GetVibrationSwitch() {
    return vibrationSwitch;
}

void SetVibrationSwitch(bool on) {
    vibrationSwitch = on ? 1 : 0;
}

// A negative group clears the states of the whole map and ignores the set. Otherwise the set is an
// index within that group, and a negative set stands for all of its sets. With no map, or no such
// group, nothing happens.
void ResetMapState(int32_t group, int32_t set) {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return;
    if (group < 0) {
        map->ClearRegionStates();
    } else if (const gcRegionSetGroup* sets = map->GetRegionSetGroup(group)) {
        sets->DropRegionStates(set);
    }
}

gcSaveGameRoutines RealSaveGameRoutines() {
    // Evaluate calls the entries without testing them, so each entry it uses must be filled here;
    // one left out would stay value-initialised.
    gcSaveGameRoutines routines{};
    routines.requestSaveBlock = [](gcGameSettings& settings, int32_t block) { settings.RequestSaveBlock(block); };
    routines.requestLoadBlock = [](gcGameSettings& settings, int32_t block) { settings.RequestLoadBlock(block); };
    routines.saveProfile = [](gcProfile& profile, bool checkSpace, bool overwrite, bool rename) {
        profile.Save(checkSpace, overwrite, rename);
    };
    routines.loadProfileFromSlot = [](gcProfile& profile, int32_t slot) { profile.LoadFromSlot(slot); };
    routines.saveGame = [](gcGameSettings& settings, int32_t slot, int32_t block, bool overwrite) {
        settings.SaveGame(slot, block, overwrite);
    };
    routines.loadGame = [](gcGameSettings& settings, int32_t slot, int32_t block) { settings.LoadGame(slot, block); };
    routines.deleteProfileSlot = [](gcGameSettings& settings, int32_t slot, bool force) {
        settings.DeleteProfileSlot(slot, force);
    };
    routines.format = [] { eSaveStorage::Format(); };
    routines.scanSaveGames = [](gcGameSettings& settings) { settings.ScanSaveGames(); };
    routines.writeLock = [](gcGameSettings& settings) { settings.WriteLock(); };
    routines.checkLock = [] { CheckLock(); };
    routines.resetProfile = [](gcProfile& profile, bool apply) { profile.Reset(apply); };
    routines.scanProfileSlots = [](gcGameSettings& settings) { settings.ScanProfileSlots(); };
    routines.selectDevice = [](int32_t device) { eSaveStorage::SelectDevice(device); };
    routines.clearRegionStates = [] {
        // The map is looked up at each call, since the table is built once and outlives the map
        // that was current then.
        if (gcMap* map = GetCurrentMap()) map->ClearRegionStates();
    };
    routines.resetMapState = ResetMapState;
    routines.setVibrationSwitch = SetVibrationSwitch;
    routines.clearStatus = [] { eSaveStorage::ClearStatus(); };
    routines.resetProfileGroupB = [](gcProfile& profile, bool apply) { profile.ResetGroupB(apply); };
    return routines;
}

const gcSaveGameRoutines& SaveGameRoutines() {
    // The real table is built at the first call and kept. The installed pointer is tested at each
    // call, so a newly installed table applies from the next operation on.
    static const gcSaveGameRoutines real = RealSaveGameRoutines();
    return installedRoutines != nullptr ? *installedRoutines : real;
}

void InstallSaveGameRoutines(const gcSaveGameRoutines* routines) {
    // Keeps the pointer and copies nothing; null brings the real table back.
    installedRoutines = routines;
}

uint32_t ComputeSaveSpace(uint32_t profileSize, uint32_t saveCount, uint32_t saveSize) {
    return EstimateSaveSize(profileSize, saveCount, saveSize);
}

int32_t CountUsableSaveSlots(const gcGameSettings& settings) {
    int32_t count = 0;
    for (int32_t i = 0; i < settings.saveSlots.GetCount(); ++i) {
        const gcSaveSlotRecord& record = settings.saveSlots[i];
        // A slot counts when its first byte is set or when its map is in the current game's map
        // list. A slot with a zero first byte but a known map is therefore counted here, while
        // query kind 9 answers 0 for it.
        if (record.bytes[0] != 0 || SavedMapIndex(record) >= 0) ++count;
    }
    return count;
}

// ---- gcDoSaveGameOp ----

bool gcDoSaveGameOp::UsesProfile(uint32_t op) {
    // The four Uses functions decide both which operands Evaluate looks at and which ones
    // ToScriptText prints, so a new operation must be entered in each that applies. kSelectDevice
    // is listed although its operand is a device number, not a profile index.
    return op == kSaveProfile || op == kLoadProfile || op == kResetProfile || op == kSelectDevice ||
           op == kSaveProfileOverwrite || op == kSaveProfileRename || op == kSaveProfileOverwriteRename ||
           op == kResetProfileGroupB;
}

bool gcDoSaveGameOp::UsesSlot(uint32_t op) {
    // The slot operand changes meaning with the operation: a save slot for saving and loading, a
    // region-set group for kResetMapState, and an on/off value for kVibrationSwitch.
    return op == kSaveGame || op == kSaveGameOverwrite || op == kLoadGame || op == kResetMapState ||
           op == kVibrationSwitch;
}

bool gcDoSaveGameOp::UsesProfileSlot(uint32_t op) {
    // kLoadProfile is also in UsesProfile: it needs both the profile to fill and the slot to fill
    // it from.
    return op == kLoadProfile || op == kDeleteProfileSlot || op == kDeleteProfileSlotForced;
}

bool gcDoSaveGameOp::UsesBlock(uint32_t op) {
    // For kResetMapState the block operand is the index of the set within the group.
    return op == kRequestSave || op == kRequestLoad || op == kSaveGame || op == kSaveGameOverwrite ||
           op == kLoadGame || op == kResetMapState;
}

void gcDoSaveGameOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    // The stored order is slot, profile, profile slot, block. It differs from the order in the
    // script text and must match Read.
    slotOperand.WriteInChunk(chunk);
    profileOperand.WriteInChunk(chunk);
    profileSlotOperand.WriteInChunk(chunk);
    blockOperand.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoSaveGameOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A version out of range or a failed base read leaves before any of this node's own fields is
    // changed.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    // The value is taken unchecked; Evaluate lets an unknown operation fall through to its default
    // case.
    operation = chunk.ReadUInt32();
    bool ok = slotOperand.ReadInChunk(chunk) && profileOperand.ReadInChunk(chunk) &&
              profileSlotOperand.ReadInChunk(chunk);
    // Only the newest version stores the block operand. For an older chunk the operand keeps the
    // state it had, and reading it anyway would run past the stored fields.
    if (chunk.version >= kVersion) ok = ok && blockOperand.ReadInChunk(chunk);
    // End comes first in the expression so that the chunk is closed even when an operand has
    // failed.
    return chunk.End() && ok;
}

void gcDoSaveGameOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // The operands are visited with this node as their parent, while the base call above passes on
    // the parent it was given.
    for (const gcOperand* operand : {&profileOperand, &slotOperand, &profileSlotOperand, &blockOperand}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoSaveGameOp::CopyFrom(const cBase* other) {
    const gcDoSaveGameOp* from = Cast(other);
    // An object that does not cast to this class leaves the node unchanged, as does copying the
    // node onto itself.
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    profileOperand.Assign(from->profileOperand);
    slotOperand.Assign(from->slotOperand);
    profileSlotOperand.Assign(from->profileSlotOperand);
    blockOperand.Assign(from->blockOperand);
}

float gcDoSaveGameOp::Evaluate() {
    // Leaves before any operand is evaluated, so on a client the operands' own effects do not
    // happen either.
    if (IsNetworkClient()) return 0.0f;
    gcGameSettings* settings = GetGameSettings();
    if (settings == nullptr) return 0.0f;
    // The operations on a profile need it before anything is evaluated further.
    gcProfile* profile = nullptr;
    // kSelectDevice is excepted because its operand would be checked as a profile index here and a
    // valid device number could be refused.
    if (UsesProfile(operation) && operation != kSelectDevice) {
        if (profileOperand.IsSet()) {
            const int32_t index = FloatToInt32(profileOperand.Evaluate());
            // With 4 profiles, indices 0 to 3 pass; -1 and 4 end the operation with 0.0 and no
            // routine is called.
            if (index < 0 || index >= settings->profiles.GetCount()) return 0.0f;
            profile = settings->GetProfile(index);
        } else {
            profile = settings->GetCurrentProfile();
        }
        // The cases below dereference the profile without a further test, so this return is what
        // they rely on.
        if (profile == nullptr) return 0.0f;
    }
    // -1 tells the routine that no profile slot was given; the unused slot and block below are 0
    // instead.
    const int32_t profileSlot =
        UsesProfileSlot(operation) && profileSlotOperand.IsSet() ? FloatToInt32(profileSlotOperand.Evaluate()) : -1;
    const int32_t slot = UsesSlot(operation) ? FloatToInt32(slotOperand.Evaluate()) : 0;
    const int32_t block = UsesBlock(operation) ? FloatToInt32(blockOperand.Evaluate()) : 0;
    const gcSaveGameRoutines& run = SaveGameRoutines();
    switch (operation) {
    case kRequestSave: run.requestSaveBlock(*settings, block); break;
    case kRequestLoad: run.requestLoadBlock(*settings, block); break;
    // The three flags are space check, overwrite and rename. All four save operations ask for the
    // space check and differ only in the other two.
    case kSaveProfile: run.saveProfile(*profile, true, false, false); break;
    case kLoadProfile: run.loadProfileFromSlot(*profile, profileSlot); break;
    case kSaveGame: run.saveGame(*settings, slot, block, false); break;
    case kSaveGameOverwrite: run.saveGame(*settings, slot, block, true); break;
    case kLoadGame: run.loadGame(*settings, slot, block); break;
    case kDeleteProfileSlot: run.deleteProfileSlot(*settings, profileSlot, false); break;
    case kFormat: run.format(); break;
    case kScanSaveGames: run.scanSaveGames(*settings); break;
    case kWriteLock: run.writeLock(*settings); break;
    case kCheckLock: run.checkLock(); break;
    case kDeleteProfileSlotForced: run.deleteProfileSlot(*settings, profileSlot, true); break;
    case kResetProfile: run.resetProfile(*profile, true); break;
    case kScanProfileSlots: run.scanProfileSlots(*settings); break;
    // The operand is evaluated here for the first time, since the profile lookup above skipped
    // this operation.
    case kSelectDevice: run.selectDevice(FloatToInt32(profileOperand.Evaluate())); break;
    case kSaveProfileOverwrite: run.saveProfile(*profile, true, true, false); break;
    case kSaveProfileRename: run.saveProfile(*profile, true, false, true); break;
    case kSaveProfileOverwriteRename: run.saveProfile(*profile, true, true, true); break;
    case kClearRegionStates: run.clearRegionStates(); break;
    // An unset block becomes -1, which means all sets: slot 2 without a block drops the states of
    // each set in group 2. A negative slot clears the whole map's states.
    case kResetMapState: run.resetMapState(slot, blockOperand.IsSet() ? block : -1); break;
    case kVibrationSwitch: run.setVibrationSwitch(slot != 0); break;
    case kClearStatus: run.clearStatus(); break;
    case kResetProfileGroupB: run.resetProfileGroupB(*profile, true); break;
    default: break;
    }
    // 1.0 means that the node got as far as the switch, not that the operation succeeded; an
    // unknown operation gives it too. 0.0 comes from a client, missing settings or a missing
    // profile.
    return 1.0f;
}

void gcDoSaveGameOp::ToScriptText(std::string& text) const {
    text += "SaveGameOp( \?\?\?";
    // The text lists profile, slot, profile slot and block. An operand that the operation uses
    // keeps its place even when it is unset.
    const std::pair<bool, const gcOperand*> operands[] = {{UsesProfile(operation), &profileOperand},
                                                          {UsesSlot(operation), &slotOperand},
                                                          {UsesProfileSlot(operation), &profileSlotOperand},
                                                          {UsesBlock(operation), &blockOperand}};
    for (const auto& [used, operand] : operands) {
        if (!used) continue;
        text += ", ";
        gcExpression::AppendOptionalText(*operand, text);
    }
    text += " )";
}

// ---- gcValSaveGame ----

void gcValSaveGame::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(queryKind);
    indexOperand.WriteInChunk(chunk);
    secondOperand.WriteInChunk(chunk);
    // The name is an object operand rather than a number, so it is written by its own Write, and
    // Read passes the class it expects.
    nameOperand.Write(chunk);
    chunk.End();
}

bool gcValSaveGame::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    queryKind = chunk.ReadUInt32();
    // The operands are read in stored order and the first failure skips the rest, as the position
    // in the chunk is then no longer known.
    const bool ok = indexOperand.ReadInChunk(chunk) && secondOperand.ReadInChunk(chunk) &&
                    nameOperand.Read(chunk, gcStringValue::GetStaticType());
    return chunk.End() && ok;
}

void gcValSaveGame::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(indexOperand.Get(), mask, this, callback, context, context2);
    VisitOperand(secondOperand.Get(), mask, this, callback, context, context2);
    VisitOperand(nameOperand.Get(), mask, this, callback, context, context2);
}

void gcValSaveGame::CopyFrom(const cBase* other) {
    const gcValSaveGame* from = Cast(other);
    if (from == nullptr || from == this) return;
    queryKind = from->queryKind;
    indexOperand.Assign(from->indexOperand);
    secondOperand.Assign(from->secondOperand);
    nameOperand.Assign(from->nameOperand);
}

float gcValSaveGame::Evaluate() {
    const gcGameSettings* settings = GetGameSettings();
    if (settings == nullptr) return 0.0f;
    // Both operands are evaluated for each query kind, even for kinds that ignore them, so their
    // effects do not depend on the kind.
    const int32_t a = FloatToInt32(indexOperand.Evaluate());
    const int32_t b = FloatToInt32(secondOperand.Evaluate());
    gcStringValue* name = gcStringValue::Cast(nameOperand.Get());
    const auto& saves = settings->saveSlots;
    const auto& profiles = settings->profileSlots;
    // The same index is tested against two lists of different length: with 10 save slots and 4
    // profile slots, index 6 is good for saves only.
    const bool saveA = a >= 0 && a < saves.GetCount();
    const bool profileA = a >= 0 && a < profiles.GetCount();
    const auto byName = [&]() -> const gcProfileSlotRecord* {
        const int32_t found = settings->FindProfileSlotByName(name);
        // A negative result means that no slot has the name; it becomes null, which the callers
        // below must test.
        return found >= 0 ? &profiles[found] : nullptr;
    };
    const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    switch (queryKind) {
    case 0: return flag(a >= 0 && a < settings->blockFlags.GetCount() && settings->blockFlags[a] != 0);
    case 1: return static_cast<float>(CountUsableSaveSlots(*settings));
    // -1 is the answer for a bad slot as well as for an unknown map, because 0 is a valid map
    // index.
    case 2: return saveA ? static_cast<float>(SavedMapIndex(saves[a])) : -1.0f;
    // In a save-slot record the ticks are word 3, not word 5 as in a profile slot: 1200 ticks give
    // 2.0 seconds.
    case 3: return saveA ? static_cast<float>(RecordWord(saves[a].bytes, 3)) * kSecondsPerTick : 0.0f;
    case 4:
        // The flag count of the settings is passed as the size of one save, the slot count as the
        // number of saves.
        return static_cast<float>(ComputeSaveSpace(ProfileDataBytes(), static_cast<uint32_t>(saves.GetCount()),
                                                   static_cast<uint32_t>(settings->GetFlagCount())));
    // Asks only whether the name is found; kind 13 also wants the first byte of that record to be
    // set.
    case 5: return flag(byName() != nullptr);
    case 6: return static_cast<float>(settings->newestProfileSlot);
    case 7: return flag(profileA && profiles[a].bytes[0] != 0);
    case 8: {
        char folder[kSaveNameLength + 1];
        NarrowSaveName(name, folder);
        // A name that cannot be a folder is not asked about.
        if (name == nullptr || !eSaveStorage::IsValidSaveName(folder)) return 0.0f;
        return static_cast<float>(eSaveStorage::GetSpaceNeeded(folder, ProfileDataBytes(), saves.GetCount(),
                                                               static_cast<uint32_t>(settings->GetFlagCount())));
    }
    case 9: return flag(saveA && saves[a].bytes[0] != 0);
    case 10: return static_cast<float>(settings->profileSlotCount);
    case 11: return static_cast<float>(profiles.GetCount());
    case 12: return static_cast<float>(settings->newestSave);
    case 13: {
        const gcProfileSlotRecord* record = byName();
        return flag(record != nullptr && record->bytes[0] != 0);
    }
    // The second operand picks the header value, and anything but 0 or 1 gives 0.0, the same as a
    // bad slot.
    case 14: return profileA ? HeaderValue(profiles[a], b) : 0.0f;
    case 15: {
        const gcProfileSlotRecord* record = byName();
        return record != nullptr ? HeaderValue(*record, b) : 0.0f;
    }
    // Gives the index itself, so a name that is not found shows as a negative number instead of 0.
    case 16: return static_cast<float>(settings->FindProfileSlotByName(name));
    // The switch is not part of the settings, yet without settings the early return above has
    // already answered 0.0.
    case 17: return flag(GetVibrationSwitch() != 0);
    case 18: return profileA ? ProgressSeconds(profiles[a]) : 0.0f;
    case 19: {
        const gcProfileSlotRecord* record = byName();
        return record != nullptr ? ProgressSeconds(*record) : 0.0f;
    }
    default: return 0.0f;
    }
}

void gcValSaveGame::ToScriptText(std::string& text) const {
    // The three lists of kinds below mirror the operands that Evaluate uses for each kind and must
    // be changed together with its cases. Kind 15, for example, prints the second operand and then
    // the name, but no index.
    const auto among = [this](std::initializer_list<uint32_t> kinds) {
        for (uint32_t kind : kinds) {
            if (kind == queryKind) return true;
        }
        return false;
    };
    text += "SaveGame( ";
    if (among({0, 2, 3, 7, 9, 14, 18})) {
        gcExpression::AppendOptionalText(indexOperand, text);
        text += ", ";
    }
    if (among({14, 15})) {
        gcExpression::AppendOptionalText(secondOperand, text);
        text += ", ";
    }
    if (among({5, 8, 13, 15, 16, 19})) {
        // The buffer starts with the text for a missing name and is overwritten only when there is
        // one.
        char display[gcStringValue::kDisplayNameSize] = "<none>";
        if (const cBase* name = nameOperand.Get()) name->GetDisplayName(display);
        text += display;
        text += ", ";
    }
    text += "\?\?\? )";
}

// ---- gcValGameSetting ----

void gcValGameSetting::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    profileOperand.WriteInChunk(chunk);
    chunk.WriteUInt32(settingKind);
    // The entry goes to the stream itself, between two fields written through the chunk. Read
    // takes it at the same place, so moving it would shift the fader.
    entry.Write(stream);
    chunk.WriteInt32(fader);
    chunk.End();
}

bool gcValGameSetting::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = profileOperand.ReadInChunk(chunk);
    settingKind = chunk.ReadUInt32();
    // After a failed operand the entry is not read at all; the chunk is still closed below and the
    // failure returned.
    ok = ok && entry.Read(stream, pool);
    fader = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcValGameSetting::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcLValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(profileOperand.Get(), mask, this, callback, context, context2);
    entry.VisitReferences(mask, this, callback, context, context2);
}

void gcValGameSetting::CopyFrom(const cBase* other) {
    const gcValGameSetting* from = Cast(other);
    if (from == nullptr || from == this) return;
    settingKind = from->settingKind;
    profileOperand.Assign(from->profileOperand);
    // The entry is a member object with its own copy routine, unlike the operand, which is
    // assigned.
    entry.CopyFrom(&from->entry);
    fader = from->fader;
}

gcProfile* gcValGameSetting::SelectProfile() {
    const gcGameSettings* settings = GetGameSettings();
    if (settings == nullptr) return nullptr;
    // In a session every machine's player is its current profile.
    if (!profileOperand.IsSet() || (NetworkSessionFlags & NetworkSessionRunning) != 0) {
        return settings->GetCurrentProfile();
    }
    const int32_t index = FloatToInt32(profileOperand.Evaluate());
    // A bad index gives null instead of falling back to the current profile; Evaluate then returns
    // 0.0 and Assign does nothing.
    return index >= 0 && index < settings->profiles.GetCount() ? settings->GetProfile(index) : nullptr;
}

float gcValGameSetting::Evaluate() {
    gcProfile* profile = SelectProfile();
    // This holds for the kinds that do not look at the profile too: without one, even the time
    // scale or a volume reads as 0.0.
    if (profile == nullptr) return 0.0f;
    const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    // Volume kinds are settled before the switch, which therefore has no cases for 1, 2, 3 and 5.
    // Kind 2 reads category 3 for this node's fader.
    if (const int32_t category = VolumeCategory(settingKind); category >= 0) {
        return GetSoundCategoryVolume(category, fader);
    }
    switch (settingKind) {
    // The settings need no null test here, because SelectProfile gives a profile only when they
    // exist.
    case 0: return GetGameSettings()->GetSetValue(*profile, entry.GetEntry());
    case 4: {
        const int32_t device = profile->GetInputDevice();
        // The device number is checked before it indexes the pad records, so a profile without a
        // gamepad in range reads as 0.0.
        return flag(device >= 0 && device < kGamepadCount && GetInputRecords().gamepads[device].rumbleEnabled != 0);
    }
    // Kind 6 is 1.0 when the stored checksum differs from one computed now, kind 7 when the stored
    // one is zero. Neither has a case in Assign, so assigning to them has no effect.
    case 6: return flag(profile->checksum != profile->ComputeChecksum());
    case 7: return flag(profile->checksum == 0);
    case 8: return GetTimeScale();
    case 9: return MovieVolume;
    case 10: {
        bool all = true;
        // One pad with rumble off makes the answer 0.0, whereas assigning to this kind sets all
        // pads alike.
        for (const eGamepadState& pad : GetInputRecords().gamepads) all = all && pad.rumbleEnabled != 0;
        return flag(all);
    }
    default: return 0.0f;
    }
}

void gcValGameSetting::Assign(float value) {
    gcProfile* profile = SelectProfile();
    if (profile == nullptr) return;
    if (const int32_t category = VolumeCategory(settingKind); category >= 0) {
        // Values below 0 are raised to 0 and values above 1 lowered to 1, so assigning 1.7 sets
        // full volume.
        SetSoundCategoryVolume(category, fader, Clamped(value), 0);
        return;
    }
    // The time scale and the movie volume are passed on without clamping, so an infinity or a NaN
    // is stopped here and the old value stays.
    if ((settingKind == 8 || settingKind == 9) && !std::isfinite(value)) {
        FlowLog("gcValGameSetting: a %s of %f is ignored", settingKind == 8 ? "time scale" : "movie volume",
                double{value});
        return;
    }
    switch (settingKind) {
    case 0: GetGameSettings()->SetSetValue(*profile, entry.GetEntry(), value); break;
    case 4: {
        const int32_t device = profile->GetInputDevice();
        // Any value other than zero switches rumble on, so 0.5 counts as on.
        if (device >= 0 && device < kGamepadCount) eInput::SetRumbleEnabled(device, value != 0.0f);
        break;
    }
    case 8: SetTimeScale(value); break;
    case 9: MovieVolume = value; break;
    case 10:
        for (int32_t device = 0; device < kGamepadCount; ++device) eInput::SetRumbleEnabled(device, value != 0.0f);
        break;
    default: break;
    }
}

void gcValGameSetting::ToScriptText(std::string& text) const {
    text += "GameSetting( ";
    gcExpression::AppendOptionalText(profileOperand, text);
    text += ", \?\?\?";
    // Only the volume kinds use the fader, so only they get the bracketed part; likewise only kind
    // 0 names an entry.
    if (VolumeCategory(settingKind) >= 0) text += "[\?\?\?]";
    if (settingKind == 0) {
        text += ", ";
        entry.AppendTextWithIndex(text, false);
    }
    text += " )";
}

// ---- gcValMemCardStatus ----

void gcValMemCardStatus::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(queryKind);
    // The status code matters to query kind 0 alone but is stored for all kinds, which keeps the
    // layout the same.
    chunk.WriteUInt32(statusCode);
    chunk.End();
}

bool gcValMemCardStatus::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    queryKind = chunk.ReadUInt32();
    statusCode = chunk.ReadUInt32();
    return chunk.End();
}

void gcValMemCardStatus::CopyFrom(const cBase* other) {
    const gcValMemCardStatus* from = Cast(other);
    if (from == nullptr || from == this) return;
    queryKind = from->queryKind;
    statusCode = from->statusCode;
}

float gcValMemCardStatus::Evaluate() {
    switch (queryKind) {
    case 0: return static_cast<uint32_t>(eSaveStorage::status) == statusCode ? 1.0f : 0.0f;
    // Some kinds act instead of answering: kind 1 runs the check and gives 1.0 whatever it finds,
    // and kinds 2 and 5 clear the status and give 0.0. Evaluating such a node more often than
    // needed is therefore not neutral.
    case 1: eSaveStorage::CheckAvailable(); return 1.0f;
    case 2:
    case 5: eSaveStorage::ClearStatus(); return 0.0f;
    // Sizes become floats, so amounts above 16777216 can be rounded.
    case 3: return static_cast<float>(eSaveStorage::GetFreeSpace());
    case 4: return static_cast<float>(eSaveStorage::GetBlockSize());
    default: return 0.0f;
    }
}

void gcValMemCardStatus::ToScriptText(std::string& text) const {
    text += queryKind == 0 ? "MemCard.Status == [\?\?\?]" : "\?\?\?";
}

// ---- gcValDriveStatus ----

void gcValDriveStatus::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(driveStatus);
    chunk.End();
}

bool gcValDriveStatus::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    // The number is stored as read; the range is tested only when the node is evaluated.
    driveStatus = chunk.ReadUInt32();
    return chunk.End();
}

void gcValDriveStatus::CopyFrom(const cBase* other) {
    const gcValDriveStatus* from = Cast(other);
    if (from == nullptr || from == this) return;
    driveStatus = from->driveStatus;
}

float gcValDriveStatus::Evaluate() {
    // A stored number above 5 gives 0.0 without asking for the disk status, even if the status had
    // that same number.
    return driveStatus <= 5 && GetDiskStatus() == driveStatus ? 1.0f : 0.0f;
}

void gcValDriveStatus::ToScriptText(std::string& text) const {
    text += "DriveStatus( ) == [\?\?\?]";
}
