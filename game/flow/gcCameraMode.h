#pragma once
// One entry of a viewport camera's mode stack and the target it follows: the
// followed entity and node, and the smoothed anchor, distance and angles that
// place the eye around it. Angles are degrees (heading about z, pitch, roll),
// z is up, heading 0 looks along +y. Main thread only.
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"
#include "game/flow/cSmoothedFloat.h"

#include <cstdint>

class cBitStream;
class cObject;
class gcCameraState;

// (-sin h cos p, cos h cos p, sin p).
cVector3 DirectionFromAngles(float heading, float pitch);

struct gcCameraTarget {
    cObjectHandle entity;
    int32_t node = -1;               // node of the entity's model; -1 its root
    uint8_t headingGoalOn = 0;       // chase: the view heading pursues its goal
    uint8_t anglesHeld = 0;          // chase: heading and pitch goals held for the step
    uint8_t supportedRiseOnly = 0;   // the anchor rises only when the way down is blocked
    cSmoothedFloat heightOffset;
    cSmoothedFloat anchorHeight;
    float desiredDistance = 5.0f;
    float minimumDistance = 0.0f;    // chase: never pulled closer by an obstacle
    float radiusMinimum = 0.0f;      // lower bound of the collision sphere
    cSmoothedFloat distance;
    cSmoothedVector viewAngles;
    cSmoothedVector orbitAngles;
    cSmoothedVector turnRate;
    cSmoothedVector orbitOffset;
    cVector3 previousAnchor = {0, 0, 0, 0};

    gcCameraTarget() { distance.Settle(5.0f); }
    void Assign(const gcCameraTarget& other) { *this = other; }
    void WriteBits(cBitStream& stream) const;
    // Reads into this record; a node outside -1..count-1 of the entity's model becomes the root.
    bool ReadBits(cBitStream& stream);
    bool IsFinite() const;

    // The followed entity when the handle resolves to an entity; else null.
    cObject* GetEntity() const;
    // The translation of the entity's node matrix raised by the height offset.
    cVector3 GetAnchorPosition() const;
    // The node's translation; false (origin) when the entity has none.
    bool GetNodeTranslation(cVector3* out) const;
    // Returns whether the downward cast hit.
    bool UpdateAnchor(gcCameraState& state, float dt, float inv, cVector3* outAnchor);
    void Evaluate(cVector3* outEye, cVector3* outAngles, cVector3* outAim, const cVector3& offsetAngles) const;
};

class gcCameraMode {
public:
    uint32_t kind = 0;
    uint8_t orbitBlend = 0;
    uint8_t pullBack = 0;
    cVector3 position = {0, 0, 0, 0};
    cVector3 baseAngles = {0, 0, 0, 0};
    cVector3 eye = {0, 0, 0, 0};
    cVector3 angles = {0, 0, 0, 0};
    int32_t elapsed = 0;
    int32_t blendTicks = 0;
    cSmoothedVector offsetAngles;
    gcCameraTarget target;
    cVector3 blendMemory[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

    static constexpr uint32_t kFixed = 1, kLookAt = 2, kAttach = 3, kOrbit = 4, kFollow = 5, kChase = 6;
    static constexpr uint32_t kKindCount = 7;

    void Assign(const gcCameraMode& other) { *this = other; }
    // angles = base angles + offset, heading and roll wrapped once, pitch clamped.
    void ApplyAngleOffset();
    // eye = target point - distance x the direction of the mode's angles.
    void PlaceEye(const cVector3& targetPoint, float distance);
    void WriteBits(cBitStream& stream) const;
    // A kind outside 1..6 reads as 1.
    bool ReadBits(cBitStream& stream);
    bool IsFinite() const;

    // The mode b blended in over a by b's elapsed share of its blend ticks.
    static gcCameraMode Blend(const gcCameraMode& a, gcCameraMode& b, float nearDistance);
    // Heading and roll travel continuously through +-180 by the memory; pitch plain.
    static cVector3 BlendAngles(float f, const cVector3& from, const cVector3& to, cVector3& memory);
};
