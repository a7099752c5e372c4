#pragma once
// Values that measure an entity against something in space: the heading,
// pitch or roll of a direction from one of its bones (towards another
// entity, a point, the event's location or a camera, with lead aim, offsets
// and the ballistic launch pitch), a distance or one axis of an offset, or
// the height over the navigation mesh, and its projection into a camera's
// screen. Whatever does not resolve on the way gives the value's failure
// result: 0.0, -1.0 for the screen value and an unplaceable height.
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/entity/gcEntityStateValues.h"
#include "game/script/gcNodeRef.h"

#include <cstdint>
#include <string>

class gcValEntityDirection final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 11;
    static constexpr uint32_t kOldestVersion = 9;
    enum Mode : uint32_t { kHeading, kPitch, kRoll, kPhysicsHeading, kPhysicsPitch };
    enum Towards : uint32_t { kForward, kSecondEntity, kPoint, kEventLocation, kCamera };
    enum OffsetMode : uint32_t { kNoOffset, kHeightOffset, kCircleOffset };

    uint32_t mode = kHeading;
    gcDesiredEntity second{this};  // "<Initiator>"
    gcDesiredPoint point{this};
    gcDesiredCamera camera{this};  // mode 0
    gcNodeRef bone{this};          // the stored name and its index, each in its own field
    gcNodeRef secondBone{this};
    uint32_t towards = kForward;
    uint32_t lead = 0;  // towards the second entity: aim where it can be met
    uint32_t offsetMode = kNoOffset;
    gcOperand speed{this};
    gcOperand gravity{this};  // non-zero: the ballistic launch pitch
    gcOperand offset{this};   // height or circle radius
    gcOperand angle{this};    // around the circle, degrees
    bool relative = false;
    bool highArc = false;
    bool arcCorrection = false;

    explicit gcValEntityDirection(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityDirection);
    // Reads versions 9 (no camera, no bone index) to 11.
    BRZ_ENTITY_VALUE_SLOTS;

private:
    // The direction's offset by towards and offset mode; false when a
    // reference on the way does not resolve.
    bool FindOffset(gcEntity& source, const cTransform& frame, const cNameKey& boneName, float launchSpeed,
                    cVector3& out);
};

class gcValEntityDistance final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 7;
    enum Towards : uint32_t { kSecondEntity, kPoint, kEventLocation, kHeightOverNavMesh };
    enum Axis : uint32_t { kX, kY, kZ, kLength, kHorizontalLength };

    gcDesiredEntity second{this};
    gcDesiredPoint point{this};
    gcNodeRef bone{this};
    gcNodeRef secondBone{this};
    uint32_t towards = kSecondEntity;
    uint32_t axis = kLength;
    bool squared = false;
    bool relative = false;  // in the entity's world frame, never the bone's

    explicit gcValEntityDistance(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityDistance);
    // An axis above 4 or a towards value above 3 gives 0.0.
    BRZ_ENTITY_VALUE_SLOTS;

private:
    float HeightOverNavMesh(gcEntity& entity, const cNameKey& boneName) const;
};

class gcValEntityScreenValue final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 4;
    enum Mode : uint32_t { kScreenX, kScreenY, kWidth, kHeight, kOnScreen, kWorldSize };

    cNameKey bone;
    gcDesiredCamera camera{this};
    uint32_t mode = kScreenX;
    uint32_t lead = 0;  // project where a shot from the camera meets the entity
    gcOperand speed{this};
    gcOperand reserved{this};  // stored, copied and visited only
    gcOperand height{this};    // added to the point's z when not leading

    explicit gcValEntityScreenValue(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityScreenValue);
    BRZ_ENTITY_VALUE_SLOTS;
};
