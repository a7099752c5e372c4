// The entity's replicated state: nine blocks walked in one order, each with
// its sync record and minimum interval (gcSyncContext.h says what a block
// does in each mode). A reading block takes every field into locals first
// and applies them only when the stream held them all; a block cut short
// applies nothing and ends the walk. Indices and objects a peer names are
// checked against what this machine has.
#include "cCore/cBitStream.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eSkin.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcSubGeomController.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"

#include <cstdlib>
#include <vector>

namespace {

// The entity's records.
constexpr int32_t kMainRecord = 0, kTransformRecord = 1, kTimeSinceRecord = 2, kVariablesRecord = 3;
// These numbers index syncRecords and do not give the walk order: SyncState starts with the
// variables (3) and ends with the transform (1).
constexpr int32_t kRelationsRecord = 4, kMovementRecord = 5, kGeomsRecord = 6, kSoundsRecord = 7;
// Minimum intervals of the variables and relations blocks, picked by whether the entity is active;
// the other blocks in SyncState pass 1.
constexpr int32_t kActiveInterval = 25, kInactiveInterval = 50;
constexpr int32_t kSoundLeftToFinish = 300;  // ticks: a shorter rest of a sound is left to play out
constexpr int32_t kSoundDrift = 120;         // ticks a playing copy may be off the owner's position
// Width of moveFlags in the movement block. The reader replaces exactly this many low bits, so
// writer, reader and mask must keep using the one constant.
constexpr uint32_t kMoveFlagBits = 10;

// Scripts stay off while state is applied, on again on every way out.
struct ScriptsOff {
    // A count rather than a switch, so guards can nest: an inner one ending leaves scripts off
    // until the outer one ends too.
    ScriptsOff() { --ScriptEnableCount; }
    ~ScriptsOff() { ++ScriptEnableCount; }
    // A copy would run the destructor's increment without a decrement of its own and leave the
    // count one too high.
    ScriptsOff(const ScriptsOff&) = delete;
    ScriptsOff& operator=(const ScriptsOff&) = delete;
};

template <class T>
T* Resolve(const cObjectHandle& handle) {
    return T::Cast(handle.Get());
}

// A network id read into a handle that names an object of class T, else 0.
template <class T>
void ReadTyped(cBitStream& stream, cObjectHandle& out) {
    // The read goes into a local so that a handle to an object of another class never reaches out.
    // The result of ReadBits is dropped because the callers test the stream's overflow once, after
    // their last field.
    cObjectHandle handle;
    static_cast<void>(handle.ReadBits(stream));
    out = Resolve<T>(handle) != nullptr ? handle : cObjectHandle{};
}

// The enumeration a template slot names when its entry count is the array's.
const gcEnumeration* MatchingEnumeration(const cObjectHandle& handle, int32_t arraySize) {
    const gcEnumeration* enumeration = Resolve<gcEnumeration>(handle);
    // The enumeration's entries index the array, so the two sizes must agree: one with 5 entries
    // is no match for an array of 4. A mismatch skips the whole array, with no bits written or
    // read for it, so both ends must come to the same answer.
    return enumeration != nullptr && enumeration->GetEntryCount() == arraySize ? enumeration : nullptr;
}

// Tests the root enumeration once, so an array without replicated entries is skipped before its
// entries are looked at. force overrides this test and the one per entry; writer and reader need
// the same force, or they disagree on which values the block holds.
bool EnumerationReplicated(const gcEnumeration& enumeration, bool force) {
    return force || (enumeration.GetRoot()->enumerationFlags & gcEnumeration::kSomeReplicated) != 0;
}

bool EntryReplicated(const gcEnumeration& enumeration, int32_t entry, bool force) {
    return force || enumeration.IsEntryReplicated(entry);
}

bool ControllerExists(const gcEntity& entity, int32_t index) {
    return entity.GetControllerAt(index) != nullptr;
}

// A controller index read from a peer: itself when this entity has that
// controller or when it is -1 (none), else -1 with one line.
int8_t CheckedController(const gcEntity& entity, int32_t index, const char* block) {
    if (index == -1 || ControllerExists(entity, index)) return static_cast<int8_t>(index);
    EntityLog("entity \"%s\": %s names controller %i, which it does not have", entity.name.text, block, index);
    return -1;
}

// The context's stream is cut short: what the block read is not applied.
bool Overflowed(const cBitStream& stream, const gcEntity& entity, const char* block) {
    // The block readers do not check their reads one by one. This single test after the last field
    // covers them, so it has to come before the first change to the entity.
    if (stream.overflow == 0) return false;
    EntityLog("entity \"%s\": the %s block is cut short; nothing of it is applied", entity.name.text, block);
    return true;
}

// Variables -------------------------------------------------------------

template <class Visit>
void ForEachReplicatedVariable(gcEntity& entity, const gcEntityTemplate& source, bool force, Visit visit) {
    // Decides for both directions which variables a block holds and in what order. Nothing in the
    // stream names a variable, so writer and reader stay in step just as long as this walk visits
    // the same ones on both sides. Arrays that do not match the template's in number are not
    // visited at all.
    if (entity.variables.GetCount() != static_cast<int32_t>(source.variables.GetCount())) return;
    for (int32_t i = 0; i < entity.variables.GetCount(); ++i) {
        const gcEntityValueRecord* record = gcEntityValueRecord::Cast(source.variables.GetElement(uint32_t(i)));
        const gcEnumeration* enumeration =
            record != nullptr ? MatchingEnumeration(record->enumeration, entity.variables[i].GetCount()) : nullptr;
        if (enumeration == nullptr || !EnumerationReplicated(*enumeration, force)) continue;
        for (int32_t j = 0; j < entity.variables[i].GetCount(); ++j) {
            if (!EntryReplicated(*enumeration, j, force)) continue;
            // The template's default, or 0 when the record lists fewer values than the enumeration
            // has entries: with 3 values, entry 3 falls back to 0.
            const float fallback = j < record->values.GetCount() ? record->values[j] : 0.0f;
            visit(entity.variables[i][j], fallback);
        }
    }
}

// Writes one bit per visited variable, and the number itself just for those that differ from the
// template's default. Ten variables with two changed cost ten bits and two numbers.
void WriteVariables(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream, bool force) {
    ForEachReplicatedVariable(entity, source, force, [&stream](float value, float fallback) {
        const bool differs = value != fallback;
        // A clear bit tells the reader to take its own template's default, so omitting the number
        // is right only while both sides use the same defaults.
        stream.WriteBit(differs);
        if (differs) stream.WriteFixedSaturated(value, 17, 11, true);
    });
}

// Reads in two passes over the same walk: the first collects numbers and leaves the entity alone,
// the second stores them once the stream is known to have held the whole block.
bool ReadVariables(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream, bool force) {
    std::vector<float> values;
    ForEachReplicatedVariable(entity, source, force, [&stream, &values](float, float fallback) {
        uint8_t differs = 0;
        // Preset to the default, which therefore stands when the bit is clear.
        float value = fallback;
        if (stream.ReadBit(&differs) && differs != 0) stream.ReadFixed(&value, 17, 11, true);
        values.push_back(value);
    });
    if (Overflowed(stream, entity, "variables")) return false;
    size_t next = 0;
    // The second walk must visit the same variables as the first, since next is the sole link
    // between them: the third variable visited takes values[2]. Nothing between the two passes may
    // change the arrays, the template or force.
    ForEachReplicatedVariable(entity, source, force, [&values, &next](float& value, float) { value = values[next++]; });
    return true;
}

// Relations -------------------------------------------------------------

template <class Visit>
void ForEachReplicatedRelation(gcEntity& entity, const gcEntityTemplate& source, bool force, Visit visit) {
    // The counterpart of ForEachReplicatedVariable for relations: the enumerations come straight
    // from the template's list, one per relation array, and the same rule holds that both ends
    // must visit the same handles in the same order.
    if (entity.relations.GetCount() != source.relationEnumerations.GetCount()) return;
    for (int32_t i = 0; i < entity.relations.GetCount(); ++i) {
        const gcEnumeration* enumeration =
            MatchingEnumeration(source.relationEnumerations[i], entity.relations[i].GetCount());
        if (enumeration == nullptr || !EnumerationReplicated(*enumeration, force)) continue;
        for (int32_t j = 0; j < entity.relations[i].GetCount(); ++j) {
            if (EntryReplicated(*enumeration, j, force)) visit(entity.relations[i][j]);
        }
    }
}

void WriteRelations(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream, bool force) {
    // Handles go out without a bit for defaults, so a relation costs its handle even when it is
    // empty.
    ForEachReplicatedRelation(entity, source, force, [&stream](cObjectHandle& handle) { handle.WriteBits(stream); });
}

bool ReadRelations(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream, bool force) {
    std::vector<cObjectHandle> handles;
    ForEachReplicatedRelation(entity, source, force, [&stream, &handles](cObjectHandle&) {
        // The slot is added before the read, so handles keeps one element per visited relation
        // even when a read fails, and the second pass stays aligned.
        handles.emplace_back();
        static_cast<void>(handles.back().ReadBits(stream));
    });
    if (Overflowed(stream, entity, "relations")) return false;
    size_t next = 0;
    // Replaces the handles alone; SyncState calls RebuildRelatedObjects after a successful read to
    // bring what is derived from them up to date.
    ForEachReplicatedRelation(entity, source, force, [&handles, &next](cObjectHandle& handle) { handle = handles[next++]; });
    return true;
}

// Time-since counters -----------------------------------------------------

template <class Visit>
void ForEachCounter(gcEntity& entity, const gcEntityTemplate& source, Visit visit) {
    // Unlike variables and relations, the counters are not filtered by the enumerations'
    // replication flags: an array whose size matches is visited whole. SyncState walks this block
    // just for a forced or reset context.
    if (entity.timeSince.GetCount() != source.timeSinceEnumerations.GetCount()) return;
    for (int32_t i = 0; i < entity.timeSince.GetCount(); ++i) {
        if (MatchingEnumeration(source.timeSinceEnumerations[i], entity.timeSince[i].GetCount()) == nullptr) continue;
        for (int32_t j = 0; j < entity.timeSince[i].GetCount(); ++j) visit(entity.timeSince[i][j]);
    }
}

void WriteCounters(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream) {
    ForEachCounter(entity, source, [&stream](uint32_t& counter) { WriteCompactUInt32(stream, counter); });
}

bool ReadCounters(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream) {
    std::vector<uint32_t> counters;
    ForEachCounter(entity, source, [&stream, &counters](uint32_t&) {
        // Zero is what gets collected if the read fails, but the overflow test below then drops
        // the whole list.
        uint32_t counter = 0;
        ReadCompactUInt32(stream, &counter);
        counters.push_back(counter);
    });
    if (Overflowed(stream, entity, "time-since")) return false;
    size_t next = 0;
    // Same pairing as for variables: the n-th counter visited takes the n-th number read.
    ForEachCounter(entity, source, [&counters, &next](uint32_t& counter) { counter = counters[next++]; });
    return true;
}

// Geometry states -----------------------------------------------------------

void WriteGeoms(gcEntity& entity, cBitStream& stream) {
    for (uint32_t i = 0; i < entity.geoms.GetCount(); ++i) {
        // An empty slot writes no bit at all, rather than a clear one. The reader skips its own
        // empty slots in the same way, so both ends need their geometries in the same slots.
        if (const eGeom* geom = static_cast<eGeom*>(entity.geoms.GetElement(i))) stream.WriteBit(geom->IsActive());
    }
}

bool ReadGeoms(gcEntity& entity, cBitStream& stream) {
    std::vector<uint8_t> states;
    for (uint32_t i = 0; i < entity.geoms.GetCount(); ++i) {
        // Must stay the same test as in the second loop. With slots A, empty, C the list holds two
        // states, and C takes states[1].
        if (entity.geoms.GetElement(i) == nullptr) continue;
        uint8_t bit = 0;
        stream.ReadBit(&bit);
        states.push_back(bit);
    }
    if (Overflowed(stream, entity, "geometry")) return false;
    size_t next = 0;
    for (uint32_t i = 0; i < entity.geoms.GetCount(); ++i) {
        eGeom* geom = static_cast<eGeom*>(entity.geoms.GetElement(i));
        if (geom == nullptr) continue;
        const bool active = states[next++] != 0;
        if (!active) {
            // Switched off together, so a geometry that is no longer active does not go on
            // colliding.
            geom->SetFlags(0, geomflags::Active | geomflags::Collidable);
            if (eDynamicGeom* dynamic = eDynamicGeom::Cast(geom)) dynamic->Detach();
        } else if (!geom->IsActive()) {
            // Reached just for a geometry that is off here but on at the sender; one already
            // active is left running instead of being started again.
            entity.StartGeom(i);
        }
    }
    return true;
}

// Sounds -----------------------------------------------------------------

const gcEntitySoundConfig* SoundConfigAt(const gcEntityTemplate& source, uint32_t index) {
    // Null both for a sound beyond the template's configurations and for an element of another
    // class. Either way WriteSounds and ReadSounds pass over the sound without a bit.
    return index < source.soundConfigs.GetCount() ? gcEntitySoundConfig::Cast(source.soundConfigs.GetElement(index))
                                                   : nullptr;
}

// Writes a playing bit per replicated sound, and the details just for those that play or when
// forced. A stopped sound in an ordinary block therefore costs a single bit.
void WriteSounds(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream, bool force) {
    for (uint32_t i = 0; i < entity.sounds.GetCount(); ++i) {
        const eSound* sound = eSound::Cast(entity.sounds.GetElement(i));
        const gcEntitySoundConfig* config = SoundConfigAt(source, i);
        if (sound == nullptr || config == nullptr || !entity.IsSoundReplicated(int32_t(i))) continue;
        const bool playing = (sound->flags & eSound::kActive) != 0;
        stream.WriteBit(playing);
        if (!playing && !force) continue;
        // A sound that still uses its configuration's data is described by one bit; the handle
        // follows only when something else was put in its place.
        const bool configData = sound->soundData == config->soundData;
        stream.WriteBit(configData);
        if (!configData) sound->soundData.WriteBits(stream);
        gcUncheckedField unchecked(stream);
        WriteCompactUInt32(stream, uint32_t(sound->playPosition));
        stream.WriteFixedSaturated(sound->volumeScale, 2, 10, true);
        stream.WriteFixedSaturated(sound->rate, 4, 10, true);
    }
}

// What the stream said of one sound, kept until the whole block is known to be there. playing
// implies full; full without playing comes from a forced block and means a stopped sound whose
// details are to be restored.
struct SoundState {
    bool playing = false;
    bool full = false;  // data, position, volume and pitch were sent
    cObjectHandle data;
    int32_t position = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
};

// The ticks the sound has left to play at its rate.
int32_t TicksLeft(const eSound& sound) {
    const eSoundData* data = Resolve<eSoundData>(sound.soundData);
    // For example, a duration of 900 ticks at position 700 leaves 200. Without data the answer is
    // 0, which ApplySound treats as nothing left to cut off.
    return data != nullptr ? data->GetDurationTicks(sound.rate) - sound.playPosition : 0;
}

// Brings one local sound in line with the sender in three cases: a bare stop, a stop with details,
// and playing. It avoids audible breaks where the copy is close enough already.
void ApplySound(gcEntity& entity, uint32_t index, eSound& sound, const SoundState& state) {
    const bool on = (sound.flags & eSound::kActive) != 0;
    if (!state.full) {
        const eSoundData* data = Resolve<eSoundData>(sound.soundData);
        // A bare stop does not cut a sound that is about to end by itself: with 200 ticks left it
        // plays out, with 301 it is stopped. A looping sound has no end to wait for and is stopped
        // at once.
        if (on && ((data != nullptr && data->looping) || TicksLeft(sound) > kSoundLeftToFinish)) {
            sound.SetFlags(0, eSound::kActive);
        }
        return;
    }
    if (!state.playing) {
        sound.SetFlags(0, eSound::kActive);
        // The sound stays stopped but takes over the sender's data, volume, pitch and position, so
        // a forced block restores more than the mere fact that it is silent.
        sound.Prepare(state.data, state.volume, state.pitch, state.position, -1);
        return;
    }
    // A copy playing the same data within 120 ticks is left alone, since starting it again would
    // be heard. At position 1000 the sender may be anywhere from 880 to 1120. Volume and pitch
    // from the stream are not applied in this case either.
    if (on && sound.soundData == state.data && std::abs(sound.playPosition - state.position) <= kSoundDrift) return;
    // A start near the beginning is played from the beginning so that its opening is not lost:
    // position 100 starts at 0, position 500 starts at 500.
    entity.PlaySound(int32_t(index), state.data, state.volume, state.pitch,
                     state.position >= kSoundDrift ? state.position : 0, false, -1);
}

bool ReadSounds(gcEntity& entity, const gcEntityTemplate& source, cBitStream& stream, bool force) {
    std::vector<SoundState> states;
    for (uint32_t i = 0; i < entity.sounds.GetCount(); ++i) {
        const gcEntitySoundConfig* config = SoundConfigAt(source, i);
        // The same three conditions as in WriteSounds and in the second loop below. Changing one
        // of the three places alone would shift the bits or pair states with the wrong sounds.
        if (eSound::Cast(entity.sounds.GetElement(i)) == nullptr || config == nullptr ||
            !entity.IsSoundReplicated(int32_t(i))) {
            continue;
        }
        SoundState state;
        uint8_t bit = 0;
        stream.ReadBit(&bit);
        state.playing = bit != 0;
        // Mirrors the writer, which leaves the details out when a sound is neither playing nor
        // forced.
        state.full = state.playing || force;
        if (state.full) {
            stream.ReadBit(&bit);
            if (bit != 0) {
                // The handle is taken from this machine's own template, as the stream carries just
                // the bit.
                state.data = config->soundData;
            } else {
                // An id that names no sound data here becomes an empty handle.
                ReadTyped<eSoundData>(stream, state.data);
            }
            uint32_t position = 0;
            ReadCompactUInt32(stream, &position);
            state.position = int32_t(position);
            stream.ReadFixed(&state.volume, 2, 10, true);
            stream.ReadFixed(&state.pitch, 4, 10, true);
        }
        states.push_back(state);
    }
    if (Overflowed(stream, entity, "sounds")) return false;
    size_t next = 0;
    for (uint32_t i = 0; i < entity.sounds.GetCount(); ++i) {
        eSound* sound = eSound::Cast(entity.sounds.GetElement(i));
        if (sound == nullptr || SoundConfigAt(source, i) == nullptr || !entity.IsSoundReplicated(int32_t(i))) continue;
        ApplySound(entity, i, *sound, states[next++]);
    }
    return true;
}

// Movement state -------------------------------------------------------------

void WriteMovementState(const gcMovementState& state, cBitStream& stream) {
    // The field order here is the format; ReadMovementState reads the same fields with the same
    // widths, and a change to one needs the same change in the other.
    stream.WriteInt(int32_t(state.moveFlags), kMoveFlagBits, true);
    state.pathFollower.WriteBits(stream);
    state.navLocation.WriteBits(stream);
    state.navDestination.WriteBits(stream);
    stream.WriteFixedSaturated(state.pathSpeedFactor, 8, 10, false);
    stream.WriteFixedSaturated(state.timeScale, 3, 10, false);
}

bool ReadMovementState(gcEntity& entity, gcMovementState& state, cBitStream& stream) {
    uint32_t flags = 0;
    // The reads work on copies, so a block cut short halfway through a location leaves the
    // entity's movement state as it was.
    ePathLocation follower = state.pathFollower;
    eNavLocation location = state.navLocation, destination = state.navDestination;
    float speed = 0.0f, timeScale = 0.0f;
    stream.ReadUInt(&flags, kMoveFlagBits, true);
    follower.ReadBits(stream);
    location.ReadBits(stream);
    destination.ReadBits(stream);
    stream.ReadFixed(&speed, 8, 10, false);
    stream.ReadFixed(&timeScale, 3, 10, false);
    if (Overflowed(stream, entity, "movement")) return false;
    // Replaces the ten low bits and keeps the higher ones, which are not sent: 0x1405 with
    // received flags 0x012 becomes 0x1412.
    state.moveFlags = (state.moveFlags & ~((1u << kMoveFlagBits) - 1)) | flags;
    state.pathFollower = follower;
    state.navLocation = location;
    state.navDestination = destination;
    state.pathSpeedFactor = speed;
    state.timeScale = timeScale;
    return true;
}

}  // namespace

// Main state ----------------------------------------------------------------

namespace {

// Shared by WriteMainState and ReadMainState, and kControllerBits by the transform block as well,
// so both ends change together. Another width is another stream format.
constexpr int32_t kOwnerBits = 4, kControllerBits = 4, kBoneBits = 8, kVariantBits = 6, kPartSetBits = 4;
constexpr int32_t kFadeBits = 16, kPlacementBits = 8;

// The main state as read, before anything is applied. The defaults stand for what the stream left
// out: an owner of -1 keeps the present one, and a missing age is marked by hasAge.
struct MainState {
    bool active = false, wanted = false, destroyed = false, spawnPending = false;
    cObjectHandle source;
    int32_t owner = -1;
    int32_t age = -1;
    bool hasAge = false;
    int32_t controller = -1, pending = -1;
    bool hasParent = false;
    cObjectHandle parent;
    int32_t bone = -1;
    bool hasSkin = false;
    cObjectHandle skin;
    int32_t variant = 0, partSet = 0;
    bool scaled = false;
    uint8_t placement = 0;
    float scale = 1.0f;
    int32_t fadeLength = 0;
};

}  // namespace

// Writes flags, source, owner and age, controllers, parent, skin, scale and fade in the order
// ReadMainState expects. Optional parts follow a bit, or depend on force, network or the destroyed
// flag, which the reader must know as well.
void gcEntity::WriteMainState(cBitStream& stream, bool force, bool network) {
    stream.WriteBit(IsActive());
    stream.WriteBit((entityFlags & entityflags::Wanted) != 0);
    stream.WriteBit(IsDestroyed());
    stream.WriteBit((entityFlags & entityflags::SpawnEventPending) != 0);
    sourceEntity.WriteBits(stream);
    if (force) {
        // The owner goes out just in a forced network walk, while the age goes with any forced
        // one. The reader repeats both conditions, as no bit in the stream marks them.
        if (network) stream.WriteInt(networkOwner, kOwnerBits, true);
        WriteCompactUInt32(stream, uint32_t(age));
    }
    stream.WriteInt(currentController, kControllerBits, true);
    const bool switchPending = (entityFlags & entityflags::SwitchPending) != 0;
    // Shifted by one so that 0 can mean no pending switch: controller 2 is sent as 3 and read back
    // as 2, while 0 reads back as -1.
    stream.WriteInt(switchPending ? pendingController + 1 : 0, kControllerBits, true);
    stream.WriteBit(parent != nullptr);
    if (parent != nullptr) {
        cObjectHandle::FromObject(parent).WriteBits(stream);
        stream.WriteInt(bone, kBoneBits, true);
    }
    // Tests that the handle leads to a skin now, not merely that it is set; without one, the
    // variant and part set would have nothing to index.
    const bool hasSkin = Resolve<eSkin>(model.skin) != nullptr;
    stream.WriteBit(hasSkin);
    if (hasSkin) {
        model.skin.WriteBits(stream);
        stream.WriteInt(model.GetSkinVariantIndex(), kVariantBits, true);
        stream.WriteInt(model.GetPartSetIndex(), kPartSetBits, true);
    }
    const bool scaled = model.flags >= 32;
    stream.WriteBit(scaled);
    if (scaled) {
        stream.WriteInt(model.flags & geomflags::ScaleAxes, kPlacementBits, true);
        stream.WriteFixedSaturated(model.scale, 11, 10, true);
    }
    if (IsDestroyed()) {
        gcUncheckedField unchecked(stream);
        // Limited to what 16 bits hold: -5 goes out as 0 and 70000 as 65535.
        stream.WriteInt(fadeLength < 0 ? 0 : fadeLength > 0xFFFF ? 0xFFFF : fadeLength, kFadeBits, true);
    }
}

bool gcEntity::ReadMainState(cBitStream& stream, bool force, bool network) {
    MainState in;
    // Filled in the writer's order: active, wanted, destroyed, spawn event pending.
    uint8_t bits[4] = {};
    for (uint8_t& bit : bits) stream.ReadBit(&bit);
    in.active = bits[0] != 0;
    in.wanted = bits[1] != 0;
    in.destroyed = bits[2] != 0;
    in.spawnPending = bits[3] != 0;
    ReadTyped<gcEntity>(stream, in.source);
    if (force) {
        if (network) stream.ReadInt(&in.owner, kOwnerBits, true);
        uint32_t readAge = 0;
        ReadCompactUInt32(stream, &readAge);
        in.age = int32_t(readAge);
        in.hasAge = true;
    }
    stream.ReadInt(&in.controller, kControllerBits, true);
    int32_t pendingPlusOne = 0;
    stream.ReadInt(&pendingPlusOne, kControllerBits, true);
    // Undoes the writer's shift, so 0 in the stream becomes -1 and schedules nothing.
    in.pending = pendingPlusOne - 1;
    uint8_t bit = 0;
    stream.ReadBit(&bit);
    in.hasParent = bit != 0;
    if (in.hasParent) {
        // A parent that is no entity on this machine comes out as an empty handle, and the entity
        // is then treated as having none. The bone is read regardless, to keep the stream in step.
        ReadTyped<gcEntity>(stream, in.parent);
        stream.ReadInt(&in.bone, kBoneBits, true);
    }
    stream.ReadBit(&bit);
    in.hasSkin = bit != 0;
    if (in.hasSkin) {
        ReadTyped<eSkin>(stream, in.skin);
        stream.ReadInt(&in.variant, kVariantBits, true);
        stream.ReadInt(&in.partSet, kPartSetBits, true);
    }
    stream.ReadBit(&bit);
    in.scaled = bit != 0;
    if (in.scaled) {
        uint32_t placement = 0;
        stream.ReadUInt(&placement, kPlacementBits, true);
        in.placement = uint8_t(placement & geomflags::ScaleAxes);
        stream.ReadFixed(&in.scale, 11, 10, true);
    }
    if (in.destroyed) {
        // Ticks: never negative, whatever the peer sent.
        uint32_t fadeTicks = 0;
        stream.ReadUInt(&fadeTicks, kFadeBits, true);
        in.fadeLength = int32_t(fadeTicks);
    }
    if (Overflowed(stream, *this, "main state")) return false;

    // 1, 2: flags, owner and age; into the world.
    sourceEntity = in.source;
    // Still -1 when the block carried no owner, so the present one stays.
    if (in.owner >= 0) networkOwner = int8_t(in.owner);
    // Uses a flag instead of a reserved number because the age is carried as unsigned: an age of
    // -1 is sent as 0xFFFFFFFF and comes back as a valid -1.
    if (in.hasAge) age = in.age;
    entityFlags = in.spawnPending ? entityFlags | entityflags::SpawnEventPending
                                  : entityFlags & ~entityflags::SpawnEventPending;
    gcMap* map = GetCurrentMap();
    // Comes before the controllers, parent and skin, which are then set on top of what the
    // template's state gives. Without a current map, scene and sounds are passed as null.
    ApplyTemplateState(map != nullptr ? map->scene : nullptr, map != nullptr ? &map->sounds : nullptr);
    // 3: the controller, switched to; the pending one scheduled.
    const int8_t controller = CheckedController(*this, in.controller, "the main state");
    if (controller >= 0) {
        // Requested and carried out at once, unlike the pending switch below. An index of -1
        // leaves the controller as it is.
        SetWantedController(controller, false);
        ApplyControllerSwitch();
    }
    if (in.pending >= 0) {
        const int8_t pending = CheckedController(*this, in.pending, "the main state's pending switch");
        // Follows ApplyControllerSwitch on purpose: requested any earlier, the pending switch
        // would be carried out now instead of when it is due.
        if (pending >= 0) SetWantedController(pending, false);
    }
    // 4: the parent and the bone.
    gcEntity* newParent = in.hasParent ? Resolve<gcEntity>(in.parent) : nullptr;
    // Stays -1 when the stream names a bone the parent lacks; the entity is still hung below the
    // parent, just not on a particular bone.
    int16_t newBone = -1;
    if (newParent != nullptr) {
        // Checked against the parent's skeleton on this machine: with 20 bones, -1 to 19 are
        // accepted.
        if (in.bone >= -1 && in.bone < newParent->model.bones.GetCount()) {
            newBone = int16_t(in.bone);
        } else {
            EntityLog("entity \"%s\": the main state names bone %i of \"%s\", which has %i", name.text, in.bone,
                      newParent->name.text, newParent->model.bones.GetCount());
        }
    }
    if (newParent != nullptr && IsSelfOrAncestorOf(newParent)) {
        // Accepting it would close a loop of parents. Parent and bone stay as they were, and the
        // rest of the main state is still applied.
        EntityLog("entity \"%s\": the main state hangs it below \"%s\", which hangs below it; refused", name.text,
                  newParent->name.text);
    } else if (newParent != parent || newBone != bone) {
        // The old ties are cut before new ones are made, as an entity has one parent at a time.
        // The whole branch is skipped when neither parent nor bone changed, so repeated blocks do
        // not detach and attach again.
        LeaveParentRing();
        if (model.parent != nullptr) model.Detach();
        if (newParent != nullptr) {
            JoinParentRing(newParent);
            bone = newBone;
            if (in.active) {
                // Cleared first, so the model sits exactly on its parent or bone and keeps no
                // offset from an earlier place.
                model.localMatrix.SetIdentity();
                newParent->model.AttachGeom(&model, bone);
            }
        } else {
            bone = -1;
        }
        // Active only while the new parent is, as an attachment here makes it.
        UpdateActiveState();
        InheritFade();
    }
    // 5: skin, placement flags and scale.
    if (const eSkin* skinRead = in.hasSkin ? Resolve<eSkin>(in.skin) : nullptr) {
        // Reached just when the skin exists on this machine; otherwise the model keeps the one it
        // has. The two numbers index this skin's own lists, which is why they are compared with
        // its counts and not with the old skin's.
        if (in.variant < skinRead->variants.GetCount() && in.partSet < skinRead->partSets.GetCount()) {
            model.SetSkin(in.skin, in.variant, in.partSet, 0);
        } else {
            EntityLog("entity \"%s\": the main state names variant %i and part set %i of a skin with %i and %i",
                      name.text, in.variant, in.partSet, skinRead->variants.GetCount(), skinRead->partSets.GetCount());
        }
    }
    // Unscaled means no placement flags: the scale already there is passed back unchanged, with 0
    // for the flags.
    model.SetScale(in.scaled ? in.scale : model.scale, in.scaled ? in.placement : 0);
    // 6, 7: alive and active, or destroyed with the fade.
    if (!in.destroyed) {
        // Brings back an entity that was destroyed or fading here but lives at the sender. Flags
        // and fade are cleared before SetActive, so it does not act on an entity still marked
        // destroyed.
        entityFlags &= ~(entityflags::Destroyed | entityflags::Fading);
        fade = 0;
        fadeLength = 0;
        SetActive(in.wanted || in.active);
    } else if (!IsDestroyed()) {
        // Done just on the change to destroyed. A later block that repeats the flag does not start
        // the fade over.
        Destroy(in.fadeLength);
    }
    return true;
}

// Transform -------------------------------------------------------------------

void gcEntity::WriteTransformState(cBitStream& stream, bool force) {
    stream.WriteBit(parent == nullptr);
    // An entity with a parent sends this one bit and no position, since its place follows from the
    // parent and bone in the main state.
    if (parent != nullptr) return;
    // Tells the reader whose format follows: a controller writes its movement in its own way, and
    // without one a plain translation and rotation are sent.
    stream.WriteInt(currentController, kControllerBits, true);
    if (gcEntityController* controller = GetCurrentController()) {
        controller->WriteMovement(stream, force);
        return;
    }
    const cTransform& transform = GetTransform();
    for (int32_t i = 0; i < 3; ++i) stream.WriteFixedSaturated(transform.translation.Get(i), 14, 11, false);
    float angles[3] = {};
    // The rotation travels as three Euler angles in place of its full form; ReadTransformState
    // rebuilds it from them in the same order.
    transform.rotation.GetEuler(angles[0], angles[1], angles[2]);
    for (float angle : angles) stream.WriteFixedSaturated(angle, 9, 2, true);
}

bool gcEntity::ReadTransformState(cBitStream& stream, bool force, bool network) {
    uint8_t noParent = 0;
    stream.ReadBit(&noParent);
    // The other side has a parent, so there is nothing to place here, but a failed read of the bit
    // also leaves 0 and must still end the walk.
    if (noParent == 0) return !Overflowed(stream, *this, "transform");
    int32_t index = -1;
    stream.ReadInt(&index, kControllerBits, true);
    // Tested here as well as at the end, because the controller switch below already changes the
    // entity.
    if (Overflowed(stream, *this, "transform")) return false;
    const int8_t checked = CheckedController(*this, index, "the transform");
    // Already current: nothing to switch, and a pending switch the main state
    // scheduled stays.
    if (network && checked >= 0 && checked != currentController) {
        SetWantedController(checked, false);
        ApplyControllerSwitch();
    }
    if (gcEntityController* controller = checked >= 0 ? GetControllerAt(checked) : nullptr) {
        controller->ReadMovement(stream, force);
        // The controller reads its own fields, so this test tells the walk whether they ran past
        // the end.
        return !Overflowed(stream, *this, "transform");
    }
    float position[3] = {}, angles[3] = {};
    for (float& value : position) stream.ReadFixed(&value, 14, 11, false);
    for (float& value : angles) stream.ReadFixed(&value, 9, 2, true);
    if (Overflowed(stream, *this, "transform")) return false;
    cTransform transform;
    transform.rotation.SetFromEuler(angles[0], angles[1], angles[2]);
    transform.translation = cVector3{position[0], position[1], position[2], 0.0f};
    SetTransform(transform, true);
    return true;
}

// The walk ------------------------------------------------------------------

namespace {

// One block of the walk in the context's mode: write or read it. False
// when a read ran past the stream's end (the walk stops there).
template <class Write, class Read>
bool WalkBlock(gcSyncContext& context, gcSyncRecord& record, int32_t interval, Write write, Read read) {
    // A write cannot fail the walk. BeginWriteBlock may return null for a block that is not to be
    // written now; the walk then goes on with the next one.
    if (context.IsWriting()) {
        if (cBitStream* stream = context.BeginWriteBlock(record, interval)) {
            write(*stream);
            context.EndWriteBlock();
        }
        return true;
    }
    if (!context.IsReading() || context.reader == nullptr) return true;
    cBitStream* stream = context.BeginReadBlock(record);
    // No stream can mean that the block was not sent, in which case the walk goes on, or that the
    // reader ran out while looking for it, which ends the walk. The overflow field tells the two
    // apart.
    if (stream == nullptr) return context.reader->overflow == 0;
    const bool ok = read(*stream);
    // Called even when the read failed, so that each block begun is also ended.
    context.EndReadBlock();
    return ok;
}

// Lets WalkControllers notice the end of the data after controllers that read their own blocks and
// whose results it does not use.
bool StreamEnded(const gcSyncContext& context) {
    return context.IsReading() && context.reader != nullptr && context.reader->overflow != 0;
}

// Each controller of the array walks its own block; false when the stream ended.
template <class Controller>
bool WalkControllers(gcSyncContext& context, cObjectArray& array) {
    for (uint32_t i = 0; i < array.GetCount(); ++i) {
        // Elements of another class are passed over without touching the stream, so the arrays
        // must agree on both sides.
        if (Controller* controller = Controller::Cast(array.GetElement(i))) {
            static_cast<void>(controller->SyncState(context));
            if (StreamEnded(context)) return false;
        }
    }
    return true;
}

}  // namespace

// Walks the blocks in a fixed order that is the same for writing and reading; moving one changes
// the stream. going stops the rest after a read that ran past the end, since whatever follows
// would be read from the wrong place.
int32_t gcEntity::SyncState(gcSyncContext& context) {
    const bool reset = context.mode == gcSyncContext::kReset;
    // An entity whose model is in no scene takes no part in a network walk. A reset goes through
    // regardless, so its records do not keep old state.
    if (!reset && context.IsNetworkWalk() && model.scene == nullptr) return 0;
    gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return 0;
    // Holds until the function returns, so applying state does not set off scripts while the
    // entity is half updated.
    ScriptsOff scriptsOff;
    const bool force = context.force != 0;
    const bool network = context.IsNetworkWalk();
    // Taken before the walk, so a main state that changes the active flag has no effect on the
    // interval until the next walk.
    const int32_t interval = IsActive() ? kActiveInterval : kInactiveInterval;
    bool going = WalkBlock(
        context, syncRecords[kVariablesRecord], interval,
        [&](cBitStream& s) { WriteVariables(*this, *source, s, force); },
        [&](cBitStream& s) { return ReadVariables(*this, *source, s, force); });
    going = going && WalkBlock(
                         context, syncRecords[kRelationsRecord], interval,
                         [&](cBitStream& s) { WriteRelations(*this, *source, s, force); },
                         [&](cBitStream& s) {
                             if (!ReadRelations(*this, *source, s, force)) return false;
                             // Runs just after a complete read, since a block cut short has left
                             // the relations as they were.
                             RebuildRelatedObjects();
                             return true;
                         });
    if (force || reset) {
        going = going && WalkBlock(
                             context, syncRecords[kTimeSinceRecord], 1,
                             [&](cBitStream& s) { WriteCounters(*this, *source, s); },
                             [&](cBitStream& s) { return ReadCounters(*this, *source, s); });
    }
    going = going && WalkBlock(
                         context, syncRecords[kMainRecord], 1,
                         [&](cBitStream& s) { WriteMainState(s, force, network); },
                         [&](cBitStream& s) { return ReadMainState(s, force, network); });
    // Follows the main state, which has by then applied the template's state and made the sender's
    // controller current, before the controllers read blocks of their own.
    going = going && WalkControllers<gcEntityController>(context, controllers);
    going = going && WalkControllers<gcPartialEntityController>(context, partialControllers);
    going = going && WalkControllers<gcSubGeomController>(context, subGeomControllers);
    going = going && WalkBlock(
                         context, syncRecords[kGeomsRecord], 1, [&](cBitStream& s) { WriteGeoms(*this, s); },
                         [&](cBitStream& s) { return ReadGeoms(*this, s); });
    going = going && WalkBlock(
                         context, syncRecords[kSoundsRecord], 1,
                         [&](cBitStream& s) { WriteSounds(*this, *source, s, force); },
                         [&](cBitStream& s) { return ReadSounds(*this, *source, s, force); });
    // Without a movement state the block is left out entirely, so both ends must agree on whether
    // the entity has one.
    if ((force || reset) && movementState != nullptr) {
        going = going && WalkBlock(
                             context, syncRecords[kMovementRecord], 1,
                             [&](cBitStream& s) { WriteMovementState(*movementState, s); },
                             [&](cBitStream& s) { return ReadMovementState(*this, *movementState, s); });
    }
    // Comes last because the main state may change parent and controller: the position is then set
    // on the final arrangement, and not undone by attaching or switching afterwards.
    going = going && WalkBlock(
                         context, syncRecords[kTransformRecord], 1, [&](cBitStream& s) { WriteTransformState(s, force); },
                         [&](cBitStream& s) { return ReadTransformState(s, force, network); });
    // The result is 0 however the walk went; a caller learns of a cut short stream from the
    // reader's overflow field.
    static_cast<void>(going);
    return 0;
}
