/*
 * Holds the profiles, save slots, game-state blocks and the sets and tables that go with them, and
 * reads, writes, copies and resets them together. For profiles, save slots and blocks only the
 * counts are stored: Read checks them, sizes the arrays and calls Initialise, which zeroes the
 * blocks and makes the profiles. Set values live in each profile, at the position their set has in
 * group A or B, and FindProfilePlace turns an entry reference into that place. The functions near
 * the end carry table contents through a bit stream, with a presence bit before each table and
 * column.
 */
#include "game/data/gcGameSettings.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcConfig.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcStringTable.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"

#include <cstring>

// Set by Initialise to the length of the profile array, which includes slots whose profile could
// not be made.
int32_t ProfileCount = 0;

namespace {

// The config fields whose values add up to the size of one game-state block.
constexpr uint32_t kBlockSizeFields[] = {26, 27};
constexpr uint32_t kDefaultBlockBytes = 16384 + 98304;

// The size of one block in bytes, 114688 without a config. The sum is kept in 64 bits so that it
// cannot wrap before the comparison; a sum at or above the array limit gives 0, and the blocks are
// then empty.
uint32_t StateBlockBytes() {
    const gcConfig* config = GetGameConfig();
    if (config == nullptr) return kDefaultBlockBytes;
    uint64_t bytes = 0;
    for (uint32_t field : kBlockSizeFields) bytes += config->GetField(field);
    return bytes < kArrayCountLimit ? static_cast<uint32_t>(bytes) : 0;
}

// A stored count in 0..limit, else one line and false.
bool CountFits(int32_t count, int32_t limit, const char* what) {
    if (count >= 0 && count <= limit) return true;
    DataLog("gcGameSettings: %s count %d outside 0 to %d", what, count, limit);
    return false;
}

// The sets of a group: elements of classes not built are skipped, so only
// the stream's state tells whether the array was read.
bool ReadSets(cChunkReader& reader, cObjectArray& floats, cObjectArray& strings) {
    static_cast<void>(floats.Read(reader));
    static_cast<void>(strings.Read(reader));
    return reader.IsOk();
}

// The index of the group's first set of the class over the enumeration, or -1.
template <class Set>
int32_t FirstSetOver(const cObjectArray& sets, const gcEnumeration* enumeration) {
    // The position counts null slots and elements of other classes too, because it also indexes
    // the outer array of the profile's values.
    for (uint32_t i = 0; i < sets.GetCount(); ++i) {
        const Set* set = Set::Cast(sets.GetElement(i));
        if (set != nullptr && set->enumeration.Get() == enumeration) return static_cast<int32_t>(i);
    }
    return -1;
}

// The profile's place of the entry's value: in the first set over the
// entry's enumeration, group A before group B; null when no set is over it
// or the entry's index lies outside the profile's array.
template <class Set, class Value>
Value* FindProfilePlace(const cObjectArray& setsA, const cObjectArray& setsB, cArray<cArray<Value>>& valuesA,
                        cArray<cArray<Value>>& valuesB, const cEntryRef& reference) {
    const gcEnumerationEntryRef entry(reference);
    if (!entry.IsValid(0)) return nullptr;
    const gcEnumeration* enumeration = entry.GetEnumeration();
    // Sets are matched by the enumeration the handle itself names; its base chain is not followed
    // here. Group B is searched only when group A has no set over it, so an index outside the
    // profile's array in group A gives null without a look at group B.
    int32_t set = FirstSetOver<Set>(setsA, enumeration);
    cArray<cArray<Value>>* values = &valuesA;
    if (set < 0) {
        set = FirstSetOver<Set>(setsB, enumeration);
        values = &valuesB;
    }
    const int32_t index = entry.GetIndex(0);
    if (set < 0 || set >= values->GetCount() || index < 0 || index >= (*values)[set].GetCount()) return nullptr;
    // For key 0x10003 and a match at position 1 of group A this is valuesA[1][3]. The pointer
    // leads into the profile's own array, so it must not be kept across a resize.
    return &(*values)[set][index];
}

float* FindProfileValue(const gcGameSettings& settings, gcProfile& profile, const cEntryRef& reference) {
    return FindProfilePlace<gcFloatSet>(settings.floatSetsA, settings.floatSetsB, profile.floatsA, profile.floatsB,
                                        reference);
}

void VisitSets(const cObjectArray& sets, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
               void* context2) {
    for (uint32_t i = 0; i < sets.GetCount(); ++i) {
        if (cBase* set = sets.GetElement(i)) set->VisitReferences(mask, parent, callback, context, context2);
    }
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcGameSettings, cBase, TypeId::gcGameSettings);

gcGameSettings::~gcGameSettings() {
    DeleteProfiles();
    // Subscribers outliving the settings find themselves out of every ring.
    for (cListSubscriber** ring : {&saveSlotSubscribers, &profileSlotSubscribers}) {
        while (*ring != nullptr) (*ring)->LeaveRing(ring);
    }
}

// The settings own their profiles. Emptying the array as well makes a later Resize start from null
// slots, which Initialise then fills.
void gcGameSettings::DeleteProfiles() {
    for (int32_t i = 0; i < profiles.GetCount(); ++i) {
        delete profiles[i];
        profiles[i] = nullptr;
    }
    profiles.Clear();
}

void gcGameSettings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The order of these writes is the order in which Read takes the parts, so a change here needs
    // a new version and a matching branch there.
    chunk.WriteInt32(profiles.GetCount());
    chunk.WriteInt32(saveSlots.GetCount());
    chunk.WriteInt32(blocks.GetCount());
    floatSetsA.Write(chunk);
    stringSetsA.Write(chunk);
    tablesA.Write(chunk);
    floatSetsB.Write(chunk);
    stringSetsB.Write(chunk);
    tablesB.Write(chunk);
    // The count goes ahead of the values so that Read can cope with a different number of them.
    chunk.WriteUInt32(kHeaderValueCount);
    for (const cEntryRef& value : headerValues) value.Write(chunk);
    description.Write(chunk);
    secondDescription.Write(chunk);
    highScoreTable.Write(chunk);
    tournamentTable.Write(chunk);
    chunk.End();
}

bool gcGameSettings::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcGameSettings");
    const int32_t profileCount = chunk.ReadInt32();
    const int32_t saveSlotCount = chunk.ReadInt32();
    const int32_t blockCount = version >= 8 ? chunk.ReadInt32() : 1;
    // The stream's state is tested first, so counts from a failed read are not reported as out of
    // range. Nothing has been changed up to here, and a refusal keeps the former settings.
    if (!chunk.IsOk() || !CountFits(profileCount, kMaxProfiles, "profile") ||
        !CountFits(saveSlotCount, kMaxSaveSlots, "save slot") ||
        !CountFits(blockCount, kMaxStateBlocks, "game-state block")) {
        chunk.Skip();
        return false;
    }
    // The product is taken in 64 bits; with the default size, 3 blocks come to 344064 bytes.
    if (static_cast<uint64_t>(blockCount) * StateBlockBytes() > kMaxStateBytes) {
        DataLog("gcGameSettings: %d game-state blocks of %u bytes exceed %llu bytes", blockCount, StateBlockBytes(),
                static_cast<unsigned long long>(kMaxStateBytes));
        chunk.Skip();
        return false;
    }
    // The old content is replaced from here on, so checks that must leave the settings untouched
    // belong above.
    DeleteProfiles();
    bool ok = profiles.Resize(profileCount, nullptr) && saveSlots.Resize(saveSlotCount, gcSaveSlotRecord{}) &&
              blocks.Resize(blockCount) && blockFlags.Resize(blockCount, 0);
    ok = ok && ReadSets(chunk, floatSetsA, stringSetsA);
    // Group B came with version 5, the descriptions with 6, the tables of both groups with 7 and
    // the high score and tournament tables with 9. Parts an older chunk lacks keep the values they
    // had.
    if (version >= 7) ok = ok && tablesA.Read(chunk);
    if (version >= 5) ok = ok && ReadSets(chunk, floatSetsB, stringSetsB);
    if (version >= 7) ok = ok && tablesB.Read(chunk);
    const uint32_t headerCount = chunk.ReadUInt32();
    // The count comes from the stream, so it is checked against the least size of an entry before
    // it drives the loop.
    ok = ok && ArrayCheckStoredCount(chunk, headerCount, cArrayElement<cEntryRef>::kLeastStoredBytes);
    for (uint32_t i = 0; ok && i < headerCount; ++i) {
        cEntryRef passed;  // further values are read past
        // Surplus values are still read, otherwise the descriptions would be taken from the wrong
        // place. With fewer values than kHeaderValueCount, the later header values stay as they
        // were.
        ok = (i < kHeaderValueCount ? headerValues[i] : passed).Read(chunk);
    }
    if (version >= 6) ok = ok && description.Read(chunk) && secondDescription.Read(chunk);
    if (version >= 9) {
        // Cleared first, so that no former table stays named when an earlier failure makes the two
        // reads be passed over.
        highScoreTable = {};
        tournamentTable = {};
        ok = ok && highScoreTable.Read(chunk, pool) && tournamentTable.Read(chunk, pool);
    }
    // End must run whatever happened before, so it stands ahead of ok. Initialise follows only a
    // complete read.
    ok = chunk.End() && ok;
    if (ok) Initialise(pool, 0);
    return ok;
}

// Brings the settings to their starting state without touching the stored sets, tables and header
// values beyond initialising the sets. It can run again: existing profiles are reset rather than
// replaced, and only null slots get new ones.
void gcGameSettings::Initialise(cMemPool* pool, uint32_t) {
    const uint32_t blockBytes = StateBlockBytes();
    for (int32_t i = 0; i < blocks.GetCount(); ++i) {
        // Without the Clear, Resize would have no new elements to fill with 0 and the old state
        // would remain.
        blocks[i].Clear();
        static_cast<void>(blocks[i].Resize(static_cast<int32_t>(blockBytes), 0));
    }
    blockFlags.Clear();
    static_cast<void>(blockFlags.Resize(blocks.GetCount(), 0));
    profileSlots.Clear();
    static_cast<void>(profileSlots.Resize(kProfileSlotRecords, gcProfileSlotRecord{}));
    floatSetsA.InitialiseAll(pool);
    stringSetsA.InitialiseAll(pool);
    floatSetsB.InitialiseAll(pool);
    stringSetsB.InitialiseAll(pool);
    for (int32_t i = 0; i < profiles.GetCount(); ++i) {
        if (profiles[i] == nullptr) profiles[i] = static_cast<gcProfile*>(CreateInPool<gcProfile>(pool, this));
        gcProfile* profile = profiles[i];
        // A pool without room leaves the slot null, so every user of the array has to expect null
        // within its range.
        if (profile == nullptr) continue;
        profile->Reset(false);
        // Names count from 1: the profile at index 0 is "Profile1".
        profile->name.Format("Profile%i", i + 1);
        for (char16_t* name : profile->displayNames) {
            WStrFormatN(name, gcProfile::kDisplayNameSize, u"Profile%i", i + 1);
        }
    }
    ProfileCount = profiles.GetCount();
}

void gcGameSettings::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                     void* context2) {
    VisitSets(floatSetsA, mask, this, callback, context, context2);
    VisitSets(stringSetsA, mask, this, callback, context, context2);
    // The tables are held by handle, while the sets are elements of the object arrays and are
    // visited directly.
    VisitHandles(tablesA.data, tablesA.GetCount(), mask, this, callback, context, context2);
    VisitSets(floatSetsB, mask, this, callback, context, context2);
    VisitSets(stringSetsB, mask, this, callback, context, context2);
    VisitHandles(tablesB.data, tablesB.GetCount(), mask, this, callback, context, context2);
    for (const cEntryRef& value : headerValues) VisitHandle(value.container, mask, this, callback, context, context2);
    VisitHandle(description.container, mask, this, callback, context, context2);
    VisitHandle(secondDescription.container, mask, this, callback, context, context2);
    VisitHandle(highScoreTable, mask, this, callback, context, context2);
    VisitHandle(tournamentTable, mask, this, callback, context, context2);
    for (int32_t i = 0; i < profiles.GetCount(); ++i) {
        if (profiles[i] != nullptr) profiles[i]->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcGameSettings::CopyFrom(const cBase* other) {
    const gcGameSettings* source = Cast(other);
    // Copying from itself has to stop here, since DeleteProfiles below would destroy the source's
    // profiles. The subscriber rings are not copied; subscribers stay with the settings they
    // joined.
    if (source == nullptr || source == this) return;
    floatSetsA.CopyFrom(source->floatSetsA);
    stringSetsA.CopyFrom(source->stringSetsA);
    tablesA = source->tablesA;
    floatSetsB.CopyFrom(source->floatSetsB);
    stringSetsB.CopyFrom(source->stringSetsB);
    tablesB = source->tablesB;
    tournamentTable = source->tournamentTable;
    highScoreTable = source->highScoreTable;
    requestWord = source->requestWord;
    currentProfile = source->currentProfile;
    profileSlotCount = source->profileSlotCount;
    newestProfileSlot = source->newestProfileSlot;
    profileSlots = source->profileSlots;
    for (int32_t i = 0; i < kHeaderValueCount; ++i) headerValues[i] = source->headerValues[i];
    DeleteProfiles();
    if (profiles.Resize(source->profiles.GetCount(), nullptr)) {
        cMemPool* pool = cMemPool::FindOwner(this);
        for (int32_t i = 0; i < profiles.GetCount(); ++i) {
            if (const gcProfile* profile = source->profiles[i]) {
                // Each settings object deletes its own profiles, so they are cloned with this
                // object as owner; sharing the pointers would delete them twice. Null slots of the
                // source stay null at the same index.
                profiles[i] = static_cast<gcProfile*>(profile->Clone(pool, this));
            }
        }
    }
    saveSlots = source->saveSlots;
    newestSave = source->newestSave;
    blockFlags = source->blockFlags;
    blocks = source->blocks;
    requestedBlock = source->requestedBlock;
    description = source->description;
    secondDescription = source->secondDescription;
}

gcProfile* gcGameSettings::GetCurrentProfile() const {
    return GetProfile(currentProfile);
}

gcProfile* gcGameSettings::GetProfile(int32_t index) const {
    // Null means either an index out of range or a slot without a profile.
    return index >= 0 && index < profiles.GetCount() ? profiles[index] : nullptr;
}

int32_t gcGameSettings::FindProfile(const cBase* profile) const {
    // The null test matters because a null argument would otherwise match the first empty slot.
    for (int32_t i = 0; profile != nullptr && i < profiles.GetCount(); ++i) {
        if (profiles[i] == profile) return i;
    }
    return -1;
}

int32_t gcGameSettings::GetFlagCount() const {
    // Initialise asks for the same length for all blocks, so the first one stands for the rest.
    return blocks.GetCount() > 0 ? blocks[0].GetCount() : 0;
}

float gcGameSettings::GetSetValue(const gcProfile& profile, const cEntryRef& entry) const {
    // The shared look-up returns a writable place, hence the cast; the profile is only read here.
    // A result of 0 can mean a stored 0 or an entry without a place.
    const float* value = FindProfileValue(*this, const_cast<gcProfile&>(profile), entry);
    return value != nullptr ? *value : 0.0f;
}

void gcGameSettings::SetSetValue(gcProfile& profile, const cEntryRef& entry, float value) const {
    // A value for an entry without a place is dropped silently.
    if (float* place = FindProfileValue(*this, profile, entry)) *place = value;
}

gcProfileText* gcGameSettings::FindSetText(gcProfile& profile, const cEntryRef& entry) const {
    return FindProfilePlace<gcStringSet>(stringSetsA, stringSetsB, profile.textsA, profile.textsB, entry);
}

// Writes the table count, then for each table a bit and, when it is 1, its columns. A handle that
// does not resolve to a table still takes a 0 bit, so positions match: two tables with the first
// missing give 2, 0, 1 and the second table's columns.
void gcGameSettings::WriteSetBits(cBitStream& stream, const cArray<cObjectHandle>& tables) {
    WriteCompactUInt32(stream, static_cast<uint32_t>(tables.GetCount()));
    for (int32_t i = 0; i < tables.GetCount(); ++i) {
        const gcTableTemplate* table = gcTableTemplate::Cast(tables[i].Get());
        stream.WriteBit(table != nullptr);
        if (table != nullptr) WriteObjectArrayBits(*table, stream);
    }
}

bool gcGameSettings::ReadSetBits(cBitStream& stream, const cArray<cObjectHandle>& tables) {
    uint32_t count = 0;
    if (!ReadCompactUInt32(stream, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t held = 0;
        if (!stream.ReadBit(&held)) return false;
        if (held == 0 || i >= static_cast<uint32_t>(tables.GetCount())) continue;
        // A table that no longer matches keeps what was not read; its result is not used.
        if (gcTableTemplate* table = gcTableTemplate::Cast(tables[static_cast<int32_t>(i)].Get())) {
            static_cast<void>(ReadObjectArrayBits(*table, stream));
        }
    }
    // The result of each table is dropped above, so reading past the end inside a table is noticed
    // only here.
    return stream.overflow == 0;
}

void WriteObjectArrayBits(const gcTableTemplate& table, cBitStream& stream) {
    WriteCompactUInt32(stream, static_cast<uint32_t>(table.GetColumnCount()));
    for (int32_t i = 0; i < table.GetColumnCount(); ++i) {
        const gcTableColumn* column = table.GetColumn(i);
        stream.WriteBit(column != nullptr);
        if (column != nullptr) column->WriteBits(stream);
    }
}

// Folds a mismatch and damaged data into false; ReadTableBits serves callers that must tell them
// apart.
bool ReadObjectArrayBits(gcTableTemplate& table, cBitStream& stream) {
    return ReadTableBits(table, stream) == TableBitsResult::Read;
}

TableBitsResult ReadTableBits(gcTableTemplate& table, cBitStream& stream) {
    uint32_t count = 0;
    if (!ReadCompactUInt32(stream, &count)) return TableBitsResult::Damaged;
    // A table of another shape is a mismatch, not damage: 3 stored columns against 4 here end the
    // read before any column changes. A mismatch found later, at a presence bit, leaves the
    // columns before it already read.
    if (count != static_cast<uint32_t>(table.GetColumnCount())) return TableBitsResult::Mismatch;
    for (int32_t i = 0; i < table.GetColumnCount(); ++i) {
        uint8_t held = 0;
        if (!stream.ReadBit(&held)) return TableBitsResult::Damaged;
        gcTableColumn* column = table.GetColumn(i);
        if ((held != 0) != (column != nullptr)) return TableBitsResult::Mismatch;
        if (column != nullptr && !column->ReadBits(stream)) return TableBitsResult::Damaged;
    }
    return TableBitsResult::Read;
}

// The pointer carries no length, so the caller must provide at least kSaveHeaderSize bytes.
void ClearSaveHeader(uint8_t* header) {
    std::memset(header, 0, kSaveHeaderSize);
}
