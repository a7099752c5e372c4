#pragma once
// The five viewports the world is shown through, and the frame's drawing:
// the 3-D pass of every active viewport into one render queue, then the 2-D
// pass of every viewport's interface and of the full-screen interface, then
// the cursors. Each viewport owns the camera state of one screen rectangle.
// The array lives from the first InitViewports to process exit. Main thread
// only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "game/flow/gcCameraState.h"

#include <cstdint>

class cBitStream;
class gcGame;
class gcMap;
class gcPlayer;
class gcSyncContext;

class alignas(16) gcViewport final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    gcCameraState cameraState;
    uint8_t active = 0;
    uint8_t drawWorld = 1;
    // Cleared with the viewport's scene; read by nothing yet.
    cObject* sceneObject = nullptr;
    // The game's viewport dialogs, copied with the scene; read by nothing yet.
    cArray<cObjectHandle> viewportDialogs;

    explicit gcViewport(cBase* owner = nullptr);
    ~gcViewport() override;

    BRZ_DECLARE_CLASS(gcViewport);
    void Write(cObjectStream& stream) const override;                          // 4: an empty chunk
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7: "Viewport%i"
    void CopyFrom(const cBase* other) override;                                // 12

    // The index in the array; -1 for a record outside it.
    int32_t GetIndex() const;

    // The radius of the camera's collision sphere: the reach of the near
    // plane's farthest corner, at least the near distance and radiusMinimum.
    static float GetNearClipRadius(const gcCameraState& state, float radiusMinimum);
    // Sweeps a sphere from from to to in the camera's scene, ignoring the
    // entity and its nearest ancestors; on a hit to becomes the hit position.
    static bool CastCameraSphere(gcCameraState& state, cObject* ignoredEntity, int32_t mask, const cVector3& from,
                                 cVector3* to, float radius, uint32_t flags, cVector3* outNormal);
};

inline constexpr int32_t kViewportCount = 5;

// Null until the first InitViewports.
extern gcViewport* Viewports;
// 1 when the layout shows fewer than two viewports.
extern uint8_t SingleViewport;
extern int32_t CurrentViewportLayout;
extern int32_t PreviousViewportLayout;
// The layout the full-screen view put aside, set again when it ends.
extern int32_t SavedViewportLayout;

bool InitViewports();
void ResetViewports();
void UpdateViewports(int32_t ticks);
void DrawFrame(gcMap* map);
void DrawViewportInterfaces();
// Layouts 0 (one), 1 (two stacked), 2 (two side by side), 3 (four quarters),
// 4 (one large, three small); other numbers leave viewports 1 to 4 inactive.
bool SetViewportLayout(int32_t layout);
// The camera state of viewport 0..4; null for any other index or before InitViewports.
gcCameraState* GetViewportCameraState(int32_t index);
// The viewport's free camera drives it.
bool IsFreeCameraActive(int32_t index);
// The camera transform of an active viewport.
bool GetListenerCamera(int32_t index, cTransform* out);
// Every viewport's camera gets the scene; its object pointer is cleared and
// it takes a copy of the current game's viewport dialogs.
void SetViewportScenes(eScene* scene);
// Before the pool is released: the interfaces' references cleared, and every
// viewport's object pointer, camera scene and camera room that lie in it
// dropped.
void ClearViewportReferences(cMemPool* pool);
// The whole running game state through the context; nothing on a client.
void SyncGameState(gcGame* game, gcSyncContext& context);
// The full-screen interface's state and the five camera states.
void SyncViewportCameras(gcSyncContext& context);
// The first player whose viewport's camera state is state: its index (8 for
// none) and record.
int32_t FindPlayerByViewport(const gcCameraState* state, gcPlayer** outPlayer);
// The camera state an entity's camera operations act on; null.
gcCameraState* FindCameraStateForEntity(cObject* entity);
// The first active viewport whose top mode (kind 4 or more) follows the entity; null.
gcViewport* FindViewportFollowingEntity(cObject* entity);
// After a teleport: the following viewport's stack becomes its top mode,
// and a follow or chase camera is set up again at once.
void ReseatFollowingCamera(cObject* entity);
// The cursor-hide count moved by the interfaces' top input dialogs, then the
// mouse and pad cursors.
void DrawCursors();
// The map's sun glare for a viewport's screen camera; draws nothing yet.
void DrawSunGlare(gcMap* map, eCamera* screenCamera, const eCamera& viewCamera);
