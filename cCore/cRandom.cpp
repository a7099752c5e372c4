/*
 * Turns a seed and a counter into repeatable random words, and words into floats, ranges and
 * directions. Random is the one function here that advances the counter, so restoring both words
 * with SeedRandom resumes the sequence exactly.
 */
#include "cCore/cRandom.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cGUID.h"
#include "platform/os/Clock.h"

#include <cmath>

namespace {

uint32_t randomSeed = 0;
uint32_t randomCounter = 0;

}  // namespace

uint32_t Random() {
    // Unsigned arithmetic wraps by design. With seed 0 and counter 0, x is 0 and the divisor 1, so
    // the first word is 0x5208F10F.
    uint32_t x = (randomSeed + randomCounter) * 59u + randomSeed;
    x ^= x << 13;
    randomCounter += 1;
    // The divisor uses the new counter; it is odd and never 0.
    return 0x5208F10Fu / ((randomCounter & 0xFFFFEu) | 1u) + (x * x * 15731u + 790753u) * x;
}

void GetRandomState(uint32_t& seed, uint32_t& counter) {
    seed = randomSeed;
    counter = randomCounter;
}

void SeedRandom(uint32_t seed, uint32_t counter) {
    randomSeed = seed;
    randomCounter = counter;
}

void SeedRandomFromClock() {
    SeedRandom(static_cast<uint32_t>(platform::CalendarSeconds()), 0);
}

float UnitFromWord(uint32_t word) {
    // The factor is just under 2^-32; with 2^-32 itself the largest word would round up to 1.0.
    return static_cast<float>(static_cast<double>(word) * static_cast<double>(2.3283060e-10f));
}

float RandomUnit() {
    return UnitFromWord(Random());
}

float RandomFloatSigned() {
    return 1.0f - 2.0f * RandomUnit();
}

int32_t IntInRangeFromUnit(float unit, int32_t lo, int32_t hi) {
    double width = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
    // For 1 to 6 the width is 6, so unit 0.5 gives 3 + 1 = 4. Unit 1.0 would give 7, which the cap
    // turns into 6.
    double value = std::trunc(static_cast<double>(unit) * width) + static_cast<double>(lo);
    double high = static_cast<double>(hi);
    return FloatToInt32(value < high ? value : high);
}

int32_t RandomIntInRange(int32_t lo, int32_t hi) {
    return IntInRangeFromUnit(UnitFromWord(NewUniqueWord()), lo, hi);
}

void RandomDirectionInCone(float halfAngleDegrees, cVector3& out) {
    float u1 = UnitFromWord(NewUniqueWord());
    float u2 = UnitFromWord(NewUniqueWord());
    // The tilt is uniform in angle, not over the cone's area, so directions crowd towards +y.
    float a = (1.0f - 2.0f * u1) * halfAngleDegrees;
    float azimuth = u2 * 360.0f;
    float sa = SinDegrees(a);
    out.x = CosDegrees(azimuth) * sa;
    out.y = CosDegrees(a);
    out.z = SinDegrees(azimuth) * sa;
}
