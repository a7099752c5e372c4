#pragma once
// A loaded map's start, alone or in a session (the loaded-state exchange and
// the in-game lobby wait), and the map steps of the network layer: the start
// events, the cinematic of the options, the pause of a busy interface, the
// dialogs hidden at a map's end, the next-map message. Main thread only.
class gcGame;
class gcMap;

void BeginMapSession(gcMap* map);
// The map's "OnObjectLoaded" event for each pending batch entry that loaded
// (the object and the entry's index), then once with an empty block; the
// pending table is emptied.
void RunObjectLoadedEvents(gcMap* map);
// In cinematic mode: the mode ends and the streamed cinematic of the
// "cinematic" option is played on the current map; true. Otherwise false.
bool StartCinematicFromOption(gcGame* game);
// Every dialog of the five viewports' interfaces and of the full-screen one
// closes at once; HideAndDeleteAllDialogs then deletes the closed instances.
void HideAllInterfaceDialogs();
void HideAndDeleteAllDialogs();
// Pauses the map while an interface is busy, and resumes it after.
void UpdatePause(gcMap* map);
// Every peer that holds the map holds the regions this machine holds; true
// without peers, on a client and without a network.
bool AreAllPeersLoaded();
// The next-map message to every connection of the current network.
void BroadcastNextMap(gcMap* map);
