/*
 * Stores references to table entries and resolves them through look-up functions that other
 * subsystems install. The shared table of function pointers is consulted on each use, and Resolve
 * and Index hold the null checks for all three kinds of entry. A cEntryRef is stored bare, as
 * handle and key, whereas a cFlaggedRef gets a chunk of its own, so one with another version can
 * be skipped without losing the next.
 */
#include "cCore/cEntryRef.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"

namespace {

// Written at start-up on the main thread, read afterwards.
cEntryServices services;

// The handle is looked up anew on each call and no pointer is kept, so a container that has gone
// gives null.
cBase* Resolve(const cObjectHandle& container, cEntryServices::Find find, uint32_t key, int32_t offset) {
    cObject* object = container.Get();
    return object != nullptr && find != nullptr ? find(object, key, offset) : nullptr;
}

// Only the slot bits enter the sum: key 0x00010005 with offset 2 gives 7. The sum is formed only
// after the check has confirmed the entry.
int32_t Index(const cObjectHandle& container, cEntryServices::Has has, uint32_t key, int32_t offset) {
    cObject* object = container.Get();
    if (object == nullptr || has == nullptr || !has(object, key, offset)) {
        return -1;
    }
    return static_cast<int32_t>(key & 0xFFFFu) + offset;
}

}  // namespace

// Each install function overwrites just its own group, so the subsystems can install in either
// order; a null pointer turns that look-up off.
void InstallStringTableServices(cEntryServices::Find findString, cEntryServices::Has hasString) {
    services.findString = findString;
    services.hasString = hasString;
}

void InstallEnumerationServices(cEntryServices::PlainKeys plainKeys) {
    services.plainKeys = plainKeys;
}

void InstallStateMachineServices(cEntryServices::Find findState, cEntryServices::Has hasState,
                                 cEntryServices::Find findStateFunction, cEntryServices::Has hasStateFunction) {
    services.findState = findState;
    services.hasState = hasState;
    services.findStateFunction = findStateFunction;
    services.hasStateFunction = hasStateFunction;
}

// This refers to the live table, so later installs and a reset show through it.
const cEntryServices& GetEntryServices() {
    return services;
}

void ResetEntryServices() {
    services = cEntryServices{};
}

bool cEntryRef::Read(cChunkReader& reader) {
    // Cleared first, so the old container is not kept if the handle's read fails. The pool is
    // looked up by this object's own address, so read the reference where it will live, not in a
    // temporary.
    container = cObjectHandle{};
    bool ok = container.Read(reader, cMemPool::FindOwner(this));
    key = reader.ReadUInt32();
    return ok && reader.IsOk();
}

bool cEntryRef::ReadAndMark(cChunkReader& reader) {
    bool ok = Read(reader);
    cObject* object = container.Get();
    // The container must resolve at this moment; otherwise the key stays as stored.
    if (object != nullptr && services.plainKeys != nullptr && services.plainKeys(object)) {
        // For example, 0x80345678 becomes 0x80015678.
        key = (key & 0x8001FFFFu) | 0x00010000u;
    }
    return ok;
}

// Stops at the first failure; the elements after it are not touched.
bool cEntryRef::ReadArray(cChunkReader& reader, int32_t count, cEntryRef* first) {
    for (int32_t i = 0; i < count; ++i) {
        if (!first[i].Read(reader)) {
            return false;
        }
    }
    return reader.IsOk();
}

void cEntryRef::Write(cChunkWriter& writer) const {
    container.Write(writer);
    writer.WriteUInt32(key);
}

// Writes no count, so the caller must store it for ReadArray to be given the same number.
void cEntryRef::WriteElements(cChunkWriter& writer, int32_t count, const cEntryRef* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}

cBase* cEntryRef::ResolveString(int32_t offset) const {
    return Resolve(container, services.findString, key, offset);
}

cBase* cEntryRef::ResolveState(int32_t offset) const {
    return Resolve(container, services.findState, key, offset);
}

cBase* cEntryRef::ResolveStateFunction(int32_t offset) const {
    return Resolve(container, services.findStateFunction, key, offset);
}

int32_t cEntryRef::FindStringIndex(int32_t offset) const {
    return Index(container, services.hasString, key, offset);
}

int32_t cEntryRef::FindStateIndex(int32_t offset) const {
    return Index(container, services.hasState, key, offset);
}

int32_t cEntryRef::FindStateFunctionIndex(int32_t offset) const {
    return Index(container, services.hasStateFunction, key, offset);
}

bool cFlaggedRef::Read(cChunkReader& reader) {
    cChunkReader chunk;
    // A refused version returns before the flags or the handle are touched, which keeps the
    // element as it was.
    if (!chunk.BeginVersion(*reader.stream, kVersion, "cFlaggedRef")) {
        return false;
    }
    for (uint8_t& flag : flags) {
        flag = chunk.ReadUInt8();
    }
    bool ok = handle.Read(chunk, cMemPool::FindOwner(this));
    // End comes first in the condition, so the chunk is closed even when the handle failed.
    return chunk.End() && ok;
}

void cFlaggedRef::Write(cChunkWriter& writer) const {
    cChunkWriter chunk;
    chunk.Begin(*writer.stream, kVersion);
    for (uint8_t flag : flags) {
        chunk.WriteUInt8(flag);
    }
    handle.Write(chunk);
    chunk.End();
}

bool cArrayElement<cFlaggedRef>::ReadElements(cChunkReader& reader, int32_t count, cFlaggedRef* first) {
    bool ok = true;
    for (int32_t i = 0; i < count && reader.IsOk(); ++i) {
        // Read stands before ok, so a skipped element does not stop the later ones from being
        // read; only a failed reader ends the loop.
        ok = first[i].Read(reader) && ok;
    }
    return ok && reader.IsOk();
}

void cArrayElement<cFlaggedRef>::WriteElements(cChunkWriter& writer, int32_t count, const cFlaggedRef* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}
