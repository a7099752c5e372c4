/*
 * Maps 32-bit handles to live objects and stores references to them. RegisterHandle puts an object
 * in a slot and in a ring chosen by its net id; UnregisterHandle undoes both. Slots, rings and the
 * free-slot hint change under one lock, while Get reads a slot atomically and compares the
 * object's handle without locking. Write stores an object's identity instead of its handle, and
 * Read turns that back into a handle by finding the object, creating it or making a placeholder.
 * Bit streams carry only the net id, resolved through the rings.
 */
#include "cCore/cObjectHandle.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFactory.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "platform/os/RecursiveMutex.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace {

constexpr uint32_t kBucketCount = 256;
constexpr uint32_t kReferenceVersion = 1;
constexpr uint32_t kNullReference = 0xFFFFFFFFu;

// A slot holds null or its registered object; the slot number is the low half of the object's
// handle.
std::atomic<cObject*> slots[cObjectHandle::kSlotCount];
// Heads of circular lists, picked by the low 8 bits of the net id: 0x1234 goes to bucket 0x34.
cObject* buckets[kBucketCount];
uint32_t freeSlotHint = 0;

struct TableLockTag;

// Objects torn down at exit can still unregister.
platform::RecursiveMutex& TableLock() {
    return platform::ProcessLock<TableLockTag>();
}

bool IsSlotFree(uint32_t slot) {
    return slots[slot].load(std::memory_order_relaxed) == nullptr;
}

cObject* FindFrom(uint32_t slot) {
    for (; slot < cObjectHandle::kSlotCount; ++slot) {
        cObject* object = slots[slot].load(std::memory_order_acquire);
        if (object != nullptr) {
            return object;
        }
    }
    return nullptr;
}

}  // namespace

bool cObject::RegisterHandle() {
    platform::ScopedLock guard(TableLock());
    // Searches from the hint to the end, then from 0 up to the hint, so false means that all slots
    // are taken.
    uint32_t slot = freeSlotHint;
    while (slot < cObjectHandle::kSlotCount && !IsSlotFree(slot)) {
        ++slot;
    }
    if (slot >= cObjectHandle::kSlotCount) {
        slot = 0;
        while (slot < freeSlotHint && !IsSlotFree(slot)) {
            ++slot;
        }
        if (slot >= freeSlotHint) {
            return false;
        }
    }
    freeSlotHint = slot + 1;
    // The slot fills the low half, an odd word the high half. The forced 1 keeps a handle in slot
    // 0 from being 0, which means none, and the word helps tell successive users of a slot apart.
    // Word 0x1234 and slot 5 give 0x12350005.
    uint32_t value = (((NewUniqueWord() & 0xFFFFu) | 1u) << 16) | slot;
    handle.store(value, std::memory_order_release);
    // Published after the handle, so a thread that finds the object here also sees its handle.
    slots[slot].store(this, std::memory_order_release);

    // The bucket depends on the id, so the id must stay the same until UnregisterHandle, which
    // computes the bucket again.
    cObject*& head = buckets[id.NetId() & (kBucketCount - 1)];
    if (head == nullptr) {
        head = this;
        hashNext = this;
        hashPrev = this;
    } else {
        hashNext = head;
        hashPrev = head->hashPrev;
        head->hashPrev->hashNext = this;
        head->hashPrev = this;
    }
    return true;
}

void cObject::UnregisterHandle() {
    platform::ScopedLock guard(TableLock());
    uint32_t value = handle.load(std::memory_order_acquire);
    // A handle of 0 means the object is already out of the table, so a second call does nothing.
    if (value == 0) {
        return;
    }
    uint32_t slot = value & 0xFFFFu;
    if (slot < cObjectHandle::kSlotCount && slots[slot].load(std::memory_order_relaxed) == this) {
        slots[slot].store(nullptr, std::memory_order_release);
    }
    handle.store(0, std::memory_order_release);

    cObject*& head = buckets[id.NetId() & (kBucketCount - 1)];
    if (hashNext != nullptr) {
        if (hashNext == this) {
            if (head == this) {
                head = nullptr;
            }
        } else {
            hashPrev->hashNext = hashNext;
            hashNext->hashPrev = hashPrev;
            if (head == this) {
                head = hashNext;
            }
        }
    }
    hashNext = nullptr;
    hashPrev = nullptr;
}

cObject* cObjectHandle::Get() const {
    if (value == 0) {
        return nullptr;
    }
    uint32_t slot = value & 0xFFFFu;
    if (slot >= kSlotCount) {
        return nullptr;
    }
    cObject* object = slots[slot].load(std::memory_order_acquire);
    // The slot may have a new user: 0x12350005 fails when the object in slot 5 now holds
    // 0x20010005.
    if (object == nullptr || object->handle.load(std::memory_order_acquire) != value) {
        return nullptr;
    }
    return object;
}

cObject* cObjectHandle::GetUnchecked() const {
    if (value == 0) {
        return nullptr;
    }
    uint32_t slot = value & 0xFFFFu;
    // The high half is not compared, so a stale handle can yield the slot's later user.
    return slot < kSlotCount ? slots[slot].load(std::memory_order_acquire) : nullptr;
}

cObjectHandle cObjectHandle::FromObject(const cObject* object) {
    return object != nullptr ? object->GetHandle() : cObjectHandle{};
}

void cObjectHandle::Write(cChunkWriter& writer) const {
    cObject* object = Get();
    const cType* type = object != nullptr ? object->GetType() : nullptr;
    if (type == nullptr) {
        // Read sees these four bytes as class id -1 and a version, and stops there.
        writer.WriteUInt32(kNullReference);
        return;
    }
    writer.WriteUInt16(static_cast<uint16_t>(type->id));
    writer.WriteUInt16(kReferenceVersion);
    object->id.Write(writer);
    writer.WriteUInt32(object->loadSize);
    object->StoredName().Write(writer);
    // For a standalone object 1 means present with no chunk after it, since Read has it loaded
    // from its own file.
    writer.WriteUInt8(type->IsStandalone() ? 1 : 0);
}

void cObjectHandle::WriteWithObject(cChunkWriter& writer) const {
    cObject* object = Get();
    const cType* type = object != nullptr ? object->GetType() : nullptr;
    // A placeholder was read without a chunk and holds nothing to store: it is
    // written as it was read, so that reading it again makes a placeholder of
    // the same name rather than an object named with the mark.
    if (type == nullptr || type->IsStandalone() || writer.stream == nullptr ||
        (object->flags & cObject::kPlaceholder) != 0) {
        Write(writer);
        return;
    }
    writer.WriteUInt16(static_cast<uint16_t>(type->id));
    writer.WriteUInt16(kReferenceVersion);
    object->id.Write(writer);
    writer.WriteUInt32(object->loadSize);
    object->StoredName().Write(writer);
    writer.WriteUInt8(1);  // the object's own chunk follows
    object->Write(*writer.stream);
}

namespace {

// Skips the inline chunk of a reference. For a class this program does not
// know, a chunk is skipped only when one follows: a standalone class has none.
bool SkipInlineChunk(cChunkReader& reader, bool knownType) {
    cObjectStream& stream = *reader.stream;
    if (!knownType) {
        uint64_t mark = stream.GetPosition();
        uint32_t misaligned = static_cast<uint32_t>(stream.GetOffset() & 3u);
        uint32_t next = 0;
        // A chunk starts at the next multiple of 4: at offset 6, 2 bytes of padding plus the
        // 4-byte marker need 6. With fewer bytes left the marker is not read.
        uint64_t need = (misaligned != 0 ? 4 - misaligned : 0) + 4;
        if (stream.BytesLeft() >= need) {
            stream.Seek(mark + need - 4);
            next = reader.ReadUInt32();
        }
        // Restored either way, so the skip below or the caller's next read starts where this one
        // did.
        stream.Seek(mark);
        if (next != cChunkWriter::kBeginMarker) {
            return reader.IsOk();
        }
    }
    cChunkReader inlineChunk;
    inlineChunk.SkipNestedChunk(stream);
    return reader.IsOk();
}

}  // namespace

bool cObjectHandle::Read(cChunkReader& reader, cMemPool* pool) {
    cObjectStream& stream = *reader.stream;
    int16_t classId = reader.ReadInt16();
    uint16_t version = reader.ReadUInt16();
    if (!reader.IsOk()) {
        return false;
    }
    // A null reference leaves value untouched, as does an object that is neither found nor
    // created, so a handle that may hold an old value must be cleared beforehand.
    if (classId < 0) {
        return true;
    }
    cGUID id;
    id.Read(reader);
    uint32_t loadSize = version >= 1 ? reader.ReadUInt32() : 0;
    cNameKey name;
    if (!stream.namesLeftOut) {
        name.Read(reader);
    }
    bool present = reader.ReadUInt8() != 0;
    if (!reader.IsOk()) {
        return false;
    }

    cType* type = cType::Find(static_cast<uint32_t>(classId));
    bool inlinable = stream.namesLeftOut || type == nullptr || !type->IsStandalone();
    bool nothingToCreate = stream.namesLeftOut && loadSize == 0;
    cFactory* factory = type != nullptr ? GetOwnerFactory(pool) : nullptr;

    // An existing object is used as it is, first from the pool's factory, then among shared ones;
    // the stored copy does not replace it.
    cObject* object = factory != nullptr ? factory->FindObjectById(type, &id, true) : nullptr;
    if (object == nullptr && type != nullptr) object = FindSharedObject(type, id, factory);
    bool created = false;
    bool inlineRead = false;
    if (object == nullptr && factory != nullptr && !nothingToCreate) {
        if (present) {
            // A standalone object comes from its file, another from the inline chunk, which is
            // then used up and must not be skipped again below.
            bool fromFile = !stream.namesLeftOut && type->IsStandalone();
            object = factory->CreateFromReference(type, id, loadSize, stream, fromFile);
            created = object != nullptr;
            inlineRead = created && !fromFile;
        } else if (inlinable) {
            object = factory->CreatePlaceholder(type, id, loadSize);
            created = object != nullptr;
            if (created) {
                object->flags |= stream.createdFlags;
            }
        }
    }
    // The chunk of an object that was found, or not created, is still in the stream and must be
    // passed to reach what follows.
    if (present && inlinable && !inlineRead && !SkipInlineChunk(reader, type != nullptr)) {
        return false;
    }
    if (created && (object->flags & cObject::kPlaceholder) != 0) {
        // Older files stored the marked name: its mark goes before one is added.
        // A damaged length may run past the text: the text ends at its first zero.
        int length = static_cast<int>(std::find(name.text, name.text + name.length, '\0') - name.text);
        if (length > 0 && name.text[length - 1] == '*') {
            --length;
        }
        // At most 18 characters leave room for the mark within 19: "Rock" becomes "Rock*", which
        // StoredName undoes.
        object->name.Format("%.*s*", std::min(length, 18), name.text);
    }
    if (object != nullptr) {
        value = object->handle.load(std::memory_order_acquire);
    }
    return reader.IsOk();
}

bool cObjectHandle::ReadArray(cChunkReader& reader, int32_t count, cObjectHandle* first) {
    if (count <= 0) {
        return reader.IsOk();
    }
    cMemPool* pool = cMemPool::FindOwner(first);
    for (int32_t i = 0; i < count; ++i) {
        // Read can leave value alone, so each handle starts at 0.
        first[i] = cObjectHandle{};
        if (!first[i].Read(reader, pool)) {
            return false;
        }
    }
    return reader.IsOk();
}

void cArrayElement<cObjectHandle>::WriteElements(cChunkWriter& writer, int32_t count, const cObjectHandle* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}

void cObjectHandle::WriteBits(cBitStream& stream) const {
    const cObject* object = Get();
    WriteCompactUInt32(stream, object != nullptr ? object->id.NetId() : 0u);
}

bool cObjectHandle::ReadBits(cBitStream& stream) {
    uint32_t netId = 0;
    const bool ok = ReadCompactUInt32(stream, &netId);
    const cObject* object = ok ? FindObjectByNetId(netId) : nullptr;  // a cut id never resolves
    // An object without kLoaded gives 0, yet the result stays true because the stream itself was
    // read correctly.
    value = object != nullptr && (object->flags & cObject::kLoaded) != 0 ? object->GetHandle().value : 0u;
    return ok;
}

const char* cObjectHandle::GetName() const {
    if (value == 0) {
        return "<none>";
    }
    cObject* object = Get();
    if (object == nullptr) {
        return "[???]";
    }
    if (object->name.length == 0) {
        return "( Unnamed )";
    }
    return object->name.text;
}

cObject* FindObjectByNetId(uint32_t netId) {
    if (netId == 0) {
        return nullptr;
    }
    platform::ScopedLock guard(TableLock());
    cObject* head = buckets[netId & (kBucketCount - 1)];
    if (head == nullptr) {
        return nullptr;
    }
    cObject* object = head;
    // The ring has no null end, so it is walked until head comes round again.
    do {
        if (object->id.NetId() == netId) {
            return object;
        }
        object = object->hashNext;
    } while (object != head);
    return nullptr;
}

cObject* GetFirstObject() {
    return FindFrom(0);
}

cObject* GetNextObject(cObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    uint32_t value = object->handle.load(std::memory_order_acquire);
    // An object unregistered during a walk ends it, so take the next one before unregistering.
    if (value == 0) {
        return nullptr;
    }
    return FindFrom((value & 0xFFFFu) + 1);
}

void ResetObjectTableHint() {
    platform::ScopedLock guard(TableLock());
    assert(GetFirstObject() == nullptr && "objects still registered");
    freeSlotHint = 0;
}
