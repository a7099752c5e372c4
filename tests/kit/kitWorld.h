#pragma once
// A recording fake of the world services with fake rooms, and a recording
// geometry whose submits are logged (and may run a hook).
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/video/eScene.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eWorldSeam.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class RecordingGeom : public eDynamicGeom {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onSubmit;
    std::vector<uint32_t> planeMasks;
    std::vector<cFrustum> frusta;   // the frustum of each submit
    std::vector<uint32_t> stamps;
    explicit RecordingGeom(cBase* owner = nullptr) : eDynamicGeom(owner) {}
    void Submit(const eSubmitArgs& args) override;
    // Into the scene at the point with the radius and pass byte, active, placed.
    void PlaceAt(eScene* into, const cVector3& point, float r, uint8_t passByte = 0xFF);
    // To the point, its transform refreshed (and so placed) at once.
    void MoveTo(const cVector3& point);
};

// A geometry with a factory that counts its Initialise calls and destructions.
class TemplateGeom final : public RecordingGeom {
public:
    static inline int initialised = 0, destroyed = 0;
    static inline cMemPool* lastPool = nullptr;
    static inline uint32_t lastFlag = 0;
    explicit TemplateGeom(cBase* owner = nullptr) : RecordingGeom(owner) {}
    ~TemplateGeom() override { ++destroyed; }
    BRZ_DECLARE_CLASS(TemplateGeom);
    void Initialise(cMemPool* pool, uint32_t flag) override;
};

// A template whose instances are of instanceType (TemplateGeom unless changed).
class FakeGeomTemplate final : public eDynamicGeomTemplate {
public:
    cType* instanceType = TemplateGeom::GetStaticType();
    explicit FakeGeomTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) {}
    BRZ_DECLARE_CLASS(FakeGeomTemplate);
    cType* GetInstanceType() const override { return instanceType; }
};

// Real rooms, registered, holding geometry through records of the geometry
// link manager (given records at first use); rendering a room submits its
// geometry not yet stamped.
class FakeWorld final : public eWorldServices {
public:
    std::vector<std::unique_ptr<eRoom>> rooms;
    std::vector<std::string> calls;
    eRoom* roomAtPoint = nullptr;  // the scene's answer

    FakeWorld();
    ~FakeWorld() override;
    // A registered room with bounds -10 to 10 on every axis.
    eRoom* AddRoom();
    // Links geom into room with a record of the link manager; false when none is free.
    bool Link(eRoom* room, eGeom* geom);
    void PlaceGeom(eScene* scene, eGeom* geom) override;
    eRoom* FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) override;
    uint32_t RoomFindRoomAtPoint(eRoom* room, const cVector3& point) override;
    eRoom* ResolveRoom(uint32_t handle) override;
    void DrawContents(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                      int32_t overrideCount, void* const* overrides, float argument) override;
    void RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue, const cFrustum& frustum,
                              const cVector3& eye, int32_t overrideCount, void* const* overrides,
                              float argument) override;
    void RenderRoomSets(eScene* scene, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                        int32_t overrideCount, void* const* overrides, float argument) override;
    bool SampleRoomLight(const eRoom* room, const cVector3& point, uint8_t sample[4]) override;
};

// A room tree of one leaf over the rooms, with the given box.
void SetLeafTree(eRoomTree& tree, const cBox& box, const std::vector<eRoom*>& rooms);

}  // namespace kit
