#pragma once
// The game's deterministic generator: one global state (seed, counter), used
// from the main thread only. Peers stay in step by exchanging the two state
// words and comparing the next value. The range and cone draws take their
// words from the clock-seeded id generator instead, which is never exchanged.
#include "cCore/cVector3.h"

#include <cstdint>

uint32_t Random();
void GetRandomState(uint32_t& seed, uint32_t& counter);
void SeedRandom(uint32_t seed, uint32_t counter);
// Start-up: seed from the calendar time in seconds (low 32 bits), counter 0.
void SeedRandomFromClock();

// A 32-bit word as a float in [0, 1): word * 2.3283060e-10 in double, rounded once.
float UnitFromWord(uint32_t word);
float RandomUnit();
// In (-1, 1].
float RandomFloatSigned();
// The range arithmetic of the integer draws: min(hi, trunc(unit * (hi - lo + 1)) + lo),
// the width and product in double so that no range overflows.
int32_t IntInRangeFromUnit(float unit, int32_t lo, int32_t hi);
int32_t RandomIntInRange(int32_t lo, int32_t hi);
// A unit vector around +y within halfAngleDegrees of it; w untouched.
void RandomDirectionInCone(float halfAngleDegrees, cVector3& out);
