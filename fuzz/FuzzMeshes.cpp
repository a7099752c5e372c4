// Meshes and animations as their files hold them, read in the scene's pool.
// A static mesh becomes the mesh of a new static model template, a skinned
// mesh that of a new dynamic one with the resident skin; both are drawn, the
// skinned one animated. An animation is sampled on its own at a few times
// and played on the resident skinned model.
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/world/eSurfaceSet.h"
#include "fuzz/FuzzScene.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

void Sample(const eAnimation& animation) {
    std::vector<ePoseChannel> pose(size_t(animation.channelCount > 0 ? animation.channelCount : 0) + 1);
    eFloatTrackOutput tracks;
    if (!tracks.values.Resize(int32_t(kFloatTrackSlots))) return;
    // Times about the stored length, which may be any value: kept inside 32 bits.
    const int64_t length = animation.length;
    for (int64_t wanted : {int64_t(0), int64_t(1), int64_t(animation.keyInterval), length - 1, length, length + 7,
                           int64_t(-1), int64_t(INT32_MAX)}) {
        const int32_t time = int32_t(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX));
        animation.SamplePose(time, 1.0f, pose.data(), &tracks, false);
        animation.SamplePose(time, 0.5f, pose.data(), &tracks, true);
    }
    cVector3 translation;
    cQuaternion rotation;
    for (int32_t channel = 0; channel < animation.channelCount && channel < 4; ++channel) {
        animation.SampleChannelMotion(channel, 0, animation.length, 1.0f, translation, rotation);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    if (fuzz::Scene::ChildClass(data, size, {eMesh::GetStaticType(), eAnimation::GetStaticType()}) == nullptr) return 0;
    cBase* object = scene.ReadChild(data, size, nullptr);
    const fuzz::Residents& r = scene.Resident();
    if (object != nullptr && fuzz::Scene::Register(object)) {
        const cObjectHandle handle = cObject::Cast(object)->GetHandle();
        if (eStaticMesh::Cast(object) != nullptr) {
            auto* t = static_cast<eStaticModelTemplate*>(CreateInPool<eStaticModelTemplate>(scene.Pool(), nullptr));
            t->mesh = handle;
            t->materialSet = r.materials->GetHandle();
            t->surfaceSet = r.surfaces->GetHandle();
            t->Initialise(scene.Pool(), 0);
            scene.UseTemplate(t);
            delete t;
        } else if (eDynamicMesh::Cast(object) != nullptr) {
            auto* t = static_cast<eDynamicModelTemplate*>(CreateInPool<eDynamicModelTemplate>(scene.Pool(), nullptr));
            t->mesh = handle;
            if (t->skins.Resize(1)) t->skins[0] = r.skin->GetHandle();
            t->partialSlotCount = 1;
            t->Initialise(scene.Pool(), 0);
            scene.UseTemplate(t);
            delete t;
        } else if (const eAnimation* animation = eAnimation::Cast(object)) {
            Sample(*animation);
            scene.UseTemplate(r.modelTemplate, cObject::Cast(object));
        }
    }
    delete object;
    scene.Sweep();
    return 0;
}
