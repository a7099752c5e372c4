#pragma once
// The loops of a running program: one game session after another (a restart
// request starts the next one with a fresh game object), inside a session
// one map after another, and inside a map one frame after another. Also the
// start-up options a session reads, and the callbacks the network layer
// calls. Main thread only.
#include "cCore/cGUID.h"

#include <cstdint>

class gcGame;
class gcMap;

// The regions and region set wanted at the start map, from the options; the
// map's loading reads them (and sets group and set back to -1 once used).
extern cGUID StartUpRegionIds[2];
extern int32_t StartUpRegionSetGroup;
extern int32_t StartUpRegionSet;

// Installed by a session for the network layer; null otherwise.
using gcNetworkCallback = void (*)();
extern gcNetworkCallback NetworkErrorCallback;
extern gcNetworkCallback NetworkConnectionEstablishedCallback;

// Sessions until one ends without a restart request: true, or false when a
// game object or its start map failed to load (one line each).
bool RunGameSessions();
// One session: the options, the front end, then the wanted maps until the
// pump stops; false when the start map failed to load.
bool RunGame(gcGame* game);
// A loaded map's run: started, its frames, ended.
void RunMap(gcMap* map);
// The run's start (the map's network session, the "started" line, running)
// and its end after frames (the loader and the map's dialogs released, its
// end events, the map deactivated, the "ended after" line); the map is then
// the caller's to delete.
void StartMapRun(gcMap* map);
void EndMapRun(gcMap* map, int32_t frames);
// Frames until the map ends or the pump stops: one update per drawn frame,
// each present counted for the run limit (gcRunLimit.h). The frames drawn.
int32_t RunMapFrames(gcMap* map);
// One frame of a running map: update, the skipped cinematic's fast forward,
// drawing and present. False, with nothing drawn, when the update ended the map.
bool RunMapFrame(gcMap* map, int32_t ticks);

void RunOnNetworkError();
void RunOnNetworkConnectionEstablished();

// "%8X%8X" of a "region%i" value: the first eight hex digits into word 0, up
// to eight more into word 1. Anything but 1 to 16 hex digits gives (0, 0).
cGUID ParseRegionId(const char* text);
