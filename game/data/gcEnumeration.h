#pragma once
// Enumerations: named value sets whose entries name events, states,
// relations, categories and options everywhere in the game. An entry is
// named by an entry reference (the enumeration's handle and the entry's key:
// index in bits 0-15, bit 16 set, a unique number in bits 17-30). An
// enumeration may extend a base; every look-up uses the root of that chain,
// whose entries, count and flags it shares. Main thread only.
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cNamed.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"

#include <cstdint>
#include <string>

class cFactory;
class gcEnumeration;

class gcEnumerationEntry final : public cNamed {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint8_t kReplicated = 0x1;  // sent with an entity's changed state

    uint32_t key = 0;
    uint8_t entryFlags = kReplicated;

    explicit gcEnumerationEntry(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(gcEnumerationEntry);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7: the name
    void CopyFrom(const cBase* other) override;                                // 12
};

// A reference to one entry: no field beyond the core's entry reference.
class gcEnumerationEntryRef : public cEntryRef {
public:
    gcEnumerationEntryRef() = default;
    gcEnumerationEntryRef(const cObjectHandle& enumeration, uint32_t key) : cEntryRef{enumeration, key} {}
    explicit gcEnumerationEntryRef(const cEntryRef& other) : cEntryRef(other) {}

    // The enumeration the handle names, or null.
    gcEnumeration* GetEnumeration() const;
    // The handle resolves and the enumeration has the entry offset places on.
    bool IsValid(int32_t offset) const;
    // (key & 0xFFFF) + offset when valid, else -1.
    int32_t GetIndex(int32_t offset) const;
    gcEnumerationEntry* GetEntry(int32_t offset) const;
    // (0, 0) when the handle does not resolve.
    gcEnumerationEntryRef Offset(int32_t offset) const;
    // Replaces text with the reference's text: with the enumeration's name
    // and "." when asked, then the entry's name, "<%i>" for an implicit
    // entry, "???" for a missing one, "<any>" or "<none>" for key 0.
    void ToString(std::string& text, bool allowAny, bool withEnumerationName) const;
    // The same, appended.
    void AppendText(std::string& text, bool allowAny, bool withEnumerationName) const;
};

static_assert(sizeof(gcEnumerationEntryRef) == 8);

// The text of a reference into a container of entries, shared by the
// enumerations and the string tables: index is the entry's index or -1,
// entry the entry object or null.
void AppendEntryRefText(std::string& text, const cObjectHandle& container, uint32_t key, bool allowAny,
                        bool withContainerName, int32_t index, const cBase* entry);

// Entry keys.
inline constexpr uint32_t kEntryKeyBit = 0x10000;
inline constexpr int32_t kMaxEntryIndex = 0xFFFF;
// The plain key of an index.
inline constexpr uint32_t PlainEntryKey(int32_t index) { return kEntryKeyBit | (static_cast<uint32_t>(index) & 0xFFFFu); }
// A key with a fresh unique number for an index.
uint32_t GenerateEntryKey(int32_t index);

class gcEnumeration final : public cObject {
public:
    static constexpr uint32_t kVersion = 3;
    // Flag bits.
    static constexpr uint8_t kSomeReplicated = 0x1;  // recomputed by Initialise
    static constexpr uint8_t kImplicit = 0x2;        // no entry objects, only a count
    static constexpr uint8_t kPlainKeys = 0x4;       // new and read keys take the plain form
    // The base chain is followed at most this far; a cycle ends it earlier.
    static constexpr uint32_t kMaxBaseSteps = 64;

    cObjectArray entries{this};  // owned gcEnumerationEntry; slots may be null
    uint8_t enumerationFlags = 0;
    uint32_t implicitCount = 0;
    cObjectHandle base;          // null for a root

    explicit gcEnumeration(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcEnumeration);
    // Version 3: the object part, the entries, flags, implicit count, base.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 to 3, then Initialise. Another version is skipped and the
    // enumeration keeps what it had.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // A root recomputes whether some entry is replicated.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // The last enumeration reached from this one along base handles that
    // resolve, stopping before one already passed.
    const gcEnumeration* GetRoot() const;
    gcEnumeration* GetRoot();

    int32_t GetEntryCount() const;
    bool HasImplicitEntries() const;
    bool HasPlainKeys() const;
    // (this enumeration's handle, key of the root's entry at index).
    gcEnumerationEntryRef GetEntryRef(int32_t index) const;
    // The root's entry offset places from the key's, when the key's own
    // entry carries the key; null for key 0 and implicit entries.
    gcEnumerationEntry* FindEntry(uint32_t key, int32_t offset) const;
    bool HasEntry(uint32_t key, int32_t offset) const;
    // The reference to the entry offset places on, with this enumeration's handle.
    gcEnumerationEntryRef OffsetEntry(uint32_t key, int32_t offset) const;
    // Appends entry to the root, keyed by its index; the enumeration takes
    // it. Past index 0xFFFF nothing is added (the caller keeps the entry)
    // and the key is 0.
    gcEnumerationEntryRef AddEntry(gcEnumerationEntry* entry);
    bool IsEntryReplicated(int32_t index) const;

    // A plain-keyed enumeration, not saved, with the id in factory's
    // enumeration group, named, with count entries named "???". Null
    // handle when the factory has no such group or the handle table is full.
    static cObjectHandle CreateBuiltIn(cFactory* factory, int32_t count, const char* name, const cGUID& id);

private:
    // The key for a new entry at index under the root's rule.
    uint32_t NewKey(int32_t index) const;
};

class gcEnumerationGroup final : public cGroupOf<gcEnumeration> {
public:
    // Lists all its members exactly when enumerations are not stored on their own.
    explicit gcEnumerationGroup(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(gcEnumerationGroup);
};

// Whether keys read for container take the plain form: its root is a
// plain-keyed enumeration. The look-up the core's reference reading asks.
bool EnumerationHasPlainKeys(cBase* container);
