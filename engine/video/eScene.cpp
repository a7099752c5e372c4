#include "engine/video/eScene.h"

#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/world/eWorldSeam.h"

uint32_t SceneVisitStamp = 1;  // geometry starts with stamp 0: the first walk must differ
uint32_t RenderFeatureMask = ~0xE000u;

namespace {
eSceneGeom* pendingHead = nullptr;

uint32_t PassMask(const eRenderQueue* queue) { return queue != nullptr ? queue->passMask : 0; }

void SetPassKindOverride(eRenderQueue* queue, bool on, uint32_t kind) {
    if (queue == nullptr) return;
    queue->kindOverride = on;
    if (on) queue->overridePassKind = kind;
}

// The room the camera is in, through its handle; null without one.
eRoom* CameraRoom(const eCamera* camera) {
    eWorldServices* world = GetWorldServices();
    if (camera == nullptr || world == nullptr || camera->room.value == 0) return nullptr;
    return world->ResolveRoom(camera->room.value);
}

bool Passes(const eSceneGeom* geom, uint32_t passMask) {
    return (geom->materialFlags & passMask) != 0 || (RenderFeatureMask & kFeatureEveryGeometry) != 0;
}

// The part of a list a walk has still to visit, from next to last (last null:
// nothing left). Walks nest (a submit may walk the scene again), so the open
// cursors form a stack. A geometry leaving its list during a walk (destroyed by
// a submit) moves every cursor that points at it, so that no walk reads freed
// geometry, ends early or runs on past its last element.
struct WalkCursor {
    eSceneGeom* next;
    eSceneGeom* last;
    WalkCursor* outer;
};
WalkCursor* openCursors = nullptr;

void MoveCursorsOffGeom(const eSceneGeom* geom) {
    for (WalkCursor* cursor = openCursors; cursor != nullptr; cursor = cursor->outer) {
        if (cursor->last == nullptr) continue;
        if (geom == cursor->next && geom == cursor->last) {
            cursor->next = cursor->last = nullptr;
        } else if (geom == cursor->next) {
            cursor->next = geom->sceneNext;
        } else if (geom == cursor->last) {
            cursor->last = geom->scenePrev;
        }
    }
}

void Unlink(eSceneGeom*& head, eSceneGeom* geom) {
    if (geom->sceneNext == nullptr) {
        return;
    }
    MoveCursorsOffGeom(geom);
    if (geom->sceneNext == geom) {
        head = nullptr;
    } else {
        if (head == geom) head = geom->sceneNext;
        geom->scenePrev->sceneNext = geom->sceneNext;
        geom->sceneNext->scenePrev = geom->scenePrev;
    }
    geom->scenePrev = geom->sceneNext = nullptr;
}

void Append(eSceneGeom*& head, eSceneGeom* geom) {
    if (geom->sceneNext != nullptr) {
        return;
    }
    if (head == nullptr) {
        head = geom->scenePrev = geom->sceneNext = geom;
        return;
    }
    geom->sceneNext = head;
    geom->scenePrev = head->scenePrev;
    head->scenePrev->sceneNext = geom;
    head->scenePrev = geom;
}

// The far plane of the third list's frustum lies near + device far ahead of
// the camera: the camera-space far plane (facing -y) at that distance, carried
// into the world by the camera's view.
void SetThirdListFarPlane(const eCamera& camera, cFrustum& frustum) {
    cPlane local = camera.localFrustum.planes[kFrustumFar];
    local.d = -(camera.localFrustum.planes[kFrustumNear].d + camera.deviceFarDistance);
    frustum.planes[kFrustumFar].SetTransformed(local, camera.view);
}

// Visits every geometry of a list once, the ones that leave it during the walk
// excepted; a visit may destroy any geometry of the list, itself included.
template <class Visit>
void WalkList(eSceneGeom* head, Visit visit) {
    if (head == nullptr) return;
    WalkCursor cursor{head, head->scenePrev, openCursors};
    openCursors = &cursor;
    while (cursor.last != nullptr) {
        eSceneGeom* geom = cursor.next;
        if (geom == cursor.last) {
            cursor.next = cursor.last = nullptr;
        } else {
            cursor.next = geom->sceneNext;
        }
        visit(geom);
    }
    openCursors = cursor.outer;
}
}  // namespace

eSceneGeom*& PendingTransformHead() { return pendingHead; }

void DrainPendingTransforms() {
    while (pendingHead != nullptr) {
        eSceneGeom* head = pendingHead;
        head->UpdateTransform();
        if (pendingHead == head) {
            head->UnlinkPendingTransform();  // a refresh that kept it would loop
        }
    }
}

void eScene::AddGeom(eSceneGeom* geom, const cSphere& sphere) {
    if (renderDepth != 0 || !geom->IsActive() || !(sphere.radius > 0.0f)) {
        return;
    }
    Append((geom->flags & geomflags::ThirdList) != 0 ? dynamicLists[2] : freeGeometry, geom);
}

void eScene::AddGeomToList(eSceneGeom* geom, int32_t listIndex) {
    if (listIndex < 0 || listIndex > 2) return;
    Append(dynamicLists[listIndex], geom);
}

void eScene::RemoveGeom(eSceneGeom* geom) {
    if (renderDepth != 0) {
        return;
    }
    // The list it is in: a geometry an owner put in list 0 or 1 must not leave the
    // head of that list pointing at it.
    UnlinkGeom(this, geom);
}

void eScene::UnlinkGeom(eScene* scene, eSceneGeom* geom, int32_t listIndex) {
    if (scene == nullptr || listIndex < 0 || listIndex > kFreeGeometryList) {
        return;
    }
    Unlink(listIndex == kFreeGeometryList ? scene->freeGeometry : scene->dynamicLists[listIndex], geom);
}

void eScene::UnlinkGeom(eScene* scene, eSceneGeom* geom) {
    const int32_t list = FindGeomList(scene, geom);
    if (list >= 0) {
        UnlinkGeom(scene, geom, list);
        return;
    }
    eSceneGeom* noHead = nullptr;
    Unlink(noHead, geom);
}

int32_t eScene::FindGeomList(const eScene* scene, const eSceneGeom* geom) {
    if (scene == nullptr || geom->sceneNext == nullptr) return -1;
    const eSceneGeom* member = geom;
    do {
        for (int32_t i = 0; i < 3; ++i) {
            if (scene->dynamicLists[i] == member) return i;
        }
        if (scene->freeGeometry == member) return kFreeGeometryList;
        member = member->sceneNext;
    } while (member != geom && member != nullptr);
    return -1;
}

void eScene::PlaceGeom(eScene* scene, eGeom* geom) {
    if (eWorldServices* world = GetWorldServices()) world->PlaceGeom(scene, geom);
}

eRoom* eScene::FindRoomAtPoint(eRoom* hint, const cVector3& point) {
    eWorldServices* world = GetWorldServices();
    return world != nullptr ? world->FindRoomAtPoint(this, hint, point) : nullptr;
}

void eScene::Render(eCamera* camera, const cFrustum& frustum, const cVector3& eye, eRenderQueue* queue,
                    int32_t overrideCount, void* const* overrides, float argument) {
    DrainPendingTransforms();
    const uint32_t stamp = SceneVisitStamp++;
    ++renderDepth;
    const uint32_t passMask = PassMask(queue);
    eSubmitArgs args{stamp, camera, &frustum, queue, kFrustumRootMask, 0, overrides, argument};
    if (overrideCount == 0 && (passMask & 16) == 0) {
        cFrustum thirdListFrustum = frustum;
        if (camera != nullptr) SetThirdListFarPlane(*camera, thirdListFrustum);
        static constexpr bool kOn[3] = {true, true, false};
        static constexpr uint32_t kKind[3] = {0, 6, 0};
        for (int list = 0; list < 3; ++list) {
            SetPassKindOverride(queue, kOn[list], kKind[list]);
            WalkList(dynamicLists[list], [&](eSceneGeom* geom) {
                if (!Passes(geom, passMask)) return;
                if ((geom->flags & geomflags::ThirdList) != 0 && camera != nullptr) {
                    eSubmitArgs local = args;
                    local.frustum = &thirdListFrustum;
                    geom->Submit(local);
                } else {
                    geom->Submit(args);
                }
            });
        }
    }
    eWorldServices* world = GetWorldServices();
    eRoom* room = CameraRoom(camera);
    if (room != nullptr) {
        const uint32_t handle = world->RoomFindRoomAtPoint(room, eye);
        eRoom* inner = handle != 0 ? world->ResolveRoom(handle) : nullptr;
        room = inner != nullptr ? inner : FindRoomAtPoint(room, eye);
    }
    if (room != nullptr) {
        world->RenderThroughPortals(room, stamp, camera, queue, frustum, eye, overrideCount, overrides, argument);
    } else if (roomSets != nullptr && world != nullptr) {
        world->RenderRoomSets(this, stamp, camera, frustum, queue, overrideCount, overrides, argument);
    }
    WalkList(freeGeometry, [&](eSceneGeom* geom) {
        if (!Passes(geom, passMask)) return;
        if (geom->IsDirty()) geom->UpdateTransform();
        const cSphere sphere{geom->placementCentre[0], geom->placementCentre[1], geom->placementCentre[2],
                             geom->radius * geom->scale};
        const uint32_t mask = frustum.TestSphere(sphere, kFrustumRootMask);
        if (mask != 0) {
            eSubmitArgs local{stamp, camera, &frustum, queue, mask, overrideCount, overrides, argument};
            geom->Submit(local);
        }
    });
    if (overrideCount == 0 && (passMask & 128) != 0 && camera != nullptr) {
        camera->SubmitEffects(stamp, frustum, queue);
    }
    --renderDepth;
}
