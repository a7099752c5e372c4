#pragma once
// A controller's attack record: current, pending and two queued attacks, the
// objects hit by the current attack's sweeps and the previous positions of
// its hit points, with its network form. Installed as the entities' attack
// state calls at start-up. Main thread only.
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

#include <cstdint>

class cBitStream;
class cObjectArray;
class gcEntityAttack;

struct alignas(16) gcAttackState {
    static constexpr int32_t kHitPointLimit = 8;
    static constexpr int32_t kHitListSize = 4;

    gcEntityAttack* current = nullptr;
    gcEntityAttack* pending = nullptr;  // current once its configuration is
    gcEntityAttack* queued[2] = {};
    uint8_t takenMask = 0;  // bit i: queued place i was taken
    // Handles, so an object destroyed and replaced never counts as already hit.
    cObjectHandle hits[kHitListSize];
    cVector3 positions[kHitPointLimit];

    // Every field but the positions.
    void Clear();
    bool IsHit(const cObject* object) const;
    // Into the first free place, the first place when all are taken.
    void AddHit(const cObject* object);
};

// One bit present; one bit custom and the custom attack's network id, or
// one bit found and the set (5 bits) and element (6 bits) indices, compact.
// An attack beyond set 32 or element 64 travels as not found.
void WriteAttackRef(cBitStream& stream, const cObjectArray& attackSets, const gcEntityAttack* attack);
// Indices outside the local sets and ids naming anything but a custom attack
// read as none. False when the stream ran out.
bool ReadAttackRef(cBitStream& stream, const cObjectArray& attackSets, gcEntityAttack** out);
// Current and pending; with full the queued two and the 2-bit mask.
void WriteAttackState(const gcAttackState& state, cBitStream& stream, const cObjectArray& attackSets, bool full);
bool ReadAttackState(gcAttackState& state, cBitStream& stream, const cObjectArray& attackSets, bool full);

// Installs the record as the entities' attack state calls.
void InstallEntityAttackStates();
