#pragma once
// The change from one streamed cinematic to the next: the request's load into
// the slot that is not current, its start, the teardown of the one that
// ended, the stops and the queue, and the skip. Main thread only.
#include "cCore/cGUID.h"
#include "game/flow/gcServices.h"

// Map flags 0x4000 and 0x8000 both set: a local cinematic has started.
bool IsLocalCinematicActive();
// The per-frame step from a streamed cinematic's request to its start.
void UpdateCinematicChange(gcMap* map);
// The skip of a playing streamed cinematic, between update and draw.
void FastForwardSkippedCinematic(gcMap* map);
// The streamed cinematics whose owner chain reaches the owner stop and go;
// with no owner, the current slot's.
void StopCinematicSlots(cBase* owner);
class gcStreamedCinematicConfig;
// A configuration that goes: its streamed cinematics stop and go; when it is
// the current map's current one, that request ends (no change waits for it).
void ForgetStreamedCinematicConfig(gcStreamedCinematicConfig* config);
// The end of a map: the current slot's streamed cinematic goes.
void EndCurrentStreamedCinematic();
// Plays (or queues) the streamed cinematic of the configuration id.
void PlayStreamedCinematic(gcMap* map, const cGUID& id);

class eScene;
class gcStreamedCinematic;
// The template state of every entity of the streamed cinematic applied again in the scene.
void ReapplyEntityTemplates(gcStreamedCinematic& streamed, eScene* scene);
// The loaded object in the slot that is not current gets its entities'
// template state again and starts; that slot becomes current and the current
// configuration is forgotten.
void BeginStreamedCinematic(gcMap* map);
// The interruptible streamed cinematics give way to a new one: the prepared
// one is deleted (unless a change runs), the playing one stops.
void StopStreamedCinematics(gcMap* map);

// The table of these forms with the built playback (gcCinematicInstance.h).
gcCinematicServices CinematicSeamServices();
// The failed-load count starts again (tests).
void ResetCinematicSeams();
