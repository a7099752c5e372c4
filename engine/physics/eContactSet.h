#pragma once
// The result of one shape pair test: at most 32 contacts that share the
// pair's orientation (normals from the first shape toward the second), and
// the axis a separating-axis test stored when it proved the shapes apart.
// A caller clears the set before each test; contacts beyond 32 are dropped.
#include "cCore/cVector3.h"

#include <cstdint>

// The identity of a contact from one substep to the next: the feature codes
// of both sides and four identification bytes (sub-parts, then parts).
struct eContactIdentity {
    uint16_t featureA = 0;
    uint16_t featureB = 0;
    uint8_t partBytes[4] = {};
};
static_assert(sizeof(eContactIdentity) == 8);

// A feature code: bits 0-3 the kind, bits 4-9 the first index, bits 10-15 the
// low 6 bits of the second index.
constexpr uint16_t MakeFeatureCode(uint32_t kind, uint32_t first, uint32_t second) {
    return uint16_t((kind & 0xF) | ((first & 0x3F) << 4) | ((second & 0x3F) << 10));
}

// Both codes from (kind, first, second) of each side; the identification bytes cleared.
void MakeContactFeatureIds(eContactIdentity& id, uint32_t kindA, uint32_t firstA, uint32_t secondA, uint32_t kindB,
                           uint32_t firstB, uint32_t secondB);

struct alignas(16) eContact {
    cVector3 normal;  // unit, from the first shape toward the second
    cVector3 pointA;  // world
    cVector3 pointB;  // world
    float depth = 0.0f;
    eContactIdentity id;
    uint32_t spare = 0;  // not carried by Append
};
static_assert(sizeof(eContact) == 64);

struct alignas(16) eContactSet {
    static constexpr int32_t kCapacity = 32;

    cVector3 separatingAxis = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t separated = 0;
    int32_t count = 0;
    eContact contacts[kCapacity];

    // What a caller does before a pair test.
    void Clear() {
        separated = 0;
        count = 0;
    }
    // Copies all of the contact but its spare word; nothing once 32 are held.
    void Append(const eContact& contact);
    // Negates the normals of the contacts from index first on.
    void FlipNormals(int32_t first = 0);
    // The first two identification bytes of every contact.
    void SetPartBytesA(uint8_t a, uint8_t b);
    // The last two.
    void SetPartBytesB(uint8_t a, uint8_t b);
    // Stores the axis, normalised, and sets the separated flag.
    void SetSeparated(const cVector3& axis);
};

// Negates the normals of the contacts a routine added from index first on,
// having produced them with the shapes the other way round; contacts the set
// held before keep theirs. Returns produced.
inline bool FlipIfProduced(int32_t first, bool produced, eContactSet* result) {
    if (produced) result->FlipNormals(first);
    return produced;
}
