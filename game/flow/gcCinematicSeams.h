#pragma once
// Streamed cinematics until they are built: the two streamed-cinematic slots
// (gcGame.h) stay empty, no streamed-cinematic configuration is ever played,
// and each step returns where that empty state ends it. A step that would need a slot object, an instance
// or a configuration does nothing, with one line the first time. Main thread
// only.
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
// The end of a map: the current slot's streamed cinematic goes.
void EndCurrentStreamedCinematic();
// Plays (or queues) the streamed cinematic of the configuration id.
void PlayStreamedCinematic(gcMap* map, const cGUID& id);

// The table of these forms with the built playback (gcCinematicInstance.h).
gcCinematicServices CinematicSeamServices();
// The one-time line is due again (tests).
void ResetCinematicSeams();
