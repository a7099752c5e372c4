#pragma once
// Camera fixtures: entities with node matrices, parents, players and models
// answered through the flow's entity entries; interface objects that record
// what the viewports ask of them; and a scripted sphere cast that records
// every query. Install them after InstallRecordingFlow.
#include "cCore/cObject.h"
#include "cCore/cTransform.h"
#include "engine/physics/eSphereQuery.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class gcCameraState;

namespace kit {

class CameraEntity final : public cObject {
public:
    cTransform root;
    std::vector<cTransform> nodes;
    CameraEntity* parent = nullptr;
    int32_t player = -1;
    std::unique_ptr<cObject> model;  // its scene object

    explicit CameraEntity(cBase* owner = nullptr);
    ~CameraEntity() override;
    BRZ_DECLARE_CLASS(CameraEntity);
    void CopyFrom(const cBase*) override {}
    // Root and every node at the point, no rotation.
    void PlaceAt(const cVector3& point);
};

class CameraInterface final : public cBase {
public:
    int32_t index = -1;            // creation order
    cBase* ownerObject = nullptr;
    bool hasTopDialog = false;
    uint32_t topDialogFlags = 0;

    explicit CameraInterface(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(CameraInterface);
    void CopyFrom(const cBase*) override {}
};


struct CameraRecorder {
    std::vector<std::string> calls;
    // The camera state being updated when the last message or event was sent.
    const gcCameraState* updatingAtSend = nullptr;
    // The script enable count when an interface's state was last saved.
    int32_t scriptsAtSave = 0;
    // The interface made for each owner, in creation order.
    std::vector<std::unique_ptr<CameraInterface>> interfaces;
    CameraInterface fullScreen;
    // Each cast's query as it was asked; the script answers (none: no hit).
    std::vector<eSphereQuery> casts;
    std::function<bool(eSphereQuery&)> castScript;
    // Runs after an internal event or a message is recorded, as the receiver's scripts would.
    std::function<void()> onEvent;

    void Record(std::string call) { calls.push_back(std::move(call)); }
    int32_t Count(const std::string& call) const;
    std::vector<std::string> Matching(std::initializer_list<const char*> prefixes) const;
    CameraInterface* InterfaceOf(const cBase* owner) const;
};

CameraRecorder& Cameras();
// The entity and interface entries and the sphere cast hook, over the
// recording flow's tables; the recorder cleared (interfaces made so far stay).
void InstallCameraFakes();
void RemoveCameraFakes();
// A cast script hitting a plane: the sweep's centre stops where it would
// touch the plane point . normal (first contact along the sweep).
std::function<bool(eSphereQuery&)> WallAt(const cVector3& point, const cVector3& normal);

}  // namespace kit
