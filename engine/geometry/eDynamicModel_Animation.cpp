// Animation of dynamic models: the layer stack, partial slots, bone
// overrides, aim records, the bone composition and the pose-driven bodies.
#include "engine/geometry/eDynamicModel.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/eShape.h"

#include <algorithm>

namespace {

const eAnimation* AnimationOf(const eAnimationLayer& layer) { return eAnimation::Cast(layer.animation.Get()); }

void EmptyLayer(eAnimationLayer& layer) { layer = eAnimationLayer{}; }

// The start time of a new layer: min(start, length) for a positive start, else 0.
uint32_t StartTime(int32_t start, int32_t length) { return start > 0 ? uint32_t(std::min(start, length)) : 0u; }

// Phase of other carried over to an animation of length.
uint32_t SyncedTime(const eAnimationLayer& other, int32_t length) {
    // The caller must have checked that other holds an animation, as a is used without a test. At
    // tick 20 of 80 the phase is 0.25, which gives tick 30 in an animation of 120. Masking out
    // kEndBit keeps the new layer from starting as ended.
    const eAnimation* a = AnimationOf(other);
    const float phase = a->length < 1 ? 0.0f : float(other.Ticks()) / float(a->length);
    return uint32_t(FloatToInt32(phase * float(length))) & ~eAnimationLayer::kEndBit;
}

// Advances a layer's time; true when it still changes the pose.
bool AdvanceTime(eAnimationLayer& layer, const eAnimation& a, int32_t ticks) {
    // The end bit shares a word with the tick count, so it is taken out first and put back after
    // the sum. For length 100 at tick 95, a step of 10 gives 5 when looping. Otherwise the time
    // stops at 100 and the result is still true; the next call starts at 100, sets the bit and
    // returns false.
    uint32_t end = layer.time & eAnimationLayer::kEndBit;
    const int32_t t = layer.Ticks();
    if (!a.loops && t >= a.length) end = eAnimationLayer::kEndBit;
    int64_t next = int64_t(t) + ticks;
    if (a.loops) next = a.length > 0 ? next % a.length : 0;
    else next = std::min<int64_t>(next, a.length);
    // A negative step stops at the start; a looping layer does not wrap backwards.
    if (next < 0) next = 0;
    layer.time = uint32_t(next) | end;
    // A non-looping layer keeps changing until a pass starts at its end (which sets the end bit).
    return a.loops ? a.keyCount >= 2 : t < a.length;
}

void TransformFromPose(const ePoseChannel& pose, cTransform& out) {
    out.rotation.SetFromQuaternion(pose.rotation);
    out.translation = pose.position;
    out.translation.w = 0.0f;
}

// Touches the rotation rows only, so the bone's own offset is not scaled. Bones below it do
// inherit the scale, as they are composed with the scaled matrix.
void ScaleRows(cTransform& x, const cVector3& s) {
    x.rotation.row0.Scale(s.x);
    x.rotation.row1.Scale(s.y);
    x.rotation.row2.Scale(s.z);
}

// Brings an angle into the range above -180 up to and including 180: 190 becomes -170 and -180
// becomes 180.
float Wrap180(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}

}  // namespace

// ---- Layers ----

int32_t eDynamicModel::PlayAnimation(int32_t* outLength, cObjectHandle animation, int32_t start) {
    const eAnimation* a = eAnimation::Cast(animation.Get());
    // Partial animations are refused here, as full ones are in PlayPartialAnimation. A refusal
    // reports -1 both ways and leaves the stack as it was.
    if (a == nullptr || a->partial != 0 || layers.GetCount() == 0) {
        if (outLength != nullptr) *outLength = -1;
        return -1;
    }
    dynamicFlags |= dynamicflags::PoseDirty;
    layerCount = int8_t(std::min<int32_t>(layerCount + 1, layers.GetCount()));
    // Layer 0 is the newest and layerCount - 1 the base. Moving from the top index down keeps a
    // layer from being overwritten before it is copied; when the stack is full, the oldest falls
    // off the end.
    for (int32_t i = layers.GetCount() - 1; i > 0; --i) layers[i] = layers[i - 1];
    eAnimationLayer& layer = layers[0];
    layer.animation = animation;
    // The new layer starts without effect and gains weight in UpdateAnimation. If it is the only
    // one, it is the base and gets full weight there at once.
    layer.weight = 0.0f;
    layer.scale = 1.0f;
    layer.time = StartTime(start, a->length);
    // A loop started over another loop takes over its phase, so a walk and a run would stay in
    // step; start is then ignored. A negative start turns this off and begins at 0.
    if (start >= 0 && layerCount >= 2 && a->loops) {
        const eAnimation* older = AnimationOf(layers[1]);
        if (older != nullptr && older->loops) layer.time = SyncedTime(layers[1], a->length);
    }
    if (outLength != nullptr) *outLength = a->length;
    return a->length;
}

void eDynamicModel::StopAnimations() {
    for (int32_t i = 0; i < layers.GetCount(); ++i) EmptyLayer(layers[i]);
    layerCount = 0;
    dynamicFlags |= dynamicflags::PoseDirty;
}

eAnimationLayer* eDynamicModel::GetAnimationLayers() { return layerCount >= 1 ? &layers[0] : nullptr; }

int32_t eDynamicModel::PlayPartialAnimation(int32_t* outLength, cObjectHandle animation, int32_t slot, int32_t start) {
    const eAnimation* a = eAnimation::Cast(animation.Get());
    if (a == nullptr || slot < 0 || slot >= partialSlots.GetCount() || a->partial == 0) {
        if (outLength != nullptr) *outLength = -1;
        return -1;
    }
    dynamicFlags |= dynamicflags::PoseDirty;
    ePartialSlot& s = partialSlots[slot];
    s.fadingIn = 1;
    // A newest layer that has not yet gained weight is not worth fading from, so it is replaced in
    // place. Otherwise the four layers move down by one and the oldest is lost.
    if (s.layers[0].weight > 0.0f) {
        for (int k = 3; k > 0; --k) s.layers[k] = s.layers[k - 1];
    }
    s.layers[3].weight = 1.0f;
    eAnimationLayer& layer = s.layers[0];
    layer.animation = animation;
    layer.weight = 0.0f;
    layer.scale = 1.0f;
    layer.time = StartTime(start, a->length);
    const eAnimation* older = AnimationOf(s.layers[1]);
    if (start >= 0 && older != nullptr && a->loops) layer.time = SyncedTime(s.layers[1], a->length);
    if (outLength != nullptr) *outLength = a->length;
    return a->length;
}

ePartialSlot* eDynamicModel::GetPartialAnimationSlot(int32_t slot) {
    if (slot < 0 || slot >= partialSlots.GetCount()) return nullptr;
    // Only the newest layer decides: with no animation there, the slot counts as not playing.
    return AnimationOf(partialSlots[slot].layers[0]) != nullptr ? &partialSlots[slot] : nullptr;
}

void eDynamicModel::FadeOutPartialAnimation(int32_t slot) {
    // Just turns the direction of the fade; UpdateAnimation then lowers the weights by fadeOutRate
    // and empties each layer that reaches 0. While the layer stack plays, a slot with an animation
    // keeps PoseDirty set, so it need not be set here.
    if (slot >= 0 && slot < partialSlots.GetCount()) partialSlots[slot].fadingIn = 0;
}

void eDynamicModel::StopPartialAnimation(int32_t slot) {
    if (slot >= 0 && slot < partialSlots.GetCount()) partialSlots[slot] = ePartialSlot{};
}

// Gathers the motion of one bone over the coming ticks without advancing anything. Layers go from
// oldest to newest with the weights UpdateAnimation would give them, but neither weight nor time
// is written back.
void eDynamicModel::GetBoneMotion(int32_t ticks, int32_t bone, cVector3* outTranslation, cQuaternion* outRotation) {
    *outTranslation = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    *outRotation = cQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t i = layerCount - 1; i >= 0; --i) {
        const eAnimation* a = AnimationOf(layers[i]);
        if (a == nullptr) continue;
        float weight = layers[i].weight;
        if (i == layerCount - 1) weight = 1.0f;
        else if (i == 0) weight = std::min(1.0f, weight + float(ticks) * fadeInRate);
        const int32_t t = layers[i].Ticks();
        a->SampleChannelMotion(bone, t, t + ticks, weight, *outTranslation, *outRotation);
    }
}

// ---- Aim records ----

eAimRecord* eDynamicModel::GetAimRecord(int32_t index) {
    return (index >= 0 && index < aimRecords.GetCount()) ? &aimRecords[index] : nullptr;
}

void eDynamicModel::SetVariableStartValue(int32_t index, int32_t angle, float value) {
    eAimRecord* r = GetAimRecord(index);
    if (r == nullptr || angle < 0 || angle > 1) return;
    // The target holds angles, heading at 0 and pitch at 1, or a point when kPoint is set. On
    // leaving point mode the other entry is still a coordinate, so it is cleared rather than read
    // as degrees. In angle mode it keeps its value.
    const int32_t other = 1 - angle;
    r->target[angle] = value;
    if ((r->flags & eAimRecord::kPoint) != 0) r->target[other] = 0.0f;
    r->target[2] = 0.0f;
    r->flags &= uint16_t(~eAimRecord::kPoint);
    dynamicFlags |= dynamicflags::PoseDirty;
}

void eDynamicModel::SetAimAngles(int32_t index, float heading, float pitch, bool snap) {
    eAimRecord* r = GetAimRecord(index);
    if (r == nullptr) return;
    r->target[0] = heading;
    r->target[1] = pitch;
    r->target[2] = 0.0f;
    r->flags &= uint16_t(~eAimRecord::kPoint);
    // Also moves the smoothed angles, so the next pass has no distance left to ease over. The fade
    // is not touched.
    if (snap) {
        r->heading = heading;
        r->pitch = pitch;
    }
    dynamicFlags |= dynamicflags::PoseDirty;
}

void eDynamicModel::SetAimPoint(int32_t index, const cVector3& point) {
    eAimRecord* r = GetAimRecord(index);
    if (r == nullptr) return;
    r->target[0] = point.x;
    r->target[1] = point.y;
    r->target[2] = point.z;
    // The three numbers are now a position in the space of the bone matrices, which start from the
    // model's world matrix. AimBone turns them into angles anew on each pass, so the aim follows
    // as the bone moves.
    r->flags |= eAimRecord::kPoint;
    dynamicFlags |= dynamicflags::PoseDirty;
}

void eDynamicModel::SetAimFlags(int32_t index, uint16_t set, uint16_t clear) {
    eAimRecord* r = GetAimRecord(index);
    if (r == nullptr) return;
    // Lets the caller change these two bits alone; kPoint belongs to the target setters. A bit in
    // both set and clear ends up cleared. AimBone ignores kAiming unless kActive is set too.
    const uint16_t bits = eAimRecord::kAiming | eAimRecord::kActive;
    r->flags = uint16_t((r->flags | (set & bits)) & ~(clear & bits));
    dynamicFlags |= dynamicflags::PoseDirty;
}

// Turns one bone towards its target by changing local.rotation before UpdateAnimation composes the
// bone, so the bones below follow. The angles are found, limited, smoothed and then faded in over
// the animated rotation. False means that local was left alone.
bool eDynamicModel::AimBone(int32_t index, const cTransform& parentMatrix, int32_t ticks, ePoseChannel& channel,
                            cTransform& local) {
    const eDynamicModelTemplate* t = GetTemplate();
    const eDynamicModelLookAtTemplate* settings = t != nullptr ? t->GetAimSettings(index) : nullptr;
    eAimRecord& r = aimRecords[index];
    if (settings == nullptr || (r.flags & eAimRecord::kActive) == 0) return false;
    float heading = r.target[0], pitch = r.target[1];
    // The bone is composed as the animation alone places it, and the point is brought into that
    // space, so the angles are relative to the animated direction.
    if ((r.flags & eAimRecord::kPoint) != 0) {
        cTransform bone;
        bone.SetProduct(local, parentMatrix);
        const cVector3 point{r.target[0], r.target[1], r.target[2], 0.0f};
        cVector3 inBone;
        inBone.SetInverseTransformed(point, bone);
        Vec3YawPitchDegrees(inBone, heading, pitch);
    }
    // The switch covers heading only; pitch is clamped either way. std::clamp needs each minimum
    // to be no greater than its maximum.
    if (settings->limitsEnabled != 0) heading = std::clamp(heading, settings->headingMin, settings->headingMax);
    else heading = Wrap180(heading);
    pitch = std::clamp(pitch, settings->pitchMin, settings->pitchMax);
    const float s = settings->smoothing;
    // Each pass keeps the share s of the old angle. With s at 0.75, a heading of 10 and a target
    // of 50 give 10 + 0.25 * 40 = 20. At 0 the aim jumps to the target and at 1 it stays put. The
    // step counts passes, not ticks.
    r.heading = Wrap180(r.heading + (1.0f - s) * AngleDifferenceDegrees(r.heading, heading));
    r.pitch = s * r.pitch + (1.0f - s) * pitch;

    // The fade climbs while kAiming is set and falls once it is cleared, so a released bone eases
    // back into its animation. Below 0 the record drops kActive and costs nothing until it is set
    // again.
    const int32_t step = (r.flags & eAimRecord::kAiming) != 0 ? ticks : -ticks;
    const int32_t fade = std::min<int32_t>(int32_t(r.fade) + step, kAimFadeTicks);
    if (fade < 0) {
        r.fade = 0;
        r.flags &= uint16_t(~eAimRecord::kActive);
        return false;
    }
    r.fade = int16_t(fade);
    cMatrix3 turn, aimed;
    turn.SetFromHeadingPitch(r.heading, r.pitch);
    aimed.SetProduct(turn, local.rotation);
    // At full fade the blend would give the aimed rotation anyway, so the quaternion conversion is
    // left out.
    if (fade >= kAimFadeTicks) {
        local.rotation = aimed;
        return true;
    }
    cQuaternion from = channel.rotation, to;
    to.SetFromMatrix(aimed);
    cQuaternion blended;
    // Blends from the animated rotation, not from the last result, so the fade alone sets the
    // share: at half of kAimFadeTicks the bone is halfway.
    blended.Slerp(from, to, float(fade) / float(kAimFadeTicks));
    local.rotation.SetFromQuaternion(blended);
    return true;
}

// ---- Update ----

void eDynamicModel::MarkChildrenPoseDirty() {
    eDynamicGeom* child = firstChild;
    if (child == nullptr) return;
    // The siblings may form a ring, so the loop ends on coming back to the first child as well as
    // on null.
    do {
        child->flags |= geomflags::TransformDirty;
        child->LinkPendingTransform();
        child->dynamicFlags |= dynamicflags::PoseDirty;
        child = child->siblingNext;
    } while (child != nullptr && child != firstChild);
}

// Poses the skeleton at rest under the world matrix and clears the float track mask, so no values
// of a stopped animation stay marked. Each parent must come before its children in the skeleton,
// as its matrix is read while theirs are built.
void eDynamicModel::ComposeBindPose(const eDynamicMesh& mesh) {
    floatTrackMask = 0;
    tracks.mask = 0;
    if (bones.GetCount() == 0) return;
    bones[0] = GetWorldMatrix();
    for (int32_t b = 1; b < bones.GetCount() && b < mesh.skeleton.GetCount(); ++b) {
        bones[b].SetProduct(mesh.skeleton[b].local, bones[int32_t(mesh.skeleton[b].parent)]);
    }
    dynamicFlags &= uint8_t(~dynamicflags::PoseDirty);
}

void eDynamicModel::Update(int32_t ticks) {
    // Stands before the PoseDirty test so that a variant blend runs on while the pose is at rest.
    // With 5 ticks left and a step of 8 the rest is held at 0, the incoming variant takes over and
    // its handle is cleared, which keeps this block from running again.
    if (blendLeft > 0 && incomingVariant.Get() != nullptr) {
        blendLeft = int16_t(std::max(0, blendLeft - ticks));
        if (blendLeft == 0) {
            variant = incomingVariant;
            incomingVariant = cObjectHandle{};
            blendLength = 0;
            RecomputeMaterialFlags();
        }
    }
    if ((dynamicFlags & dynamicflags::PoseDirty) == 0) return;
    const eDynamicMesh* mesh = GetMesh();
    if (mesh == nullptr) {
        dynamicFlags &= uint8_t(~dynamicflags::PoseDirty);
        MarkChildrenPoseDirty();
        return;
    }
    // Partial slots, overrides and aim records are worked on in UpdateAnimation alone, so with an
    // empty layer stack they have no effect on the pose.
    if (layerCount >= 1) UpdateAnimation(*mesh, ticks);
    else ComposeBindPose(*mesh);
    // Reads the bone matrices, so it must follow the composition above.
    UpdateBodies(ticks);
    MarkChildrenPoseDirty();
}

void eDynamicModel::UpdateAnimation(const eDynamicMesh& mesh, int32_t ticks) {
    const int32_t boneCount = bones.GetCount();
    tracks.mask = 0;
    if (tracks.values.GetCount() != floatTrackValues.GetCount()) (void)tracks.values.Resize(floatTrackValues.GetCount());
    bool changed = false;
    bool sampled = false;
    applyScale = false;
    // The pose starts again from the bind pose on each pass, so bones that no sampled animation
    // changes rest there instead of keeping last frame's values.
    for (int32_t b = 0; b < pose.GetCount() && b < mesh.skeleton.GetCount(); ++b) {
        const cTransform& local = mesh.skeleton[b].local;
        pose[b].rotation.SetFromMatrix(local.rotation);
        pose[b].position = local.translation;
        pose[b].scale = cVector3{1.0f, 1.0f, 1.0f, 0.0f};
    }
    // Runs from the oldest layer to the newest, each blended over the result so far. layerCount
    // may shrink on the way, which changes which layer counts as the base.
    for (int32_t i = layerCount - 1; i >= 0; --i) {
        eAnimationLayer& layer = layers[i];
        const eAnimation* a = AnimationOf(layer);
        if (a == nullptr) {
            // Ends the stack below the missing animation. With three layers and layer 2 gone the
            // count becomes 2, so layer 1 is the base on the next step and gets full weight.
            layerCount = int8_t(i);
            continue;
        }
        if (layerCount >= 2) changed = true;
        // The pose has one channel per bone, so an animation made for another skeleton size is
        // passed over, its weight and time standing still.
        if (a->channelCount != boneCount) continue;
        if (i == layerCount - 1) layer.weight = 1.0f;
        else if (i == 0) layer.weight = std::min(1.0f, layer.weight + float(ticks) * fadeInRate);
        // A newer layer at full weight hides the older ones, so the stack is cut after it. When
        // layer 0 of three gets there the count becomes 1, the other two are emptied below, and
        // layer 0 is the base from the next pass.
        if (layer.weight >= 1.0f && i < layerCount - 1) {
            layerCount = int8_t(i + 1);
        } else if (layer.weight < 1.0f) {
            changed = true;
        }
        if (AdvanceTime(layer, *a, ticks)) changed = true;
        a->SamplePose(layer.Ticks(), layer.weight, &pose[0], &tracks, false);
        if (a->scaled != 0) applyScale = true;
        sampled = true;
    }
    // Layers above the stack end are dropped.
    for (int32_t i = layerCount; i < layers.GetCount(); ++i) {
        if (layers[i].animation.value != 0 && i >= layerCount) EmptyLayer(layers[i]);
    }
    for (int32_t s = 0; s < partialSlots.GetCount(); ++s) {
        ePartialSlot& slot = partialSlots[s];
        const float rate = slot.fadingIn != 0 ? fadeInRate : -fadeOutRate;
        // Older layers come first here too, but unlike in the stack all four move by the same
        // rate, up or down with fadingIn.
        for (int32_t k = 3; k >= 0; --k) {
            eAnimationLayer& layer = slot.layers[k];
            const eAnimation* a = AnimationOf(layer);
            if (a == nullptr) continue;
            changed = true;
            if (a->channelCount != boneCount) continue;
            layer.weight = std::min(1.0f, layer.weight + float(ticks) * rate);
            // A layer just started has weight 0, so a pass of 0 ticks must not empty it.
            if (ticks != 0 && layer.weight <= 0.0f) {
                EmptyLayer(layer);
                continue;
            }
            // The exact test against 1 works because std::min stops the weight at just that value.
            // Layer k - 1 has not been advanced yet in this pass, so the older layer goes one pass
            // after the newer one filled up.
            if (k > 0 && slot.layers[k - 1].weight == 1.0f && AnimationOf(slot.layers[k - 1]) != nullptr) {
                EmptyLayer(layer);
                continue;
            }
            AdvanceTime(layer, *a, ticks);
            a->SamplePose(layer.Ticks(), layer.weight * layer.scale, &pose[0], &tracks, true);
            sampled = true;
        }
    }
    const eDynamicModelTemplate* t = GetTemplate();
    for (int32_t i = 0; t != nullptr && i < overrides.GetCount() && i < t->overrideBones.GetCount(); ++i) {
        const int32_t bone = t->overrideBones[i];
        const eBoneOverride& o = overrides[i];
        // Leaves out names without a bone and also bone 0, whose matrix comes from the world
        // matrix and not from the pose.
        if (bone <= 0 || bone >= boneCount || o.mask == 0) continue;
        ePoseChannel& channel = pose[bone];
        if (o.weight >= 1.0f) {
            if (o.mask & eBoneOverride::kRotation) channel.rotation = o.rotation;
            if (o.mask & eBoneOverride::kPosition) channel.position = o.position;
            if (o.mask & eBoneOverride::kScale) channel.scale = o.scale;
        } else {
            if (o.mask & eBoneOverride::kRotation) channel.rotation.Slerp(channel.rotation, o.rotation, o.weight);
            if (o.mask & eBoneOverride::kPosition) channel.position.SetLerp(channel.position, o.position, o.weight);
            if (o.mask & eBoneOverride::kScale) channel.scale.SetLerp(channel.scale, o.scale, o.weight);
        }
    }
    // The stack ran empty during this pass. PoseDirty stays set on this way out, so the next
    // Update finds no layers and composes the bind pose.
    if (!sampled && layerCount == 0) {
        GetWorldMatrix();
        return;
    }
    floatTrackMask = tracks.mask;
    for (int32_t i = 0; i < floatTrackValues.GetCount() && i < tracks.values.GetCount(); ++i) {
        floatTrackValues[i] = tracks.values[i];
    }
    // The root takes the model's place in the world; of its animated channel only the scale is
    // used.
    bones[0] = GetWorldMatrix();
    if (applyScale && pose.GetCount() > 0) ScaleRows(bones[0], pose[0].scale);
    // One cursor walks the aim nodes alongside the bones, so the nodes must be sorted by bone.
    // With nodes on bones 5 and 3 in that order, the second would be passed over at bone 6.
    // Several nodes on one bone are handled in turn.
    int32_t nextAim = 0;
    for (int32_t b = 1; b < boneCount; ++b) {
        cTransform local;
        TransformFromPose(pose[b], local);
        const cTransform& parentMatrix = bones[int32_t(mesh.skeleton[b].parent)];
        while (nextAim < aimRecords.GetCount() && mesh.aimNodes[nextAim].bone < uint32_t(b)) ++nextAim;
        while (nextAim < aimRecords.GetCount() && mesh.aimNodes[nextAim].bone == uint32_t(b)) {
            AimBone(nextAim, parentMatrix, ticks, pose[b], local);
            ++nextAim;
        }
        // Comes after the aim, which converts the rotation to a quaternion and needs it unscaled.
        if (applyScale) ScaleRows(local, pose[b].scale);
        bones[b].SetProduct(local, parentMatrix);
    }
    // Keeping the flag set is what brings the next Update back here; once nothing changes, the
    // pose is left as it is until a setter marks it again.
    if (changed) dynamicFlags |= dynamicflags::PoseDirty;
    else dynamicFlags &= uint8_t(~dynamicflags::PoseDirty);
}

void eDynamicModel::UpdateBodies(int32_t ticks) {
    bool moved = false;
    eKeyframedController* keyframed = GetDefaultController();
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        eCollisionBody& body = bodies[i];
        if (body.shape == nullptr) continue;  // shape kinds not built
        const int32_t bone = int32_t(body.shape->GetBoneIndex());
        cTransform boneMatrix;
        GetBoneMatrix(bone, boneMatrix);
        cTransform target;
        target.SetProduct(body.shape->localTransform, boneMatrix);
        // A body with this flag is put at its target directly, and the flag is cleared, so from
        // the next update on it is moved through the controller alone. The exact comparison spares
        // UpdatePlacement for a body already there.
        if ((body.flags & eCollisionBody::kNoPairSearch) != 0) {
            const cVector3& a = target.translation;
            const cVector3& b = body.transform.translation;
            if (a.x != b.x || a.y != b.y || a.z != b.z || !target.rotation.Equals(body.transform.rotation)) {
                body.transform = target;
                body.UpdatePlacement();
                moved = true;
            }
            body.flags &= uint16_t(~eCollisionBody::kNoPairSearch);
        }
        body.flags |= eCollisionBody::kMoved;
        // A body with either flag set is left out of the driving. The others get their target and
        // the ticks in which to reach it, including one that was just put in place.
        if ((body.flags & (eCollisionBody::kContacts | eCollisionBody::kPairTest)) == 0 && keyframed != nullptr) {
            keyframed->DriveBody(i, target, ticks);
        }
    }
    // One reset after the loop serves any number of bodies that were put in place directly;
    // driving alone does not call for it.
    if (moved) {
        if (ePhysicsController* active = GetActiveController()) active->ResetConstraints();
    }
}
