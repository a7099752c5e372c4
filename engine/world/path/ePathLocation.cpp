/*
 * Keeps a follower's place on a path as parameters and carries them over a bit stream. The path is
 * looked up from its handle on each call, so no pointer to it is kept. Set and Advance settle
 * current first and then call LookAhead, which derives the aim from current and the side on which
 * end lies.
 */
#include "engine/world/path/ePathLocation.h"

#include "cCore/cBitStream.h"
#include "engine/world/eWorldLog.h"
#include "engine/world/path/ePath.h"

#include <cmath>

namespace {

constexpr int32_t kParameterIntegerBits = 10;
constexpr int32_t kParameterFractionBits = 10;
constexpr float kSecondsPerTick = 0.0016666667f;

}  // namespace

ePath* ePathLocation::GetPath() const {
    ePath* found = ePath::Cast(path.Get());
    return found != nullptr && found->nodes.GetCount() > 0 ? found : nullptr;
}

void ePathLocation::Set(const cObjectHandle& handle, const cVector3& point, float startFraction, float endFraction,
                        bool startAtNearest, bool useHeight) {
    // Stored before the lookup: a handle that gives no path still replaces the old one, while the
    // three parameters keep their values.
    path = handle;
    const ePath* on = GetPath();
    if (on == nullptr) return;
    const float last = on->GetLastIndex();
    const float start = on->ParameterAtDistance(on->length * startFraction, 0.0f, last);
    end = on->ParameterAtDistance(on->length * endFraction, 0.0f, last);
    float squared = 0.0f;
    current = startAtNearest ? on->NearestParameter(point, 0.0f, last, useHeight, on->length, squared) : start;
    // A limit of 0 keeps the distance test from firing, since 0.4 squared is above 0.
    LookAhead(0.1f, 0.0f);
}

void ePathLocation::LookAhead(float step, float limit) {
    const ePath* on = GetPath();
    if (on == nullptr) return;
    // ReadBits doesn't check parameters against the path, so current is clamped here and end where
    // it is compared.
    current = on->Clamp(current);
    // With step 0.5 the bound is 2 squared, so a limit of 4 or more aims at current. The huge
    // kNothingExamined of an empty walk ends up here too.
    if ((4.0f * step) * (4.0f * step) <= limit) {
        lookAhead = current;
        return;
    }
    const float d = on->GetDistanceAt(current);
    const float last = on->GetLastIndex();
    // The aim is rounded outward to a whole node: forward 2.6 becomes 3, backward 2.1 becomes 2.
    if (on->Clamp(end) < current) {
        lookAhead = std::fmax(std::floor(on->ParameterAtDistance(d - step, current, 0.0f)), 0.0f);
    } else {
        lookAhead = std::fmin(std::ceil(on->ParameterAtDistance(d + step, current, last)), last);
    }
}

bool ePathLocation::Advance(float ticks, float speed, const cVector3& point, bool useHeight) {
    const ePath* on = GetPath();
    if (on == nullptr) return true;
    // Written as a negation so that a NaN speed also returns false.
    if (!(std::fabs(speed) > 1e-5f)) return false;
    const float travel = speed * ticks * kSecondsPerTick;
    float squared = 0.0f;
    current = on->NearestParameter(point, current, end, useHeight, travel, squared);
    LookAhead(travel, squared);
    // What is left is measured along the path: with speed 3 and 20 ticks travel is 0.1, so 0.08
    // left counts as reached.
    return std::fabs(on->GetDistanceAt(current) - on->GetDistanceAt(end)) <= std::fabs(travel);
}

void ePathLocation::WriteBits(cBitStream& stream) const {
    path.WriteBits(stream);
    bool clamped = false;
    for (float value : {lookAhead, end, current}) {
        // The write stands left of ||, so a clamped value doesn't stop the later ones from being
        // sent.
        clamped = stream.WriteFixedSaturated(value, kParameterIntegerBits, kParameterFractionBits, false) || clamped;
    }
    if (clamped) {
        WorldLog("ePathLocation: parameters %g, %g, %g beyond the network range, sent clamped", lookAhead, end,
                 current);
    }
}

bool ePathLocation::ReadBits(cBitStream& stream) {
    bool ok = path.ReadBits(stream);
    for (float* value : {&lookAhead, &end, &current}) {
        // Same order as WriteBits; the read stands left of &&, so a failure doesn't skip the
        // remaining fields.
        ok = stream.ReadFixed(value, kParameterIntegerBits, kParameterFractionBits, false) && ok;
    }
    return ok;
}
