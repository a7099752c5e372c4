/*
 * Keeps lists of named entries, or only a count of unnamed ones, and translates between entry
 * indexes and 32-bit keys. A gcEnumerationEntryRef pairs an enumeration's handle with a key; its
 * methods resolve the handle on each call and pass the key on. The lookups in gcEnumeration first
 * go to GetRoot, so an enumeration with a base answers from its root's entries, while the
 * references it returns still carry its own handle. Key 0 means no entry. After entries are loaded
 * or built, Initialise must run to derive the replicated flag from them.
 */
#include "game/data/gcEnumeration.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFactory.h"
#include "cCore/cGUID.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"

#include <cstring>

namespace {

// Display names of entries and strings fit in this many bytes.
constexpr size_t kEntryNameSize = 256;

// FindEntryIndex calls this to read keys without knowing the element type. An element that is no
// enumeration entry answers 0, the key that stands for no entry.
uint32_t KeyOfEntry(const cBase& entry) {
    const gcEnumerationEntry* e = gcEnumerationEntry::Cast(&entry);
    return e != nullptr ? e->key : 0;
}

// The index of the entry offset places from the key's entry, under the
// shared rules of entry containers; -1 when there is none to reach.
int32_t ExplicitTarget(const gcEnumeration& root, uint32_t key, int32_t offset) {
    return FindEntryIndex(root.entries, key, offset, KeyOfEntry);
}

// Accepts any index, including the -1 of a failed search, and answers null outside the array. The
// unchecked cast relies on entries holding only gcEnumerationEntry objects or null, so nothing
// else may be put into that array.
gcEnumerationEntry* EntryAt(const gcEnumeration& root, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= root.entries.GetCount()) {
        return nullptr;
    }
    return static_cast<gcEnumerationEntry*>(root.entries.GetElement(static_cast<uint32_t>(index)));
}

}  // namespace

// ---- Entries ----

BRZ_IMPLEMENT_CLASS(gcEnumerationEntry, cNamed, TypeId::gcEnumerationEntry);

void gcEnumerationEntry::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cNamed::Write(stream);
    chunk.WriteUInt32(key);
    chunk.WriteUInt8(entryFlags);
    chunk.End();
}

bool gcEnumerationEntry::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Only the current version is understood here, unlike gcEnumeration::Read, which takes a
    // range. Another version is skipped as a whole and reported as a failure, which also makes the
    // enumeration that owns the entry fail.
    if (chunk.version != kVersion) {
        DataLog("gcEnumerationEntry: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = cNamed::Read(stream, pool);
    key = chunk.ReadUInt32();
    entryFlags = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void gcEnumerationEntry::GetDisplayName(char* buffer) const {
    // Copies a fixed number of bytes whatever the length of the name, so the buffer must hold at
    // least cNameKey::kTextSize bytes.
    std::memcpy(buffer, name.text, cNameKey::kTextSize);
}

void gcEnumerationEntry::CopyFrom(const cBase* other) {
    if (const gcEnumerationEntry* source = Cast(other)) {
        cNamed::CopyFrom(source);
        // The key is copied along with the name, so the copy answers to the same key as its
        // source.
        key = source->key;
        entryFlags = source->entryFlags;
    }
}

// ---- Entry references ----

uint32_t GenerateEntryKey(int32_t index) {
    // The mask keeps bits 1 to 14 and bit 0 is forced on, so the upper half lies between 1 and
    // 0x7FFF and the key can never be 0, even for index 0. A word ending in 0x5678 gives 0x5679,
    // and with index 3 the key is 0x56790003. The lower half holds 16 bits of the index, so 65536
    // would wrap to 0; AddEntry and CreateBuiltIn therefore limit the index first.
    const uint32_t unique = (NewUniqueWord() & 0x7FFEu) | 1u;
    return (unique << 16) | (static_cast<uint32_t>(index) & 0xFFFFu);
}

void AppendEntryRefText(std::string& text, const cObjectHandle& container, uint32_t key, bool allowAny,
                        bool withContainerName, int32_t index, const cBase* entry) {
    const cObject* object = container.Get();
    if (withContainerName) {
        text += container.GetName();
    } else if (object == nullptr) {
        text += "<none>";
    }
    if (object == nullptr) {
        return;
    }
    if (withContainerName) {
        text += ".";
    }
    if (key == 0) {
        text += allowAny ? "<any>" : "<none>";
    } else if (index < 0) {
        text += "???";
    } else if (entry != nullptr) {
        char name[kEntryNameSize] = {};
        entry->GetDisplayName(name);
        // The display name may fill the buffer, so the last byte is set to zero before the text is
        // used as a C string.
        name[kEntryNameSize - 1] = '\0';
        text += name;
    } else {
        text += cString256("<%i>", index).c_str();
    }
}

gcEnumeration* gcEnumerationEntryRef::GetEnumeration() const {
    return gcEnumeration::Cast(container.Get());
}

bool gcEnumerationEntryRef::IsValid(int32_t offset) const {
    const gcEnumeration* enumeration = GetEnumeration();
    return enumeration != nullptr && enumeration->HasEntry(key, offset);
}

int32_t gcEnumerationEntryRef::GetIndex(int32_t offset) const {
    // The position comes straight from the key's low 16 bits. It is computed only after IsValid
    // has accepted the key and the offset; otherwise the answer is -1.
    return IsValid(offset) ? static_cast<int32_t>(key & 0xFFFFu) + offset : -1;
}

gcEnumerationEntry* gcEnumerationEntryRef::GetEntry(int32_t offset) const {
    const gcEnumeration* enumeration = GetEnumeration();
    return enumeration != nullptr ? enumeration->FindEntry(key, offset) : nullptr;
}

// The result refers to the same enumeration with the new key. If the enumeration does not resolve,
// the result is a default reference.
gcEnumerationEntryRef gcEnumerationEntryRef::Offset(int32_t offset) const {
    const gcEnumeration* enumeration = GetEnumeration();
    return enumeration != nullptr ? enumeration->OffsetEntry(key, offset) : gcEnumerationEntryRef{};
}

void gcEnumerationEntryRef::ToString(std::string& text, bool allowAny, bool withEnumerationName) const {
    text.clear();
    AppendText(text, allowAny, withEnumerationName);
}

void gcEnumerationEntryRef::AppendText(std::string& text, bool allowAny, bool withEnumerationName) const {
    AppendEntryRefText(text, container, key, allowAny, withEnumerationName, GetIndex(0), GetEntry(0));
}

// ---- Enumerations ----

BRZ_IMPLEMENT_CLASS(gcEnumeration, cObject, TypeId::gcEnumeration);

void gcEnumeration::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    entries.Write(chunk);
    chunk.WriteUInt8(enumerationFlags);
    chunk.WriteUInt32(implicitCount);
    base.Write(chunk);
    chunk.End();
}

bool gcEnumeration::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        DataLog("gcEnumeration \"%s\": chunk version %u unknown, skipped", name.text, chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = cObject::Read(stream, pool);
    // Entries are read even when the base part failed, so that the fields after them are still
    // taken from the right place.
    ok = entries.Read(chunk, gcEnumerationEntry::GetStaticType()) && ok;
    // Version 1 holds entries only, version 2 adds the flags and the count, and version 3 adds the
    // base. Fields an older version lacks keep their present values.
    if (chunk.version >= 2) {
        enumerationFlags = chunk.ReadUInt8();
        implicitCount = chunk.ReadUInt32();
    }
    if (chunk.version >= 3) {
        base = cObjectHandle{};
        ok = base.Read(chunk, pool) && ok;
    }
    ok = chunk.End() && ok;
    // The flag is derived only from a complete read; after a failure the entries may be partial.
    if (ok) {
        Initialise(pool, 0);
    }
    return ok;
}

void gcEnumeration::Initialise(cMemPool*, uint32_t) {
    // With a base that resolves, lookups use the root's entries and flags, so there is nothing to
    // derive here.
    if (base.Get() != nullptr) {
        return;
    }
    // The bit is cleared first because a loaded value may no longer match the entries. One
    // replicated entry is enough to set it again, so the search stops there.
    enumerationFlags &= static_cast<uint8_t>(~kSomeReplicated);
    for (uint32_t i = 0, n = entries.GetCount(); i < n; ++i) {
        const gcEnumerationEntry* entry = EntryAt(*this, static_cast<int32_t>(i));
        if (entry != nullptr && (entry->entryFlags & gcEnumerationEntry::kReplicated) != 0) {
            enumerationFlags |= kSomeReplicated;
            return;
        }
    }
}

void gcEnumeration::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0, n = entries.GetCount(); i < n; ++i) {
        // Elements may be null, for example when CreateBuiltIn ran out of memory part way.
        if (cBase* entry = entries.GetElement(i)) {
            entry->VisitReferences(mask, this, callback, context, context2);
        }
    }
    VisitHandle(base, mask, this, callback, context, context2);
}

void gcEnumeration::CopyFrom(const cBase* other) {
    const gcEnumeration* source = Cast(other);
    // Copying onto itself is refused before the entries are touched.
    if (source == nullptr || source == this) {
        return;
    }
    cObject::CopyFrom(source);
    entries.CopyFrom(source->entries);
    enumerationFlags = source->enumerationFlags;
    implicitCount = source->implicitCount;
    base = source->base;
}

const gcEnumeration* gcEnumeration::GetRoot() const {
    if (base.value == 0) {
        return this;  // the common case: no base to follow
    }
    // Room for this enumeration and kMaxBaseSteps bases. The loop condition keeps count within the
    // array, so a longer chain ends at the last enumeration that fits.
    const gcEnumeration* passed[kMaxBaseSteps + 1];
    uint32_t count = 0;
    const gcEnumeration* root = this;
    passed[count++] = root;
    while (count <= kMaxBaseSteps) {
        // A base that is not loaded or is no enumeration ends the walk, and the one reached so far
        // acts as the root.
        const gcEnumeration* next = Cast(root->base.Get());
        if (next == nullptr) {
            break;
        }
        // Without this search, A based on B based on A would use up all the steps. Asked on A, the
        // walk passes A and B, meets A again and answers B.
        for (uint32_t i = 0; i < count; ++i) {
            if (passed[i] == next) {
                return root;  // a cycle: the last new enumeration is the root
            }
        }
        passed[count++] = next;
        root = next;
    }
    return root;
}

gcEnumeration* gcEnumeration::GetRoot() {
    return const_cast<gcEnumeration*>(static_cast<const gcEnumeration*>(this)->GetRoot());
}

int32_t gcEnumeration::GetEntryCount() const {
    const gcEnumeration* root = GetRoot();
    return root->HasImplicitEntries() ? static_cast<int32_t>(root->implicitCount)
                                      : static_cast<int32_t>(root->entries.GetCount());
}

bool gcEnumeration::HasImplicitEntries() const {
    return (GetRoot()->enumerationFlags & kImplicit) != 0;
}

bool gcEnumeration::HasPlainKeys() const {
    return (GetRoot()->enumerationFlags & kPlainKeys) != 0;
}

gcEnumerationEntryRef gcEnumeration::GetEntryRef(int32_t index) const {
    const gcEnumeration* root = GetRoot();
    uint32_t key = 0;
    if (root->HasImplicitEntries()) {
        key = PlainEntryKey(index);  // no bound check: HasEntry tells
    } else if (const gcEnumerationEntry* entry = EntryAt(*root, index)) {
        // An index outside the array or an empty element leaves the key at 0, so the reference is
        // returned but names no entry.
        key = entry->key;
    }
    return gcEnumerationEntryRef{GetHandle(), key};
}

gcEnumerationEntry* gcEnumeration::FindEntry(uint32_t key, int32_t offset) const {
    const gcEnumeration* root = GetRoot();
    // Implicit entries are only numbers, so there is no object to return even for a valid key.
    // HasEntry must be used to test those.
    if (key == 0 || root->HasImplicitEntries()) {
        return nullptr;
    }
    return EntryAt(*root, ExplicitTarget(*root, key, offset));
}

bool gcEnumeration::HasEntry(uint32_t key, int32_t offset) const {
    const gcEnumeration* root = GetRoot();
    const int64_t slot = key & 0xFFFFu;
    // The sum is made in 64 bits, so a large offset cannot overflow before the range tests.
    const int64_t target = slot + offset;
    if (key == 0 || target < 0) {
        return false;
    }
    if (root->HasImplicitEntries()) {
        // Both the start and the target must exist. With four implicit entries, slot 3 and offset
        // -3 reach 0 and pass; slot 5 and offset -2 reach 3 but fail, because slot 5 is not an
        // entry.
        return slot < root->implicitCount && target < root->implicitCount;
    }
    return EntryAt(*root, ExplicitTarget(*root, key, offset)) != nullptr;
}

gcEnumerationEntryRef gcEnumeration::OffsetEntry(uint32_t key, int32_t offset) const {
    const gcEnumeration* root = GetRoot();
    const int64_t target = static_cast<int64_t>(key & 0xFFFFu) + offset;
    uint32_t result = 0;
    if (key == 0 || target < 0) {
        result = 0;
    } else if (root->HasImplicitEntries()) {
        result = PlainEntryKey(static_cast<int32_t>(target));  // unchecked, as GetEntryRef
    } else if (const gcEnumerationEntry* entry = EntryAt(*root, ExplicitTarget(*root, key, offset))) {
        // An explicit entry's stored key is used, since its upper half may have been generated and
        // cannot be worked out from the index.
        result = entry->key;
    }
    return gcEnumerationEntryRef{GetHandle(), result};
}

uint32_t gcEnumeration::NewKey(int32_t index) const {
    // Plain keys are made from the index alone, so building the same list again gives the same
    // keys. Generated keys also contain a unique word, which helps to tell a replaced entry from
    // the old one at the same index.
    return HasPlainKeys() ? PlainEntryKey(index) : GenerateEntryKey(index);
}

// Adds to the root's array, even when called on an enumeration that has a base. A null entry, a
// full array or a failed resize gives a reference with key 0, and the entry is then not stored.
gcEnumerationEntryRef gcEnumeration::AddEntry(gcEnumerationEntry* entry) {
    gcEnumeration* root = GetRoot();
    const uint32_t index = root->entries.GetCount();
    if (entry == nullptr || index > static_cast<uint32_t>(kMaxEntryIndex) || !root->entries.Resize(index + 1)) {
        return gcEnumerationEntryRef{GetHandle(), 0};
    }
    // This replaces whatever key the entry had before. It is set before the entry goes into the
    // array, so the array does not receive an entry with an old key.
    entry->key = root->NewKey(static_cast<int32_t>(index));
    root->entries.SetElement(index, entry);
    // Keeps the summary flag right without a new pass over the entries; adding can only turn it
    // on.
    if ((entry->entryFlags & gcEnumerationEntry::kReplicated) != 0) {
        root->enumerationFlags |= kSomeReplicated;
    }
    return gcEnumerationEntryRef{GetHandle(), entry->key};
}

bool gcEnumeration::IsEntryReplicated(int32_t index) const {
    const gcEnumeration* root = GetRoot();
    if (root->HasImplicitEntries()) {
        // Implicit entries have no flags of their own, so one flag of the root answers for all of
        // them, and the index is not checked.
        return (root->enumerationFlags & kSomeReplicated) != 0;
    }
    const gcEnumerationEntry* entry = EntryAt(*root, index);
    return entry != nullptr && (entry->entryFlags & gcEnumerationEntry::kReplicated) != 0;
}

cObjectHandle gcEnumeration::CreateBuiltIn(cFactory* factory, int32_t count, const char* name, const cGUID& id) {
    cGroup* group = factory != nullptr ? factory->FindGroup(GetStaticType()) : nullptr;
    if (group == nullptr) {
        DataLog("gcEnumeration \"%s\": the factory holds no enumeration group", name);
        return cObjectHandle{};
    }
    // The enumeration and its entries are created in the pool that owns the group.
    cMemPool* pool = cMemPool::FindOwner(group);
    gcEnumeration* enumeration = Cast(group->CreateItem(GetStaticType(), &id, pool, false, false));
    if (enumeration == nullptr) {
        return cObjectHandle{};
    }
    enumeration->SetName(name);
    enumeration->flags |= kNeverSaved;
    // This must be set before the loop below, because NewKey reads it to choose the kind of key.
    enumeration->enumerationFlags |= kPlainKeys;
    if (count > kMaxEntryIndex + 1) {
        DataLog("gcEnumeration \"%s\": %d entries asked, the keys hold %d", name, count, kMaxEntryIndex + 1);
        // Limiting the count before the resize keeps the index within the key's lower half; beyond
        // it two entries would share the same index bits.
        count = kMaxEntryIndex + 1;
    }
    // One block for all entries, then each keyed as AddEntry keys it.
    if (count > 0 && enumeration->entries.Resize(static_cast<uint32_t>(count))) {
        for (int32_t i = 0; i < count; ++i) {
            auto* entry = static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(pool, enumeration));
            if (entry == nullptr) {
                // If memory runs out, the entries made so far stay and the enumeration is still
                // returned, with its later elements not filled in.
                break;
            }
            entry->SetName("???");
            entry->key = enumeration->NewKey(i);
            enumeration->entries.SetElement(static_cast<uint32_t>(i), entry);
        }
    }
    enumeration->Initialise(pool, 0);
    // Made whole in memory: loaded, so references to it from peers and saves resolve.
    enumeration->flags |= kLoaded;
    return enumeration->GetHandle();
}

// ---- Groups and the reading rule ----

BRZ_IMPLEMENT_CLASS(gcEnumerationGroup, cGroup, TypeId::gcEnumerationGroup);

gcEnumerationGroup::gcEnumerationGroup(cBase* owner) : cGroupOf(owner) {
    listsAll = gcEnumeration::GetStaticType()->IsStandalone() ? 0 : 1;
}

// Takes the base type so that callers can ask about any container. Null or another type answers
// false, and an enumeration with a base follows its root's setting.
bool EnumerationHasPlainKeys(cBase* container) {
    const gcEnumeration* enumeration = gcEnumeration::Cast(container);
    return enumeration != nullptr && enumeration->HasPlainKeys();
}
