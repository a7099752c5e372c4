#pragma once
// Scripts steer entities over the navigation meshes and along paths: a
// statement that casts a ray over the meshes, picks a random reachable
// position or tests two objects for the same mesh and yields the answer; the
// heading over the meshes towards an object or a stored destination; an
// entity's direction and distance along its path; the angles and position
// of a point or of the event's location. None is assignable.
#include "cCore/cNameKey.h"
#include "cCore/cOwnedPtr.h"
#include "engine/world/nav/eNavLocation.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/entity/gcEntityStateValues.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoQueryNavMesh final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    enum Query : uint32_t { kCastRay = 0, kRandomPosition = 1, kSameMesh = 2, kRandomPositionOverLinks = 4 };

    cOwnedPtr source{this};  // any gcDesiredObject
    cOwnedPtr target{this};  // any gcDesiredObject
    gcOperand headingOffset{this};  // degrees; empty: 0
    gcOperand distance{this};       // metres; empty: 0
    cNameKey sourceBone;
    cNameKey targetBone;
    uint32_t query = kCastRay;

    explicit gcDoQueryNavMesh(cBase* owner = nullptr) : gcAction(owner) {}
    BRZ_DECLARE_CLASS(gcDoQueryNavMesh);
    BRZ_ENTITY_VALUE_SLOTS;

    // The distance walked from the source towards the target (or along its
    // forward axis, turned by the offset) until the meshes end; d when the
    // walk arrives; 0.0 when the start cannot be placed.
    float CastRay(cObject* from, cObject* towards, float d, float offset);
    // A random position about d from the centre (the target entity's or
    // point's position, else the entity's) becomes the entity's stored
    // destination: 1.0; 0.0 when none is found.
    float FindRandomPosition(gcEntity& entity, cObject* centre, float d, float offset, bool followLinks);
    // 1.0 when both stand on the same mesh.
    float VerifySameMesh(cObject* from, cObject* other);
};

class gcValNavMeshDirection final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 10;
    // Option bits.
    static constexpr uint32_t kStoreDistance = 0x1, kPlaceFromAbove = 0x2, kSaveDestination = 0x4;
    static constexpr uint32_t kStoredDestination = 0x8;
    // Sent to the entity when no way is found.
    static constexpr int32_t kNoPathEntry = 18;

    cOwnedPtr destination{this};  // any gcDesiredObject
    int32_t steering = 15;        // handed to the route search
    uint32_t options = 0;
    cNameKey destinationNode;     // a bone of an entity destination
    int32_t temporary = 0;        // Temp1 is 0; outside 0 to 4 nothing is stored

    explicit gcValNavMeshDirection(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValNavMeshDirection);
    // The heading over the meshes that leads the entity to the destination;
    // without a way, -1.0 in the temporary, the entity told, and its facing
    // heading so that it keeps its course.
    BRZ_ENTITY_VALUE_SLOTS;

private:
    float NoWay(gcEntity& entity);
    void StoreTemporary(float value) const;
    // The destination's location; false when it cannot be placed. other is
    // set when the destination is neither an entity nor a point.
    bool PlaceDestination(cBase* found, const eNavLocation& from, bool freshSource, eNavLocation& out, bool& other);
};

class gcValEntityPathDirection final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 2;
    enum Mode : int32_t { kHeading = 0, kPitch = 1, kRoll = 2, kPathHeading = 3, kPathPitch = 4 };
    enum Choice : int32_t { kCurrent = 0, kEnd = 1 };

    int32_t mode = kHeading;
    uint32_t reserved = 0;  // stored only
    int32_t choice = kCurrent;

    explicit gcValEntityPathDirection(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityPathDirection);
    // 0.0 when the entity follows no path.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityPathDistance final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Mode : int32_t { kDistance = 0, kHorizontalDistance = 1, kPosition = 2, kNodeValue = 3 };
    enum Choice : int32_t { kCurrent = 0, kEnd = 1, kLastNode = 2, kExpression = 3 };

    uint32_t reserved = 0;  // stored only
    int32_t mode = kDistance;
    int32_t choice = kCurrent;
    gcOperand position{this};  // choice 3, clamped to the path's nodes

    explicit gcValEntityPathDistance(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityPathDistance);
    // -1.0 when the entity follows no path, or for a position that is NaN.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValPointValue final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Source : int32_t { kPoint = 0, kEventLocation = 1 };
    enum Component : int32_t { kHeading = 0, kPitch = 1, kRoll = 2, kX = 3, kY = 4, kZ = 5 };

    int32_t source = kPoint;
    int32_t component = kHeading;
    gcDesiredPoint point{this};

    explicit gcValPointValue(cBase* owner = nullptr) : gcValue(owner) {}
    BRZ_DECLARE_CLASS(gcValPointValue);
    BRZ_ENTITY_VALUE_SLOTS;
};
