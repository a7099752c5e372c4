#pragma once
// Named sets: arrays of values indexed by the entries of an enumeration
// (value i belongs to entry i), kept as long as the enumeration once
// initialised. The kinds own their value arrays; the entities' layer derives
// its configuration sets from the same base. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcNamedSet : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kKeyVersion = 1;

    cObjectHandle enumeration;  // a gcEnumeration

    explicit gcNamedSet(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcNamedSet);
    // Resized to the enumeration's entry count when it resolves to an
    // enumeration that is not a placeholder; otherwise unchanged.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // New values are zero.
    [[nodiscard]] virtual bool Resize(int32_t count) = 0;                      // 13
    virtual int32_t GetCount() const = 0;                                      // 14

protected:
    // Begins the outer chunk (version 1) and writes the inner chunk
    // (version 1) with the enumeration; the kind writes its values.
    void BeginSetChunk(cChunkWriter& chunk, cObjectStream& stream) const;
    // Opens the outer chunk and reads the inner one into key. False, with
    // the outer chunk skipped and one line, for another version of either.
    bool OpenSetChunk(cChunkReader& chunk, cObjectStream& stream, cObjectHandle& key);
};

// The kinds with one plain value per entry.
template <class T>
class gcNamedSetOf : public gcNamedSet {
public:
    cArray<T> values;

    explicit gcNamedSetOf(cBase* owner = nullptr) : gcNamedSet(owner) {}

    // The shared chunk: the enumeration, u32 value count, the values.
    void Write(cObjectStream& stream) const override;
    // The stored values, then Initialise: cut or padded with zeros to the
    // enumeration's count when it resolves, exactly as stored when not.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    [[nodiscard]] bool Resize(int32_t count) override { return values.Resize(count); }
    int32_t GetCount() const override { return values.GetCount(); }
};

class gcFloatSet final : public gcNamedSetOf<float> {
public:
    explicit gcFloatSet(cBase* owner = nullptr) : gcNamedSetOf(owner) {}
    BRZ_DECLARE_CLASS(gcFloatSet);
};

// One byte per value, 0 or 1.
class gcBoolSet final : public gcNamedSetOf<uint8_t> {
public:
    explicit gcBoolSet(cBase* owner = nullptr) : gcNamedSetOf(owner) {}
    BRZ_DECLARE_CLASS(gcBoolSet);
};

// String references (table handle and key); (0, 0) names no string.
class gcStringSet final : public gcNamedSetOf<cEntryRef> {
public:
    explicit gcStringSet(cBase* owner = nullptr) : gcNamedSetOf(owner) {}
    BRZ_DECLARE_CLASS(gcStringSet);
};
