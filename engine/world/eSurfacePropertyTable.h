#pragma once
// The kinds of material (named entries, index = kind number) and, for every
// unordered pair of kinds, the four contact values the physics uses when two
// surfaces of those kinds touch. Row a holds the pairs (a, a) to (a, n - 1).
#include "cCore/cArray.h"
#include "cCore/cNamed.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"

#include <cstdint>

// One entry of a table: its name and a value stored and copied unchanged.
class eSurfaceProperty final : public cNamed {
public:
    static constexpr uint32_t kVersion = 1;

    uint32_t value = 0;

    explicit eSurfaceProperty(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(eSurfaceProperty);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};

// The contact values of one pair of kinds.
struct eSurfacePairRecord {
    float restitution = 0.3f;
    float friction = 0.5f;
    float rollingFriction = 0.1f;
    float rollingRadius = 0.01f;
};

// Stored as its four floats.
template <>
struct cArrayElement<eSurfacePairRecord> {
    static constexpr uint32_t kLeastStoredBytes = 16;
    static bool ReadElements(cChunkReader& reader, int32_t count, eSurfacePairRecord* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const eSurfacePairRecord* first);
};

class eSurfacePropertyTable final : public cObject {
public:
    static constexpr uint32_t kVersion = 2;

    cObjectArray properties{this};            // eSurfaceProperty
    cArray<cArray<eSurfacePairRecord>> rows;  // freed before the properties

    explicit eSurfacePropertyTable(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eSurfacePropertyTable);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 1 and 2; rows are then fitted to the properties.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // When the row count differs from the property count: one row per
    // property, row i of n - i records, new records with the created values
    // and the others kept.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    // The properties, cloned, and every row.
    void CopyFrom(const cBase* other) override;                               // 12

    // The record of the kinds' pair, in either order; null when a kind is
    // negative or its pair lies outside the rows.
    const eSurfacePairRecord* GetPairValues(int32_t i, int32_t j) const;
};
