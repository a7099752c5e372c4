/*
 * Moves a float, a vector or a set of angles towards a goal with limited speed and acceleration.
 * SetGoal stores the goal and derives maxSpeed from the time allowed, or jumps there at once; each
 * Step then changes velocity and moves current by it. The steps take a time step and its inverse,
 * which TicksToSeconds supplies as a pair. The bit stream functions carry the whole state, in the
 * same order for writing and reading.
 */
#include "game/flow/cSmoothedFloat.h"

#include "cCore/cBitStream.h"
#include "cCore/cMath.h"

#include <cmath>
#include <initializer_list>

namespace {

// The velocity change of one step of a float towards distance.
float FloatStepChange(float distance, float velocity, float a, float b, float m, float inv) {
    // The result is an acceleration that the caller multiplies by dt. With distance 10, velocity
    // 0, a 0.1, b 0.5, m 20 and inv 10, wanted is 50 clamped to 20, change is 200 and limit is 20,
    // so 20 is returned; over a dt of 0.1 velocity grows by 2.
    const float wanted = ClampToRange(b * inv * distance, -m, m);
    const float change = (wanted - velocity) * inv;
    const float limit = a * m * inv;
    if (std::fabs(change) < limit) return change;
    // slowing down is never limited
    if ((wanted >= 0.0f) == (velocity >= 0.0f) && std::fabs(velocity) > std::fabs(wanted)) return change;
    return ClampToRange(change, -limit, limit);
}

}  // namespace

void WriteVectorBits(cBitStream& stream, const cVector3& v) {
    stream.WriteFloat(v.x, false);
    stream.WriteFloat(v.y, false);
    stream.WriteFloat(v.z, false);
}

bool ReadVectorBits(cBitStream& stream, cVector3* v) {
    // Each read is made even after a failed one, and only the combined result tells the caller.
    bool ok = stream.ReadFloat(&v->x, false);
    ok = stream.ReadFloat(&v->y, false) && ok;
    ok = stream.ReadFloat(&v->z, false) && ok;
    // The fourth component is not in the stream, so it is set here.
    v->w = 0.0f;
    return ok;
}

bool ReadFlagBit(cBitStream& stream, uint8_t* out) {
    // Starts at 0 so that a failed read that leaves it alone gives a cleared flag.
    uint8_t bit = 0;
    const bool ok = stream.ReadBit(&bit);
    *out = bit != 0 ? 1 : 0;
    return ok;
}

bool IsFiniteVector(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float ClampPitch(float pitch) { return ClampToRange(pitch, -kPitchLimit, kPitchLimit); }

// Zero ticks give 0 for both outputs instead of dividing by zero, and a Step with that pair
// changes nothing.
void TicksToSeconds(int32_t ticks, float* outDt, float* outInv) {
    *outDt = float(ticks) * kSecondsPerTick;
    *outInv = *outDt != 0.0f ? 1.0f / *outDt : 0.0f;
}

void cSmoothedFloat::Step(float dt, float inv) {
    velocity += FloatStepChange(goal - current, velocity, acceleration, gain, maxSpeed, inv) * dt;
    // Uses the velocity just updated, so the order of these two lines matters.
    current += velocity * dt;
}

void cSmoothedFloat::SetGoal(float value, int32_t ticks) {
    goal = value;
    if (ticks > 0) {
        // The speed that covers the distance in the given time: 6 units over ticks worth 2 seconds
        // give 3. Velocity is kept, so a new goal doesn't interrupt the motion.
        maxSpeed = std::fabs(value - current) / (float(ticks) * kSecondsPerTick);
    } else {
        current = value;
        velocity = 0.0f;
    }
}

void cSmoothedFloat::WriteBits(cBitStream& stream) const {
    for (float value : {current, goal, velocity, acceleration, gain, maxSpeed}) stream.WriteFloat(value, false);
}

bool cSmoothedFloat::ReadBits(cBitStream& stream) {
    bool ok = true;
    // Must list the fields in the order WriteBits does, as the stream holds bare values.
    for (float* value : {&current, &goal, &velocity, &acceleration, &gain, &maxSpeed})
        ok = stream.ReadFloat(value, false) && ok;
    return ok;
}

bool cSmoothedFloat::IsFinite() const {
    for (float value : {current, goal, velocity, acceleration, gain, maxSpeed})
        if (!std::isfinite(value)) return false;
    return true;
}

void cSmoothedVector::Step(float dt, float inv) {
    cVector3 toGoal;
    toGoal.SetSubtract(goal, current);
    const float distance = toGoal.Length();
    cVector3 direction = {0, 0, 0, 0};
    // At the goal the direction stays zero, which avoids dividing by a zero length.
    if (distance != 0.0f) direction.SetScaled(toGoal, 1.0f / distance);
    const float speed = distance * inv * gain;
    cVector3 wanted;
    wanted.SetScaled(direction, ClampToRange(speed, -maxSpeed, maxSpeed));

    cVector3 error;
    error.SetSubtract(wanted, velocity);
    const float errorLength = error.Length();
    // A vector resting on its wanted velocity has no direction to change in.
    cVector3 errorDirection = {0, 0, 0, 0};
    if (errorLength != 0.0f) errorDirection.SetScaled(error, 1.0f / errorLength);
    const float change = errorLength * inv;
    // Limits the length of the change as a whole, not each axis, so the change keeps its
    // direction.
    const float limit = acceleration * maxSpeed * inv;
    float c = limit;
    if (change <= limit) {
        c = change;
    } else if (velocity.Dot(wanted) >= 0.0f && velocity.Length() > speed) {
        // Braking takes the full change. The test uses speed before its clamp, so a velocity above
        // maxSpeed but below speed is still limited.
        c = change;
    }
    velocity.SetAddScaled(velocity, errorDirection, c * dt);
    current.SetAddScaled(current, velocity, dt);
}

void cSmoothedVector::StepAngles(float dt, float inv) {
    for (int axis = 0; axis < 3; ++axis) {
        float distance = goal.Get(axis) - current.Get(axis);
        // Takes the short way round: from -170 to 170 the difference of 340 becomes -20.
        if (std::fabs(distance) > 180.0f) distance += distance > 0.0f ? -360.0f : 360.0f;
        float speed = velocity.Get(axis);
        speed += FloatStepChange(distance, speed, acceleration, gain, maxSpeed, inv) * dt;
        velocity.Set(axis, speed);
        current.Set(axis, WrapAngleDegrees(current.Get(axis) + speed * dt));
    }
    // The y axis is the pitch; it is clamped after wrapping, while its velocity and goal are left
    // as they are.
    current.y = ClampPitch(current.y);
}

void cSmoothedVector::SetGoal(const cVector3& value, int32_t ticks) {
    goal = value;
    if (ticks > 0) {
        cVector3 difference;
        difference.SetSubtract(value, current);
        maxSpeed = difference.Length() / (float(ticks) * kSecondsPerTick);
    } else {
        // Clearing velocity as well keeps the next Step from drifting off the goal.
        current = value;
        velocity = {0, 0, 0, 0};
    }
}

void cSmoothedVector::WriteBits(cBitStream& stream) const {
    WriteVectorBits(stream, current);
    WriteVectorBits(stream, goal);
    WriteVectorBits(stream, velocity);
    for (float value : {acceleration, gain, maxSpeed}) stream.WriteFloat(value, false);
}

bool cSmoothedVector::ReadBits(cBitStream& stream) {
    // Twelve floats in all, three for each vector and then the three settings, matching WriteBits.
    bool ok = ReadVectorBits(stream, &current);
    ok = ReadVectorBits(stream, &goal) && ok;
    ok = ReadVectorBits(stream, &velocity) && ok;
    for (float* value : {&acceleration, &gain, &maxSpeed}) ok = stream.ReadFloat(value, false) && ok;
    return ok;
}

bool cSmoothedVector::IsFinite() const {
    // ReadBits doesn't test what it stores, so this is how a caller can detect a NaN or infinity.
    return IsFiniteVector(current) && IsFiniteVector(goal) && IsFiniteVector(velocity) && std::isfinite(acceleration) &&
           std::isfinite(gain) && std::isfinite(maxSpeed);
}
