#pragma once
// References to one entry of a table-like object (a string table, a state
// machine or its function table): the container's handle and the entry's key,
// whose bits 0-15 are the entry's slot. A reference is valid only while the
// container lives and the entry at that slot still carries the key, and is
// checked on every use. The containers belong to the game data and script
// subsystems, which install their look-ups here at start-up; with none
// installed every resolve gives null, every index look-up -1, and reading
// marks no key.
#include "cCore/cArray.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBase;

// The container look-ups, each (container, key, offset). A find gives the
// value at key slot + offset or null; an entry check answers whether that
// value exists. Each checks its container's class with that class's cast.
struct cEntryServices {
    using Find = cBase* (*)(cBase* container, uint32_t key, int32_t offset);
    using Has = bool (*)(cBase* container, uint32_t key, int32_t offset);
    // Whether keys read for the container take the plain form.
    using PlainKeys = bool (*)(cBase* container);

    Find findString = nullptr;         // string tables
    Has hasString = nullptr;
    Find findState = nullptr;          // state machines
    Has hasState = nullptr;
    Find findStateFunction = nullptr;  // state machines' function tables
    Has hasStateFunction = nullptr;
    PlainKeys plainKeys = nullptr;     // enumerations: the root is plain-keyed
};

// Installed by the game data subsystem.
void InstallStringTableServices(cEntryServices::Find findString, cEntryServices::Has hasString);
// Installed by the game data subsystem.
void InstallEnumerationServices(cEntryServices::PlainKeys plainKeys);
// Installed by the script subsystem.
void InstallStateMachineServices(cEntryServices::Find findState, cEntryServices::Has hasState,
                                 cEntryServices::Find findStateFunction, cEntryServices::Has hasStateFunction);
const cEntryServices& GetEntryServices();
// Removes every installed look-up.
void ResetEntryServices();

// The conditions every container shares, over its entry pointers and their
// count: the index slot + offset (offset signed) when key is not 0, slot and
// slot + offset lie in 0..count-1, the element at slot is not null and
// keyOf(element) equals key; else -1. The element at the index may be null.
template <class E, class KeyOf>
int32_t FindEntryIndex(E* const* entries, int32_t count, uint32_t key, int32_t offset, KeyOf keyOf) {
    if (key == 0 || entries == nullptr) {
        return -1;
    }
    int64_t slot = key & 0xFFFFu;
    int64_t target = slot + offset;
    if (slot >= count || target < 0 || target >= count) {
        return -1;
    }
    const E* entry = entries[slot];
    if (entry == nullptr || keyOf(*entry) != key) {
        return -1;
    }
    return static_cast<int32_t>(target);
}

template <class E, class KeyOf>
int32_t FindEntryIndex(const cArray<E*>& entries, uint32_t key, int32_t offset, KeyOf keyOf) {
    return FindEntryIndex(entries.data, entries.GetCount(), key, offset, keyOf);
}

template <class KeyOf>
int32_t FindEntryIndex(const cObjectArray& entries, uint32_t key, int32_t offset, KeyOf keyOf) {
    return FindEntryIndex(entries.data, static_cast<int32_t>(entries.GetCount()), key, offset, keyOf);
}

// A reference to one entry (8 bytes): stored as the container's reference,
// then the key as u32.
class cEntryRef {
public:
    cObjectHandle container;  // 0: none
    uint32_t key = 0;         // bits 0-15 the slot; 0: no entry

    // The container reference, read in the pool that holds this reference,
    // then the key. False when the stream failed.
    bool Read(cChunkReader& reader);
    // As Read; then, when the container resolves and the installed look-up
    // says its keys are plain, the key's bits 17-30 are cleared and bit 16
    // set (bits 0-15 and 31 kept), so that keys stored in the generated form
    // match the plain keys of containers built at run time.
    bool ReadAndMark(cChunkReader& reader);
    static bool ReadArray(cChunkReader& reader, int32_t count, cEntryRef* first);
    void Write(cChunkWriter& writer) const;
    static void WriteElements(cChunkWriter& writer, int32_t count, const cEntryRef* first);

    // The value at key slot + offset of the container, or null.
    cBase* ResolveString(int32_t offset) const;
    cBase* ResolveState(int32_t offset) const;
    cBase* ResolveStateFunction(int32_t offset) const;
    // Key slot + offset when that value exists, else -1.
    int32_t FindStringIndex(int32_t offset) const;
    int32_t FindStateIndex(int32_t offset) const;
    int32_t FindStateFunctionIndex(int32_t offset) const;
};

static_assert(sizeof(cEntryRef) == 8);

// Three flag bytes and a reference (8 bytes), each stored in a chunk of its
// own, version 2. A chunk of another version is skipped and the element kept.
struct cFlaggedRef {
    static constexpr uint32_t kVersion = 2;

    uint8_t flags[3] = {1, 0, 0};
    cObjectHandle handle;

    // False when the chunk was skipped or the stream failed.
    bool Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;
};

static_assert(sizeof(cFlaggedRef) == 8);

template <>
struct cArrayElement<cEntryRef> {
    static constexpr uint32_t kLeastStoredBytes = 8;  // a null reference and the key
    static bool ReadElements(cChunkReader& reader, int32_t count, cEntryRef* first) {
        return cEntryRef::ReadArray(reader, count, first);
    }
    static void WriteElements(cChunkWriter& writer, int32_t count, const cEntryRef* first) {
        cEntryRef::WriteElements(writer, count, first);
    }
};

template <>
struct cArrayElement<cFlaggedRef> {
    static constexpr uint32_t kLeastStoredBytes = 16;  // an empty chunk
    // Reads every element; false when one was skipped or the stream failed.
    static bool ReadElements(cChunkReader& reader, int32_t count, cFlaggedRef* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const cFlaggedRef* first);
};
