#pragma once
// The start of a loaded map on the path without a network session: players
// reset, the map's object-loaded and start events, the start cinematic of
// the options, the controllers assigned again. Main thread only.
class gcGame;
class gcMap;

void BeginMapSession(gcMap* map);
// The map's "OnObjectLoaded" event for each pending batch entry that loaded
// (none while saved games cannot be restored), then once with an empty block.
void RunObjectLoadedEvents(gcMap* map);
// In cinematic mode: the mode ends and the streamed cinematic of the
// "cinematic" option is played on the current map; true. Otherwise false.
bool StartCinematicFromOption(gcGame* game);
// The one-time lines are due again (tests).
void ResetMapSessionSeams();
