/*
 * Derives a camera eye and its angles from a followed entity, and mixes two such records into one.
 * A target first smooths its anchor height in UpdateAnchor; Evaluate then builds eye, angles and
 * aim from the smoothed values. A mode keeps its unmodified pose in position and baseAngles and
 * derives angles, then eye, from them, so ApplyAngleOffset has to run before PlaceEye. Blend
 * expects both modes to be up to date and stores angle differences in the newer one, which links
 * one frame's blend to the next. The stream methods depend on writing and reading fields in the
 * same order.
 */
#include "game/flow/gcCameraMode.h"

#include "cCore/cBitStream.h"
#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"

#include <cmath>
#include <initializer_list>

namespace {

float Lerp(float a, float b, float f) { return a + f * (b - a); }

}  // namespace

cVector3 DirectionFromAngles(float heading, float pitch) {
    cVector3 direction = {0, 0, 0, 0};
    direction.SetFromHeadingPitch(heading, pitch);
    return direction;
}

// ---- Target ----

void gcCameraTarget::WriteBits(cBitStream& stream) const {
    // No tags or lengths are written between fields, so a field added, dropped or moved here needs
    // the same change in ReadBits. The headingGoalOn bit goes out twice, in third and in last
    // place, and ReadBits takes both.
    entity.WriteBits(stream);
    stream.WriteInt(node, 32, false);
    stream.WriteBit(headingGoalOn != 0);
    heightOffset.WriteBits(stream);
    anchorHeight.WriteBits(stream);
    stream.WriteFloat(desiredDistance, false);
    distance.WriteBits(stream);
    stream.WriteFloat(radiusMinimum, false);
    viewAngles.WriteBits(stream);
    orbitAngles.WriteBits(stream);
    turnRate.WriteBits(stream);
    orbitOffset.WriteBits(stream);
    WriteVectorBits(stream, previousAnchor);
    stream.WriteBit(anglesHeld != 0);
    stream.WriteBit(supportedRiseOnly != 0);
    stream.WriteBit(headingGoalOn != 0);
}

bool gcCameraTarget::ReadBits(cBitStream& stream) {
    // Each read stands to the left of && so that it still runs after an earlier failure. That lets
    // a bad record be read to its end while ok remembers the failure.
    bool ok = entity.ReadBits(stream);
    ok = stream.ReadInt(&node, 32, false) && ok;
    ok = ReadFlagBit(stream, &headingGoalOn) && ok;
    ok = heightOffset.ReadBits(stream) && ok;
    ok = anchorHeight.ReadBits(stream) && ok;
    ok = stream.ReadFloat(&desiredDistance, false) && ok;
    ok = distance.ReadBits(stream) && ok;
    ok = stream.ReadFloat(&radiusMinimum, false) && ok;
    ok = viewAngles.ReadBits(stream) && ok;
    ok = orbitAngles.ReadBits(stream) && ok;
    ok = turnRate.ReadBits(stream) && ok;
    ok = orbitOffset.ReadBits(stream) && ok;
    ok = ReadVectorBits(stream, &previousAnchor) && ok;
    ok = ReadFlagBit(stream, &anglesHeld) && ok;
    ok = ReadFlagBit(stream, &supportedRiseOnly) && ok;
    ok = ReadFlagBit(stream, &headingGoalOn) && ok;  // the last value wins
    // A node the model does not have is its root.
    cObject* followed = GetEntity();
    // This check needs the entity handle read above. An unresolved entity gives a count of 0, so a
    // stored node of 0 or more falls back to -1; with 12 nodes, -1 to 11 are kept and 12 becomes
    // -1.
    const int32_t count = followed != nullptr ? Call(FlowServices().entities.nodeCount, 0, followed) : 0;
    if (node < -1 || node >= count) node = -1;
    return ok;
}

bool gcCameraTarget::IsFinite() const {
    return heightOffset.IsFinite() && anchorHeight.IsFinite() && std::isfinite(desiredDistance) &&
           distance.IsFinite() && std::isfinite(radiusMinimum) && viewAngles.IsFinite() && orbitAngles.IsFinite() &&
           turnRate.IsFinite() && orbitOffset.IsFinite() && IsFiniteVector(previousAnchor);
}

cObject* gcCameraTarget::GetEntity() const { return ResolveEntity(entity); }

bool gcCameraTarget::GetNodeTranslation(cVector3* out) const {
    *out = {0, 0, 0, 0};
    // The handle is resolved on each call instead of keeping a pointer, so a handle that stops
    // resolving is noticed here and leaves the output at the origin.
    cObject* followed = GetEntity();
    if (followed == nullptr) return false;
    cTransform matrix;
    matrix.SetIdentity();
    if (!Call(FlowServices().entities.nodeMatrix, false, followed, node, &matrix)) return false;
    *out = matrix.translation;
    // Clears the w that came with the matrix, so sums made with this point leave w at zero.
    out->w = 0.0f;
    return true;
}

cVector3 gcCameraTarget::GetAnchorPosition() const {
    cVector3 anchor;
    // The result is not tested: without a node the anchor is the origin raised by the height
    // offset.
    GetNodeTranslation(&anchor);
    anchor.z += heightOffset.current;
    return anchor;
}

// Steps the height offset, picks a goal for the anchor height, then moves the smoothed height
// towards it. Only z is smoothed here; x and y follow the node directly.
bool gcCameraTarget::UpdateAnchor(gcCameraState& state, float dt, float inv, cVector3* outAnchor) {
    heightOffset.Step(dt, inv);
    cVector3 anchor = GetAnchorPosition();
    bool hit = false;
    // Applies when the node is level with the goal or above it. The goal then stays put unless the
    // cast below hits, so a jump in open space does not lift the camera, while a drop below the
    // goal is followed through the else branch.
    if (supportedRiseOnly != 0 && anchorHeight.goal <= anchor.z) {
        cVector3 below = anchor;
        below.z = anchorHeight.current;
        const float radius = gcViewport::GetNearClipRadius(state, radiusMinimum);
        // A gap shorter than half the sphere's radius is not worth a cast and leaves the goal as
        // it was.
        if (anchor.z - below.z >= 0.5f * radius) {
            if (gcViewport::CastCameraSphere(state, GetEntity(), state.castMask, anchor, &below, radius, 0,
                                             nullptr)) {
                // Rises only half of the remaining gap per update: with the node at 4 and the
                // smoothed height at 2, the goal becomes 3.
                anchorHeight.goal = (anchor.z + anchorHeight.current) * 0.5f;
                hit = true;
            }
        }
    } else {
        anchorHeight.goal = anchor.z;
    }
    // Has to precede the step, which uses this limit. The limit grows with the gap and stops
    // growing at 15 units: a gap of 2 gives 13, a gap of 40 gives 97.5.
    anchorHeight.maxSpeed = std::fmin(std::fabs(anchorHeight.goal - anchorHeight.current), 15.0f) * 6.5f;
    anchorHeight.Step(dt, inv);
    anchor.z = anchorHeight.current;
    *outAnchor = anchor;
    return hit;
}

void gcCameraTarget::Evaluate(cVector3* outEye, cVector3* outAngles, cVector3* outAim,
                              const cVector3& offsetAngles) const {
    cVector3 aim;
    // Takes x and y fresh from the node but z from the smoothed height, so the result is current
    // only once UpdateAnchor has run for the frame.
    GetNodeTranslation(&aim);
    aim.z = anchorHeight.current;
    cVector3 angles = viewAngles.current;
    angles.y = ClampPitch(angles.y);
    const float h = angles.x;
    // The offset is subtracted after the clamp, so it moves the eye without changing the pitch
    // handed back in outAngles.
    const float p = angles.y - offsetAngles.y;
    const float r = offsetAngles.x;
    const float sinH = SinDegrees(h), cosH = CosDegrees(h), cosP = CosDegrees(p), sinR = SinDegrees(r),
                cosR = CosDegrees(r);
    // With no sideways offset this is the same direction DirectionFromAngles gives. Heading 0,
    // pitch 0 and distance 5 give (0, 1, 0), which puts the eye 5 units from the aim point along
    // -y.
    const cVector3 direction = {-sinR * cosH - sinH * cosP * cosR, cosH * cosP * cosR - sinR * sinH, SinDegrees(p),
                                0.0f};
    outEye->SetAddScaled(aim, direction, -distance.current);
    outEye->w = 0.0f;
    *outAngles = angles;
    if (outAim != nullptr) *outAim = aim;
}

// ---- Mode ----

void gcCameraMode::ApplyAngleOffset() {
    // Starts from baseAngles each time, so calling it again does not add the offset twice.
    angles.x = WrapAngleDegrees(baseAngles.x + offsetAngles.current.x);
    angles.y = ClampPitch(baseAngles.y + offsetAngles.current.y);
    angles.z = WrapAngleDegrees(baseAngles.z + offsetAngles.current.z);
    angles.w = 0.0f;
}

void gcCameraMode::PlaceEye(const cVector3& targetPoint, float pullDistance) {
    eye.SetAddScaled(targetPoint, DirectionFromAngles(angles.x, angles.y), -pullDistance);
    eye.w = 0.0f;
}

void gcCameraMode::WriteBits(cBitStream& stream) const {
    stream.WriteInt(int32_t(kind), 32, false);
    stream.WriteBit(orbitBlend != 0);
    stream.WriteBit(pullBack != 0);
    for (const cVector3* v : {&position, &baseAngles, &eye, &angles}) WriteVectorBits(stream, *v);
    WriteCompactUInt32(stream, uint32_t(elapsed));
    WriteCompactUInt32(stream, uint32_t(blendTicks));
    offsetAngles.WriteBits(stream);
    target.WriteBits(stream);
}

bool gcCameraMode::ReadBits(cBitStream& stream) {
    uint32_t storedKind = 0;
    bool ok = stream.ReadUInt(&storedKind, 32, false);
    // Read as unsigned, so a negative stored value also fails the range test and becomes kFixed.
    kind = storedKind >= kFixed && storedKind < kKindCount ? storedKind : kFixed;
    ok = ReadFlagBit(stream, &orbitBlend) && ok;
    ok = ReadFlagBit(stream, &pullBack) && ok;
    for (cVector3* v : {&position, &baseAngles, &eye, &angles}) ok = ReadVectorBits(stream, v) && ok;
    ok = ReadCompactInt32(stream, &elapsed) && ok;
    ok = ReadCompactInt32(stream, &blendTicks) && ok;
    ok = offsetAngles.ReadBits(stream) && ok;
    ok = target.ReadBits(stream) && ok;
    return ok;
}

bool gcCameraMode::IsFinite() const {
    return IsFiniteVector(position) && IsFiniteVector(baseAngles) && IsFiniteVector(eye) && IsFiniteVector(angles) && offsetAngles.IsFinite() &&
           target.IsFinite();
}

cVector3 gcCameraMode::BlendAngles(float f, const cVector3& from, const cVector3& to, cVector3& memory) {
    cVector3 out = {0, 0, 0, 0};
    for (int axis : {0, 2}) {
        const float wrappedMemory = WrapAngleDegrees(memory.Get(axis));
        const float difference = AngleDifferenceDegrees(from.Get(axis), to.Get(axis));
        // Memory holds the unwrapped turn and moves by the shortest correction, so the blend keeps
        // its turning direction. If it holds 170 and the difference becomes -175, the correction
        // of -345 wraps to 15 and memory becomes 185, not -175.
        memory.Set(axis, memory.Get(axis) + WrapAngleDegrees(difference - wrappedMemory));
        out.Set(axis, WrapAngleDegrees(from.Get(axis) + f * memory.Get(axis)));
    }
    memory.y = to.y - from.y;
    out.y = ClampPitch(from.y + f * memory.y);
    return out;
}

// Not symmetric: b supplies the blend time, the orbit choice and the angle memory, which is
// written here, so b must be the stored record and not a copy.
gcCameraMode gcCameraMode::Blend(const gcCameraMode& a, gcCameraMode& b, float nearDistance) {
    // Blend ticks below 1 count as a completed blend.
    float f = 1.0f;
    if (b.blendTicks >= 1) {
        // Caps the share at 1 for a mode that has run past its blend time; 900 elapsed of 600
        // counts as 600.
        const int32_t elapsed = b.elapsed < b.blendTicks ? b.elapsed : b.blendTicks;
        f = SmoothStep(float(elapsed) / float(b.blendTicks), 0.0f, 1.0f);
    }
    gcCameraMode result;
    if (b.orbitBlend != 0 && b.target.GetEntity() != nullptr) {
        result.kind = kOrbit;
        result.target = b.target;
        // Mixing distance, heights and view angles before placing the eye makes it swing around
        // b's entity instead of cutting straight across.
        result.target.distance.current = Lerp(a.target.distance.current, b.target.distance.current, f);
        result.target.heightOffset.current = Lerp(a.target.heightOffset.current, b.target.heightOffset.current, f);
        result.target.anchorHeight.current = Lerp(a.target.anchorHeight.current, b.target.anchorHeight.current, f);
        result.target.viewAngles.current =
            BlendAngles(f, a.target.viewAngles.current, b.target.viewAngles.current, b.blendMemory[1]);
        // Keeps the mixed target in the result, so a further orbit blend on top can start from
        // these values.
        result.orbitBlend = 1;
        result.pullBack = b.pullBack;
        const cVector3 noOffset = {0, 0, 0, 0};
        result.target.Evaluate(&result.position, &result.baseAngles, nullptr, noOffset);
        result.offsetAngles.current =
            BlendAngles(f, a.offsetAngles.current, b.offsetAngles.current, b.blendMemory[2]);
        result.ApplyAngleOffset();
        const float pullA = a.pullBack != 0 ? nearDistance : 0.0f;
        const float pullB = b.pullBack != 0 ? nearDistance : 0.0f;
        result.eye = result.position;
        // Has to follow ApplyAngleOffset, as the pull runs along the final angles. If only b pulls
        // back, a near distance of 0.1 at f = 0.5 moves the eye by 0.05.
        result.PlaceEye(result.position, Lerp(pullA, pullB, f));
    } else {
        result.kind = kFixed;
        result.eye.SetLerp(a.eye, b.eye, f);
        result.eye.w = 0.0f;
        result.angles = BlendAngles(f, a.angles, b.angles, b.blendMemory[0]);
        // The collapsed record keeps its place when it is updated again.
        result.position = result.eye;
        // UpdateModes rebuilds angles from baseAngles and eye from position, so both sources must
        // hold the blended pose.
        result.baseAngles = result.angles;
    }
    return result;
}
