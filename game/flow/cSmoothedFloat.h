#pragma once
// Values that move towards a goal with limited speed and acceleration, as
// the cameras smooth their field of view, fog, distances and angles. Each
// step takes the frame's seconds (dt) and their inverse (inv). Angles are in
// degrees. Plain records, main thread only.
#include "cCore/cVector3.h"
#include "game/script/gcTicks.h"

#include <cstdint>

class cBitStream;

struct cSmoothedFloat {
    float current = 0.0f;
    float goal = 0.0f;
    float velocity = 0.0f;
    float acceleration = 1.0f;  // a: share of the speed limit reachable in one second
    float gain = 1.0f;          // b: share of the distance wanted per second
    float maxSpeed = 100000.0f; // M

    void SetFactors(float a, float b, float m) {
        acceleration = a;
        gain = b;
        maxSpeed = m;
    }
    // Current and goal to value, at rest.
    void Settle(float value) {
        current = goal = value;
        velocity = 0.0f;
    }
    void Step(float dt, float inv);
    // Ticks above 0 limit the speed so the goal is reached over them; else
    // the value is taken at once.
    void SetGoal(float value, int32_t ticks);
    // current, goal, velocity, a, b, M as floats.
    void WriteBits(cBitStream& stream) const;
    bool ReadBits(cBitStream& stream);
    bool IsFinite() const;
};

struct cSmoothedVector {
    cVector3 current = {0, 0, 0, 0};
    cVector3 goal = {0, 0, 0, 0};
    cVector3 velocity = {0, 0, 0, 0};
    float acceleration = 1.0f;
    float gain = 1.0f;
    float maxSpeed = 100000.0f;

    void SetFactors(float a, float b, float m) {
        acceleration = a;
        gain = b;
        maxSpeed = m;
    }
    void Settle(const cVector3& value) {
        current = goal = value;
        velocity = {0, 0, 0, 0};
    }
    void Step(float dt, float inv);
    // Per component the shorter way round, wrapped once; pitch (y) kept in
    // [-89.9, 89.9].
    void StepAngles(float dt, float inv);
    void SetGoal(const cVector3& value, int32_t ticks);
    // current, goal, velocity as three floats each, then a, b, M.
    void WriteBits(cBitStream& stream) const;
    bool ReadBits(cBitStream& stream);
    bool IsFinite() const;
};

inline constexpr float kPitchLimit = 89.9f;
float ClampPitch(float pitch);
// The seconds of the ticks and their inverse (0 for no ticks).
void TicksToSeconds(int32_t ticks, float* outDt, float* outInv);

// The camera bits' pieces: a vector as x, y, z floats; a flag as one bit.
void WriteVectorBits(cBitStream& stream, const cVector3& v);
bool ReadVectorBits(cBitStream& stream, cVector3* v);
bool ReadFlagBit(cBitStream& stream, uint8_t* out);
bool IsFiniteVector(const cVector3& v);
