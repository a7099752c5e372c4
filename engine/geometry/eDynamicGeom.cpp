/*
 * Places movable geometry in the world, alone or attached to a parent's bone, and passes flags,
 * updates and submission down the attachment tree. World matrices come from localMatrix times the
 * bone matrix, so a parent must be updated before its children. AttachGeom and Detach maintain
 * each parent's circular child list, which the tree walks follow until they are back at
 * firstChild. The chunk helpers at the top also serve geometry that has no stored state of its
 * own.
 */
#include "engine/geometry/eDynamicGeom.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"

// With lodDistance 50 and r 5 the fade starts at 55: distance 60 gives 1 - 5 / 10 = 0.5, and 65
// gives 0. With r 0 the division yields infinity, so the result drops straight from 1 to 0.
float LodFade(float lodDistance, float distance, float r) {
    if (distance <= lodDistance + r) return 1.0f;
    const float fade = 1.0f - (distance - lodDistance - r) / (2.0f * r);
    return fade < 0.0f ? 0.0f : fade;
}

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eDynamicGeom, eGeom, TypeId::eDynamicGeom);

void WriteDynamicGeomForm(const eGeom& geom, cObjectStream& stream) {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    // The qualified call bypasses the virtual Write; an override that calls this helper would
    // otherwise recurse without end.
    geom.eGeom::Write(stream);
    chunk.End();
}

bool ReadDynamicGeomForm(eGeom& geom, cObjectStream& stream, cMemPool* pool, const char* className) {
    eGeomReadScope scope(className, stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) return false;
    if (chunk.version != 1 || !geom.eGeom::Read(stream, pool)) {
        GeometryLog("%s: chunk version %u unknown or damaged, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eDynamicGeom::Write(cObjectStream& stream) const { WriteDynamicGeomForm(*this, stream); }

bool eDynamicGeom::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadDynamicGeomForm(*this, stream, pool, "eDynamicGeom");
}

// A subclass with bones of its own detaches its children in its own destructor,
// while GetBoneMatrix still reaches them.
eDynamicGeom::~eDynamicGeom() {
    // Detaching each child hands it its current world placement and moves firstChild on, so the
    // loop ends with no child pointing at this object.
    Detach();
    while (firstChild != nullptr) firstChild->Detach();
}

void eDynamicGeom::CopyFrom(const cBase* other) {
    const eDynamicGeom* source = CheckedCast<eDynamicGeom>(other);
    if (source == nullptr || source == this) return;
    // The parent, child and sibling links are not copied, so the copy takes no place in the
    // source's tree.
    eGeom::CopyFrom(source);
    localMatrix = source->localMatrix;
    boneIndex = source->boneIndex;
    dynamicFlags = source->dynamicFlags;
    lodScale = source->lodScale;
    colour = source->colour;
}

void eDynamicGeom::SetFlags(uint8_t set, uint8_t clear) {
    eGeom::SetFlags(set, clear);
    if ((set & geomflags::TransformDirty) != 0) dynamicFlags |= dynamicflags::PoseDirty;
    eDynamicGeom* child = firstChild;
    if (child == nullptr) return;
    do {
        eDynamicGeom* next = child->siblingNext;
        const bool own = (child->dynamicFlags & dynamicflags::OwnActiveState) != 0;
        // A child with OwnActiveState has the Active bit masked out of both arguments and passes
        // the reduced masks to its own children.
        child->SetFlags(own ? uint8_t(set & ~geomflags::Active) : set, own ? uint8_t(clear & ~geomflags::Active) : clear);
        child = next;
    } while (child != firstChild && child != nullptr);
}

void eDynamicGeom::SetTransform(const cTransform& matrix) {
    if (parent != nullptr) {
        cTransform bone, inverse;
        parent->GetBoneMatrix(boneIndex, bone);  // the full bone matrix, whatever bit 2 says
        TransformSetRigidInverse(inverse, bone);
        // UpdateTransform computes world = local * bone, so the wanted world matrix times the
        // bone's inverse gives the local one.
        localMatrix.SetProduct(matrix, inverse);
    } else {
        localMatrix = matrix;
    }
    // The qualified call skips the walk over the children; UpdateTransformTree recomputes them
    // whatever their flags.
    eGeom::SetFlags(geomflags::TransformDirty, 0);
    dynamicFlags |= dynamicflags::PoseDirty;
}

void eDynamicGeom::UpdateTransform() {
    if (parent != nullptr) {
        cTransform bone;
        parent->GetBoneMatrix(boneIndex, bone);
        // Keeps the bone's translation but drops its rotation.
        if ((dynamicFlags & dynamicflags::PositionOnly) != 0) bone.rotation.SetIdentity();
        worldMatrix.SetProduct(localMatrix, bone);
    } else {
        worldMatrix = localMatrix;
    }
    eGeom::UpdateTransform();
}

void eDynamicGeom::Update(int32_t) {}

float eDynamicGeom::ComputeLod(eCamera* camera, float factor) {
    // Attached geometry fades with its parent, by the parent's distance and template; the scales
    // multiply on the way up. A child with lodScale 0.5 gets half its parent's value.
    if (parent != nullptr && parent->geomTemplate != nullptr) return parent->ComputeLod(camera, lodScale * factor);
    if (geomTemplate == nullptr) return 0.0f;
    if (IsDirty()) UpdateTransform();
    const float r = scale * radius;
    // Without a camera the distance counts as 0.
    const float d = camera != nullptr ? camera->GetLodDistance(worldMatrix.translation) : 0.0f;
    const eDynamicGeomTemplate* dynamicTemplate = eDynamicGeomTemplate::Cast(geomTemplate);
    const float lodDistance = dynamicTemplate != nullptr ? dynamicTemplate->lodDistance : 0.0f;
    return LodFade(lodDistance, d, r) * lodScale * factor;
}

int32_t eDynamicGeom::FindBone(const char*, int32_t) { return -1; }

void eDynamicGeom::GetBoneMatrix(int32_t, cTransform& out) { out = GetWorldMatrix(); }

eDynamicGeom* eDynamicGeom::GetRoot() {
    eDynamicGeom* root = this;
    while (root->parent != nullptr) root = root->parent;
    return root;
}

bool eDynamicGeom::AttachGeom(eDynamicGeom* child, int32_t bone) {
    if (child == nullptr) return false;
    if (child->parent == this) return true;  // keeps its bone
    // Attaching an ancestor would close a loop, and GetRoot and the recursive walks would never
    // end.
    for (eDynamicGeom* up = this; up != nullptr; up = up->parent) {
        if (up == child) {
            GeometryLog("eDynamicGeom: attachment refused, the child is the parent or one of its ancestors");
            return false;
        }
    }
    if (child->parent != nullptr) child->Detach();
    if (firstChild == nullptr) {
        firstChild = child->siblingPrev = child->siblingNext = child;
    } else {
        // Inserted between the tail and the head, so the child comes last in list order.
        child->siblingNext = firstChild;
        child->siblingPrev = firstChild->siblingPrev;
        firstChild->siblingPrev->siblingNext = child;
        firstChild->siblingPrev = child;
    }
    // localMatrix is left alone and from here on counts as relative to this bone.
    child->boneIndex = int16_t(bone);
    child->parent = this;
    // The child takes on the parent's low five flags, and flags the parent lacks are cleared.
    // TransformDirty is always set, and ThirdList is never cleared.
    uint8_t set = uint8_t((flags & 0x1F) | geomflags::TransformDirty);
    uint8_t clear = uint8_t(~flags & ~(geomflags::TransformDirty | geomflags::ThirdList));
    if ((child->dynamicFlags & dynamicflags::OwnActiveState) != 0) {
        set &= uint8_t(~geomflags::Active);
        clear &= uint8_t(~geomflags::Active);
    }
    child->SetFlags(set, clear);
    return true;
}

void eDynamicGeom::Detach() {
    if (parent == nullptr) return;
    // The world matrix must be brought up to date while the parent's bone can still be read.
    if (IsDirty()) UpdateTransform();
    cTransform world = worldMatrix;
    // Takes out any scale or skew the bone chain brought into the rotation.
    world.rotation.Orthonormalise();
    eGeom::SetFlags(geomflags::TransformDirty, 0);
    if (siblingNext == this) {
        parent->firstChild = nullptr;
    } else {
        if (parent->firstChild == this) parent->firstChild = siblingNext;
        siblingPrev->siblingNext = siblingNext;
        siblingNext->siblingPrev = siblingPrev;
    }
    siblingPrev = siblingNext = nullptr;
    parent = nullptr;
    boneIndex = -1;
    // Without a parent the local matrix is the world matrix, so the geometry stays where it was.
    localMatrix = world;
}

void eDynamicGeom::UpdateTransformTree() {
    // This one goes first because the children read their bone matrices from it.
    UpdateTransform();
    eDynamicGeom* child = firstChild;
    if (child == nullptr) return;
    do {
        child->UpdateTransformTree();
        child = child->siblingNext;
    } while (child != firstChild && child != nullptr);
}

void eDynamicGeom::SubmitTree(const cType* type, const eSubmitArgs& args) {
    // The test covers this geometry alone; its children are visited even when it is not submitted.
    if (IsKindOf(type) && geomTemplate != nullptr && (dynamicFlags & dynamicflags::NoShadowCaster) == 0) Submit(args);
    eDynamicGeom* child = firstChild;
    if (child == nullptr) return;
    do {
        eDynamicGeom* next = child->siblingNext;
        child->SubmitTree(type, args);
        child = next;
    } while (child != firstChild && child != nullptr);
}
