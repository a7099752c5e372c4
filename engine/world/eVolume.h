#pragma once
// A trigger volume: a sphere, a box or a flat rectangle placed in the rooms
// its bounding sphere touches (or in its scene's free volume ring), which
// entities ask each frame whether they left, stayed in or entered it. The
// triggers that own volumes set their flags and transform; a volume re-places
// itself in its scene on every change. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cRay.h"
#include "cCore/cSphere.h"
#include "cCore/cTransform.h"

#include <cstdint>

class eRoom;
class eScene;
class eVolume;
struct eSceneLink;

// What an entity asks of the volumes around it. Each list holds 32 volumes;
// reports past a full list are counted in dropped, never stored.
struct eVolumeQuery {
    static constexpr int32_t kListSize = 32;
    // Flag bits.
    static constexpr uint8_t kStayingIsLeft = 0x1;     // staying inside also reports left
    static constexpr uint8_t kStayingIsEntered = 0x2;  // staying inside reports entered, not inside

    cVector3 current = {};
    cVector3 previous = {};
    uint8_t flags = 0;
    uint8_t mask = 0;        // categories asked for
    cSphere sphere = {};     // what a volume's bounding sphere must touch
    cRay segment = {};       // from the previous position towards the current one
    int32_t leftCount = 0;
    int32_t insideCount = 0;
    int32_t enteredCount = 0;
    eVolume* left[kListSize] = {};
    eVolume* inside[kListSize] = {};
    eVolume* entered[kListSize] = {};
    eVolume* only = nullptr;  // the one volume to test, or null for all
    uint32_t dropped = 0;
};

class eVolume final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    // Shape kinds.
    static constexpr uint32_t kSphere = 0, kBox = 1, kRectangle = 2;
    // Flag bits.
    static constexpr uint8_t kActive = 0x1;  // placed in its scene

    uint32_t kind = kRectangle;
    float radius = 0.7071f;            // the sphere's, and the bounding radius for placement
    cVector3 size = {1.0f, 1.0f, 0.0f, 0.0f};  // box x, y, z; rectangle x, y
    eScene* scene = nullptr;
    eRoom* homeRoom = nullptr;         // while linked into rooms
    cTransform transform;              // the translation is the position
    const cBase* ownerFilter = nullptr;  // null, or the one query owner answered
    uint8_t flags = 0;
    uint8_t mask = 0;                  // query categories answered
    eVolume* freePrevious = nullptr;   // the scene's free volume ring
    eVolume* freeNext = nullptr;
    eSceneLink* roomLinks = nullptr;   // ring of the volume's link records
    uint32_t queryStamp = 0;           // the last walk that tested it

    explicit eVolume(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(eVolume);
    // Kind, radius, size and transform.
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 1 with a kind of 0 to 2; anything else leaves the volume as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Leaves its rooms, or its scene's free ring.
    ~eVolume() override;                                                      // 9
    // Shape, transform, owner filter, flags and mask; never the placement.
    void CopyFrom(const cBase* other) override;                               // 12

    // new = (old | set) & ~clear. Turning bit 0 on places the volume in its
    // scene; turning it off takes it out of its rooms or the free ring.
    void SetFlags(uint8_t set, uint8_t clear);
    // Stores the transform and re-places the volume in its scene.
    void SetTransform(const cTransform& value);
    // Moves the volume to another scene (or none): out of the old one's rooms
    // or free ring, then placed in the new one when active.
    void SetScene(eScene* value);
    // Classifies the query's previous and current positions as inside or
    // outside and reports the volume as left, inside or entered.
    void TestQuery(eVolumeQuery& query);
    // Every link record back to the volume link manager; the home room is left to the caller.
    void UnlinkFromRooms();

    const cVector3& GetPosition() const { return transform.translation; }
    cSphere GetBoundingSphere() const { return {transform.translation.x, transform.translation.y, transform.translation.z, radius}; }

private:
    // The point in the volume's own frame.
    cVector3 ToLocal(const cVector3& point) const;
    bool Contains(const cVector3& point) const;
    // Kinds 0 and 1: whether the query's segment passes through the shape.
    bool SegmentHits(const cRay& segment) const;
    // Kind 2: whether the segment meets the rectangle's plane inside its extents.
    bool SegmentCrossesRectangle(const cRay& segment) const;
    void LeaveScene();
};
