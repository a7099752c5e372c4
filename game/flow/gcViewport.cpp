/*
 * Keeps a fixed array of viewports, each with its camera state, and lays them out, updates them
 * and draws the frame through them. InitViewports must run first: until it sets Viewports, most
 * functions here return early or answer null. SetViewportLayout decides which of the first four
 * are active and where they lie on the screen; the fifth is apart from the layouts and draws into
 * a render target. DrawFrame queues the world for the active viewports, flushes the queue, then
 * draws glare, interfaces and cursors on top. Interfaces and entities are reached through the
 * FlowServices callbacks.
 */
#include "game/flow/gcViewport.h"

#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eLensFlare.h"
#include "engine/geometry/eStaticLight.h"
#include "engine/physics/eLensFlareDrawing.h"
#include "engine/physics/eSphereQuery.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eScene.h"
#include "engine/world/eRoom.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptGlobals.h"

#include <cmath>
#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcViewport, cBase, TypeId::gcViewport);

gcViewport* Viewports = nullptr;
uint8_t SingleViewport = 1;
int32_t CurrentViewportLayout = 0;
int32_t PreviousViewportLayout = 0;
int32_t SavedViewportLayout = 0;

namespace {

// Bit of RenderFeatureMask that SetViewportLayout clears for split screens and network sessions.
constexpr uint32_t kShadowFeature = 0x8;
// Ancestors of an ignored entity whose objects a sphere cast also excludes.
constexpr int32_t kExcludedAncestors = 3;

// The five records, built on first use and destroyed at process exit.
gcViewport* ViewportArray() {
    alignas(16) static gcViewport records[kViewportCount];
    return records;
}

cBase* FullScreenInterface() { return Call(FlowServices().interface.fullScreenInterface, nullptr); }

// A null pool or a null address gives false, so ClearViewportReferences called with a null pool
// drops none of the viewports' own pointers.
bool LiesIn(const cMemPool* pool, const void* address) {
    return pool != nullptr && address != nullptr && cMemPool::FindOwner(address) == pool;
}

void ResetFullScreenFades() {
    if (cBase* ui = FullScreenInterface()) Call(FlowServices().interface.resetFades, ui);
}

}  // namespace

// ---- The record ----

gcViewport::gcViewport(cBase* owner) : cBase(owner), cameraState(this) {}

gcViewport::~gcViewport() = default;

// Only an empty chunk is stored, so a loaded viewport gets neither its camera state nor its flags
// from the stream.
void gcViewport::Write(cObjectStream& stream) const { gcExpression::WriteEmptyChunk(stream); }

bool gcViewport::Read(cObjectStream& stream, cMemPool*) { return gcExpression::ReadEmptyChunk(stream); }

// Numbers start at 1: the first record is "Viewport1", and a viewport outside the array, with
// index -1, is "Viewport0". The buffer must hold 16 bytes.
void gcViewport::GetDisplayName(char* buffer) const {
    // The index is -1 to kViewportCount - 1: a byte holds the number.
    std::snprintf(buffer, 16, "Viewport%u", unsigned{static_cast<uint8_t>(GetIndex() + 1)});
}

// Takes over the camera state and the two flags; sceneObject and viewportDialogs stay as they were
// in this viewport.
void gcViewport::CopyFrom(const cBase* other) {
    const gcViewport* source = Cast(other);
    if (source == nullptr || source == this) return;
    cameraState.Assign(source->cameraState);
    active = source->active;
    drawWorld = source->drawWorld;
}

// The index comes from the address alone, so a viewport that is not one of the array's records
// gets -1.
int32_t gcViewport::GetIndex() const {
    const gcViewport* first = ViewportArray();
    return this >= first && this < first + kViewportCount ? int32_t(this - first) : -1;
}

// Takes the larger horizontal and the larger vertical extent and measures the diagonal they span,
// so an off-centre frustum counts with its widest side. Extents of -3 to 3 and -4 to 4 give a
// reach of 5; with a near distance of 1 and a minimum of 2 the result is 5. The near distance and
// the minimum act as lower bounds.
float gcViewport::GetNearClipRadius(const gcCameraState& state, float radiusMinimum) {
    float nearDistance = 0.0f, farDistance = 0.0f, left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    state.camera.localFrustum.GetProjectionExtents(nearDistance, farDistance, left, right, top, bottom);
    const float reach = std::sqrt(std::fmax(left * left, right * right) + std::fmax(bottom * bottom, top * top));
    return std::fmax(std::fmax(reach, nearDistance), radiusMinimum);
}

// Sweeps a sphere along the segment and shortens it at the first thing hit. The parameter to is
// both input and output: the wanted end point on entry, the hit point after a hit. On a miss, or
// with a mask of 0, it and outNormal keep their values.
bool gcViewport::CastCameraSphere(gcCameraState& state, cObject* ignoredEntity, int32_t mask, const cVector3& from,
                                  cVector3* to, float radius, uint32_t flags, cVector3* outNormal) {
    if (mask == 0) return false;
    eSphereQuery query;
    eSphereCast(query, from, *to, radius, uint32_t(mask), flags);
    // The entity and its nearest ancestors: the query holds four objects.
    cObject* entity = ignoredEntity;
    // The bound is inclusive: the entity itself and three ancestors make four rounds, which is all
    // the query can hold. An object without a model adds no exclusion but still uses up a round.
    for (int32_t i = 0; entity != nullptr && i <= kExcludedAncestors; ++i) {
        if (cBase* model = Call(FlowServices().entities.model, nullptr, entity)) query.AddExclusion(model);
        entity = Call(FlowServices().entities.attachmentParent, nullptr, entity);
    }
    if (!query.Cast(state.camera.scene, eRoom::Cast(state.camera.room.Get()))) return false;
    *to = query.hit.point;
    to->w = 0.0f;
    if (outNormal != nullptr) *outNormal = query.hit.normal;
    return true;
}

// ---- The array ----

bool InitViewports() {
    Viewports = ViewportArray();
    ResetViewports();
    return true;
}

// Brings all viewports back to one full-screen view. The camera states are reset before
// SetViewportLayout, which writes the new rectangles into those cameras.
void ResetViewports() {
    if (Viewports == nullptr) return;
    for (int32_t i = 0; i < kViewportCount; ++i) {
        Viewports[i].cameraState.Reset();
        Viewports[i].drawWorld = 1;
    }
    // SetViewportLayout touches only the first four, so the fifth has to be switched off here.
    Viewports[kViewportCount - 1].active = 0;
    ResetFullScreenFades();
    // Has to come before SetViewportLayout, which overwrites the current layout.
    PreviousViewportLayout = CurrentViewportLayout;
    SetViewportLayout(0);
    ResetFullScreenFades();
    SingleViewport = 1;
}

// Computes four rectangles for the layout, activates as many viewports as it uses and returns
// whether a single view remains. An unknown layout is still recorded as current, but it leaves all
// four viewports inactive and their rectangles unchanged.
bool SetViewportLayout(int32_t layout) {
    CurrentViewportLayout = layout;
    int32_t w = 0, h = 0;
    VideoGetResolution(&w, &h);
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    eScreenRect rects[4];
    int32_t inUse = 0;
    switch (layout) {
    case 0:
        for (eScreenRect& rect : rects) rect = {0, 0, w, h};
        inUse = 1;
        break;
    case 1:
        // Rectangles 2 and 3 repeat 0 and 1 because all four cameras are given one below,
        // including those of the inactive viewports.
        rects[0] = rects[2] = {0, 0, w, h / 2};
        rects[1] = rects[3] = {0, h / 2, w, h / 2};
        inUse = 2;
        break;
    case 2:
        rects[0] = rects[2] = {0, 0, w / 2, h};
        rects[1] = rects[3] = {w / 2, 0, w / 2, h};
        inUse = 2;
        break;
    case 3:
        rects[0] = {0, 0, w / 2, h / 2};
        rects[1] = {w / 2, 0, w / 2, h / 2};
        rects[2] = {0, h / 2, w / 2, h / 2};
        rects[3] = {w / 2, h / 2, w / 2, h / 2};
        inUse = 4;
        break;
    case 4: {
        // One large view on the left and three stacked on the right. At 1280 by 700, t is 426, s
        // is 233 and rest is 233; the large view is 854 wide, and the last small one takes the
        // remaining 234 rows, so rounding leaves no gap.
        const int32_t t = w / 3, s = h / 3, rest = (h - s) / 2;
        rects[0] = {0, 0, w - t, h};
        rects[1] = {w - t, 0, t, s};
        rects[2] = {w - t, s, t, rest};
        rects[3] = {w - t, s + rest, t, h - s - rest};
        inUse = 4;
        break;
    }
    default:
        break;
    }
    // The session flag is sampled at the time of this call; a session that starts later affects
    // the shadow bit here only when a layout is set again.
    const bool network = (NetworkSessionFlags & NetworkSessionRunning) != 0;
    if ((layout >= 1 && layout <= 4) || network) {
        RenderFeatureMask &= ~kShadowFeature;
    } else {
        RenderFeatureMask |= kShadowFeature;
    }
    if (Viewports != nullptr) {
        for (int32_t i = 0; i < 4; ++i) {
            Viewports[i].active = i < inUse ? 1 : 0;
            // Other layouts leave the rectangles as they were.
            if (inUse > 0) Viewports[i].cameraState.camera.SetViewport(&rects[i], true);
        }
    }
    SingleViewport = inUse < 2 ? 1 : 0;
    return SingleViewport != 0;
}

void UpdateViewports(int32_t ticks) {
    if (Viewports == nullptr) return;
    for (int32_t i = 0; i < kViewportCount; ++i)
        if (Viewports[i].active != 0) Viewports[i].cameraState.Update(ticks);
    // Viewport 0's free camera holds back the update of the full-screen interface; the cameras
    // above are updated either way.
    if (Viewports[0].cameraState.freeCamera == 0) {
        if (cBase* ui = FullScreenInterface()) Call(FlowServices().interface.updateInterface, ui, ticks);
    }
}

// Answers null for an index outside the array, so callers can pass a player's viewport number
// unchecked. An inactive viewport still yields its state.
gcCameraState* GetViewportCameraState(int32_t index) {
    if (Viewports == nullptr || index < 0 || index >= kViewportCount) return nullptr;
    return &Viewports[index].cameraState;
}

bool IsFreeCameraActive(int32_t index) {
    const gcCameraState* state = GetViewportCameraState(index);
    return state != nullptr && state->freeCamera != 0;
}

// On false, out is left untouched. The null test must come first because it also covers the index
// used on Viewports.
bool GetListenerCamera(int32_t index, cTransform* out) {
    const gcCameraState* state = GetViewportCameraState(index);
    if (state == nullptr || Viewports[index].active == 0) return false;
    *out = state->camera.view;
    return true;
}

// Points every camera at the given scene and drops the scene objects held for the previous one.
// The dialogs come from the current game, or are cleared when there is none.
void SetViewportScenes(eScene* scene) {
    if (Viewports == nullptr) return;
    const gcGame* game = GetCurrentGame();
    for (int32_t i = 0; i < kViewportCount; ++i) {
        Viewports[i].cameraState.camera.scene = scene;
        Viewports[i].sceneObject = nullptr;
        if (game != nullptr) {
            Viewports[i].viewportDialogs = game->viewportDialogs;
        } else {
            Viewports[i].viewportDialogs.Clear();
        }
    }
}

// Drops the viewports' pointers into the given pool; pointers into other pools survive. The
// interfaces are told to clear their references whichever pool it is, the full-screen one even
// before the viewports exist.
void ClearViewportReferences(cMemPool* pool) {
    const gcInterfaceFlowServices& ui = FlowServices().interface;
    if (cBase* fullScreen = FullScreenInterface()) Call(ui.clearReferences, fullScreen);
    if (Viewports == nullptr) return;
    for (int32_t i = 0; i < kViewportCount; ++i) {
        gcViewport& viewport = Viewports[i];
        eCamera& camera = viewport.cameraState.camera;
        if (LiesIn(pool, viewport.sceneObject)) viewport.sceneObject = nullptr;
        // A region's pool may hold the room the camera stands in; the map's, its scene.
        if (LiesIn(pool, camera.scene)) camera.scene = nullptr;
        if (LiesIn(pool, camera.room.Get())) camera.room = {};
        if (cBase* interface = viewport.cameraState.interface) Call(ui.clearReferences, interface);
    }
}

// ---- Players, entities and the cameras that follow them ----

int32_t FindPlayerByViewport(const gcCameraState* state, gcPlayer** outPlayer) {
    // The null test on state matters: a player whose viewport number is out of range also yields a
    // null camera state, and a null argument would otherwise match that player. When nobody
    // matches, the result is kPlayerCount, not -1.
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        gcPlayer& player = GetPlayer(i);
        // Only 0..4 name a viewport.
        if (state != nullptr && GetViewportCameraState(player.viewport) == state) {
            if (outPlayer != nullptr) *outPlayer = &player;
            return i;
        }
    }
    if (outPlayer != nullptr) *outPlayer = nullptr;
    return kPlayerCount;
}

// Only the top of an active viewport's mode stack counts, and only kinds from kOrbit upward. With
// several matches the lowest index wins.
gcViewport* FindViewportFollowingEntity(cObject* entity) {
    if (entity == nullptr || Viewports == nullptr) return nullptr;
    for (int32_t i = 0; i < kViewportCount; ++i) {
        gcViewport& viewport = Viewports[i];
        if (viewport.active == 0) continue;
        const gcCameraState& state = viewport.cameraState;
        if (state.modeCount < 1) continue;
        const gcCameraMode& top = state.modes[state.modeCount - 1];
        if (top.kind >= gcCameraMode::kOrbit && top.target.entity.RefersTo(entity)) return &viewport;
    }
    return nullptr;
}

// Tries three links in turn: a camera state owned by the entity, the viewport of the player the
// entity belongs to, and a viewport whose camera follows it. The first test accepts inactive
// viewports as well.
gcCameraState* FindCameraStateForEntity(cObject* entity) {
    if (entity == nullptr || Viewports == nullptr) return nullptr;
    for (int32_t i = 0; i < kViewportCount; ++i)
        if (Viewports[i].cameraState.ownerEntity.RefersTo(entity)) return &Viewports[i].cameraState;
    for (cObject* walk = entity; walk != nullptr;
         walk = Call(FlowServices().entities.attachmentParent, nullptr, walk)) {
        const int32_t player = Call(FlowServices().entities.player, -1, walk);
        // An entity without a player passes the question to its parent, so an object attached to a
        // player's entity finds that player's viewport.
        if (player < 0) continue;
        if (player < kPlayerCount) {
            if (gcCameraState* state = GetViewportCameraState(GetPlayer(player).viewport)) return state;
        }
        // The first player number found ends the walk, even if that player has no viewport; then
        // only the following camera is left to try.
        break;
    }
    gcViewport* following = FindViewportFollowingEntity(entity);
    return following != nullptr ? &following->cameraState : nullptr;
}

// Cuts the camera that follows the entity down to its top mode and sets that mode up again. The
// search returns only viewports with at least one mode, so modes[0] is there to use.
void ReseatFollowingCamera(cObject* entity) {
    gcViewport* viewport = FindViewportFollowingEntity(entity);
    if (viewport == nullptr) return;
    gcCameraState& state = viewport->cameraState;
    if (state.modeCount > 1) {
        // With three modes, modes[2] moves to modes[0] and the two below it are dropped.
        state.modes[0] = state.modes[state.modeCount - 1];
        state.modeCount = 1;
    }
    const gcCameraMode& top = state.modes[0];
    // Copied out of the mode first, so the set-up call gets a handle that stays the same if it
    // rewrites the stack.
    const cObjectHandle target = top.target.entity;
    if (top.kind == gcCameraMode::kFollow) {
        state.SetUpFollowCamera(0, target);
    } else if (top.kind == gcCameraMode::kChase) {
        state.SetUpChaseCamera(0, target);
    }
}

// ---- Drawing ----

void DrawFrame(gcMap* map) {
    if (map == nullptr || Viewports == nullptr) return;
    if ((map->mapFlags & gcMap::kSkipNextDraw) != 0) {
        // The flag works once: it suppresses a single frame and clears itself.
        map->mapFlags &= ~gcMap::kSkipNextDraw;
        return;
    }
    // The queue is static and reused for each frame, so DrawFrame must not be entered again while
    // it runs.
    alignas(16) static eRenderQueue queue;
    queue.Init(0x81, map->scene);
    int32_t width = 0, height = 0;
    VideoGetResolution(&width, &height);
    SetScreenRect(eScreenRect{0, 0, width, height});
    for (int32_t i = 0; i < kViewportCount; ++i) {
        gcViewport& viewport = Viewports[i];
        // A viewport with drawWorld off is left out of the world pass but still gets its interface
        // later.
        if (viewport.active == 0 || viewport.drawWorld == 0) continue;
        eCamera& camera = viewport.cameraState.camera;
        queue.AddCamera(&camera);
        queue.currentViewport = i;
        if (map->scene != nullptr)
            map->scene->Render(&camera, camera.worldFrustum, camera.view.translation, &queue, 0, nullptr, 1.0f);
    }
    VideoBeginScene();
    SetDeviceViewport(nullptr);
    VideoClear(true, true, 0x00000000, 1.0f, nullptr);
    gcViewport& fifth = Viewports[kViewportCount - 1];
    if (fifth.active != 0) {
        if (eRenderTarget* target = eRenderTarget::Cast(fifth.cameraState.camera.renderTarget.Get())) {
            // Begin and end with nothing between them only clear the target, to zero when it has
            // alpha and to 0xFF000000 otherwise. This must happen before the flush, or it would
            // wipe what the flush draws there.
            target->BeginRender(nullptr, true, false, target->alpha ? 0x00000000u : 0xFF000000u, nullptr);
            target->EndRender();
            if (target->width > 0 && target->height > 0) {
                const eScreenRect whole{0, 0, target->width, target->height};
                // No layout sets the fifth viewport's rectangle, so it is fitted to its target's
                // size here each frame.
                fifth.cameraState.camera.SetViewport(&whole, true);
            }
        }
    }
    queue.Flush(true);
    VideoSetFog(nullptr);
    // Comes after the flush so that glare, interfaces and cursors lie over the world.
    DrawViewportInterfaces();
    VideoEndScene();
}

void DrawSunGlare(gcMap* map, eCamera* screen, const eCamera& camera) {
    if (map == nullptr) return;
    // A map the loader is reading (the modal frames draw meanwhile) is not
    // looked at from this thread.
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    if (loader != nullptr && loader->ReadsGameOrMap()) return;
    // The sun-glare object is a sun light: its heading and pitch, and its
    // linked object the flare, enabled while that resolves.
    const eStaticSunLight* sun = eStaticSunLight::Cast(map->sunGlare.Get());
    if (sun == nullptr) return;
    eLensFlareSource source;
    source.heading = sun->heading;
    source.pitch = sun->pitch;
    source.flare = sun->linkedObject;
    // A link that does not resolve to a lens flare does not end the function; DrawLensFlare is
    // still called, with the source marked disabled.
    source.enabled = eLensFlare::Cast(sun->linkedObject.Get()) != nullptr ? 1 : 0;
    DrawLensFlare(source, screen, camera);
}

// Draws each active viewport's glare and interface inside its own rectangle, then the full-screen
// interface over all of them and the cursors last. The glare comes before the interface so that it
// stays beneath it.
void DrawViewportInterfaces() {
    const gcInterfaceFlowServices& ui = FlowServices().interface;
    if (Viewports != nullptr) {
        for (int32_t i = 0; i < kViewportCount; ++i) {
            gcViewport& viewport = Viewports[i];
            if (viewport.active == 0) continue;
            const eCamera& camera = viewport.cameraState.camera;
            const eScreenRect rect{camera.viewport[0], camera.viewport[1], camera.viewport[2], camera.viewport[3]};
            SetDeviceViewport(&rect);
            eCamera screen;
            screen.Setup2D(&camera);
            screen.ApplyToDevice();
            DrawSunGlare(GetCurrentMap(), &screen, camera);
            if (viewport.cameraState.interface != nullptr)
                Call(ui.drawInterface, viewport.cameraState.interface, &screen);
        }
    }
    eCamera full;
    // From here on the whole screen is used; without the reset, the last viewport's rectangle
    // would still apply.
    full.Setup2D(nullptr);
    SetDeviceViewport(nullptr);
    full.ApplyToDevice();
    if (cBase* fullScreen = FullScreenInterface()) Call(ui.drawInterface, fullScreen, &full);
    DrawCursors();
}

// Decides whether some interface wants a mouse cursor, adjusts the hide count and draws the
// pointers in full-screen coordinates.
void DrawCursors() {
    const gcInterfaceFlowServices& ui = FlowServices().interface;
    constexpr uint32_t kNoCursorDialog = 1u << 18;
    bool cursorWanted = false;
    // The remaining entries start as null, so before InitViewports only the full-screen interface
    // is asked.
    cBase* interfaces[1 + kViewportCount] = {FullScreenInterface()};
    for (int32_t i = 0; i < kViewportCount && Viewports != nullptr; ++i)
        interfaces[1 + i] = Viewports[i].cameraState.interface;
    for (cBase* interface : interfaces) {
        if (interface == nullptr) continue;
        // Starts at 0, so a dialog for which no flags are reported counts as wanting the cursor.
        uint32_t flags = 0;
        if (Call(ui.topInputDialog, nullptr, interface, &flags) != nullptr && (flags & kNoCursorDialog) == 0)
            cursorWanted = true;
    }
    // A reference into the input record, so the steps below change the mouse's own counter.
    int32_t& hideCount = GetInputRecords().mouse.captureCount;
    const int32_t towards = cursorWanted ? 0 : 1;
    // The count moves by one per call towards 0 (cursor wanted) or 1 (not wanted). From 3 with a
    // cursor wanted, it takes three calls to reach 0.
    if (hideCount > towards) {
        --hideCount;
    } else if (hideCount < towards) {
        ++hideCount;
    }
    eCamera screen;
    screen.Setup2D(nullptr);
    DrawPointerOverlay(&screen);
    DrawPadCursors(&screen);
}
