// The exchange of the whole running game state through a sync context, when
// a game is saved or restored.
#include "cCore/cBitStream.h"
#include "engine/audio_input/eSoundSystem.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcSyncContext.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"

#include <optional>

namespace {

cBase* FullScreenInterface() { return Call(FlowServices().interface.fullScreenInterface, nullptr); }

// Scripts do not react while the state moves.
class ScriptsHeld {
public:
    // The count drops by one for the life of the object and the destructor gives it back, so
    // nested holds add up and each exit from the scope undoes its own.
    ScriptsHeld() { --ScriptEnableCount; }
    ~ScriptsHeld() { ++ScriptEnableCount; }
    // A copy would run the destructor a second time for a single decrement and leave the count too
    // high.
    ScriptsHeld(const ScriptsHeld&) = delete;
    ScriptsHeld& operator=(const ScriptsHeld&) = delete;
};

}  // namespace

void SyncViewportCameras(gcSyncContext& context) {
    const gcInterfaceFlowServices& ui = FlowServices().interface;
    cBase* fullScreen = FullScreenInterface();
    // Needs both the mode bit and a stream. The full-screen interface goes first and then cameras
    // 0 to 4; the reading half follows the same order and has to change together with this one.
    if ((context.mode & gcSyncContext::kWrites) != 0 && context.writer != nullptr) {
        cBitStream& stream = *context.writer;
        if (fullScreen != nullptr) Call(ui.writeStateBits, fullScreen, stream);
        for (int32_t i = 0; i < kViewportCount; ++i)
            if (gcCameraState* state = GetViewportCameraState(i)) state->WriteBits(stream);
    }
    if ((context.mode & gcSyncContext::kReads) != 0 && context.reader != nullptr) {
        cBitStream& stream = *context.reader;
        if (fullScreen != nullptr) (void)Call(ui.readStateBits, true, fullScreen, stream);
        // All five or none: the cameras read before a stream that ends early
        // go back to what they were.
        std::optional<gcCameraState> kept[kViewportCount];
        for (int32_t i = 0; i < kViewportCount; ++i) {
            gcCameraState* state = GetViewportCameraState(i);
            // A viewport without a camera state takes nothing from the stream, just as it put
            // nothing in, and its slot in kept stays empty.
            if (state == nullptr) continue;
            kept[i].emplace();
            // Copied before ReadBits, which works on the live state, because a later camera may
            // still force this one back.
            kept[i]->Assign(*state);
            // Only a failed read with the overflow mark set goes on to the rollback. A failure
            // without overflow moves on to the next camera.
            if (state->ReadBits(stream) || stream.overflow == 0) continue;
            // Cameras are counted from one in the log: a failure at index 2 is reported as camera
            // 3.
            FlowLog("viewport cameras: the stream ended at camera %d; every camera is kept", i + 1);
            for (int32_t j = 0; j < i; ++j)
                if (kept[j]) GetViewportCameraState(j)->Assign(*kept[j]);
            break;
        }
    }
}

void SyncGameState(gcGame* game, gcSyncContext& context) {
    if ((NetworkSessionFlags & NetworkSessionClient) != 0) return;
    const gcServiceTables& services = FlowServices();
    {
        // The inner block ends the hold before the dialog call below, so that call runs with the
        // script count back at its former value.
        ScriptsHeld held;
        // Sound comes first in the stream. Both directions go through this one sequence, so moving
        // a step changes the layout of what is saved.
        if ((context.mode & gcSyncContext::kWrites) != 0 && context.writer != nullptr) WriteSoundState(*context.writer);
        if ((context.mode & gcSyncContext::kReads) != 0 && context.reader != nullptr)
            (void)ReadSoundState(*context.reader);
        if (game != nullptr) game->SyncState(context);
        if (cBase* fullScreen = FullScreenInterface()) Call(services.interface.saveState, fullScreen, context);
        for (int32_t i = 0; i < kViewportCount; ++i) {
            gcCameraState* state = GetViewportCameraState(i);
            // Interfaces are optional for each viewport; one that is absent is passed over when
            // writing and when reading.
            if (state != nullptr && state->interface != nullptr)
                Call(services.interface.saveState, state->interface, context);
        }
        if (gcMap* map = GetCurrentMap()) map->SyncFullState(context);
        SyncAllPlayers(context);
        // Handles the interface and camera bits, separately from the saveState calls above, which
        // take the whole context.
        SyncViewportCameras(context);
        Call(services.cinematics.syncCinematicInstances, context);
    }
    // Only after a restore; a context that just writes leaves the dialog alone.
    if ((context.mode & gcSyncContext::kReads) != 0 && game != nullptr) {
        if (cBase* fullScreen = FullScreenInterface())
            Call(services.interface.hideDialogOn, fullScreen, game->stateRestoredDialog);
    }
}
