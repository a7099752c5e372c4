/*
 * Finds where an object stands by trying it as an entity, then as a point, then as a trigger, and
 * hands the transform of the first match to Write, which fills the caller's position and optional
 * axis.
 */
#include "game/entity/gcObjectLocation.h"

#include "cCore/cTransform.h"
#include "engine/world/path/ePoint.h"
#include "game/data/gcTrigger.h"
#include "game/entity/gcEntity.h"

namespace {

bool Write(const cTransform& transform, cVector3* position, cVector3* axis) {
    *position = transform.translation;
    if (axis != nullptr) *axis = transform.rotation.row1;
    return true;
}

}  // namespace

bool GetObjectLocation(cBase* object, const char* boneName, cVector3* position, cVector3* axis) {
    if (gcEntity* entity = gcEntity::Cast(object)) {
        // Brings an out-of-date transform up to date first.
        const cTransform& own = entity->GetTransform();
        // The null test must come first, since boneName[0] would otherwise read through a null
        // pointer.
        if (boneName == nullptr || boneName[0] == '\0') return Write(own, position, axis);
        const int32_t bone = entity->model.FindBone(boneName, 0);
        if (bone < 0) return false;
        cTransform boneTransform;
        entity->model.GetBoneMatrix(bone, boneTransform);
        return Write(boneTransform, position, axis);
    }
    if (const ePoint* point = ePoint::Cast(object)) return Write(point->transform, position, axis);
    if (const gcTrigger* trigger = gcTrigger::Cast(object)) return Write(trigger->volume.transform, position, axis);
    return false;
}
