// Bone look-ups through the attachment hierarchy and attachment by node name.
#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"

void gcEntity::GetVelocity(cVector3& out) const {
    out = movementState != nullptr ? movementState->velocity : cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

// An empty name means the model's own world matrix. Otherwise this model is searched first and
// then, depth first, its active children; the first hit wins.
bool gcEntity::FindBoneMatrix(const cNameKey& name, bool searchChildren, cTransform& out) {
    if (name.length == 0) {
        out = model.GetWorldMatrix();
        return true;
    }
    const int32_t index = model.FindBone(name.text, 0);
    if (index >= 0 || !searchChildren || firstChild == nullptr) {
        // A miss still fills the output, from bone index -1, so callers must go by the result and
        // not by the matrix.
        model.GetBoneMatrix(index, out);
        return index >= 0;
    }
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        gcEntity* child = children[i];
        if (child->parent == this && child->IsActive() && child->FindBoneMatrix(name, true, out)) return true;
    }
    model.GetBoneMatrix(-1, out);
    return false;
}

// An empty name falls back to this entity's template's firstBoneName. With no name at all, or one
// the parent's model lacks, the bone index is negative and the attachment still goes ahead.
void gcEntity::AttachToNode(gcEntity* newParent, const cNameKey& name, bool activate) {
    if (newParent == nullptr) return;
    const cNameKey* node = &name;
    if (node->length == 0) {
        const gcEntityTemplate* own = GetTemplate();
        node = own != nullptr ? &own->firstBoneName : nullptr;
    }
    int16_t atBone = -1;
    if (node != nullptr && node->length != 0) atBone = int16_t(newParent->model.FindBone(node->text, 0));
    AttachTo(newParent, atBone, activate);
}
