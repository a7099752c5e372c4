#pragma once
// The entity pass: once per frame every listed entity runs its logic, moves,
// lets the physics world step, animates, and entities no longer active leave
// the list. The list is a fixed array of 200; appending past it leaves an
// entity unlisted. Nothing here allocates. Main thread only.
#include <cstdint>

class eVolume;
class gcEntity;

inline constexpr int32_t kActiveEntityCapacity = 200;

struct gcActiveEntityList {
    gcEntity* entities[kActiveEntityCapacity] = {};
    int32_t count = 0;
};

gcActiveEntityList& ActiveEntities();
// Set while UpdateEntityWorld runs.
bool IsEntityPassBusy();
// Lists an unlisted entity (flag 0x8) while there is room.
void AppendActiveEntity(gcEntity* entity);
// Takes a listed entity out of the list without anything else.
void RemoveFromActiveList(gcEntity* entity);

// The whole pass; nothing for 0 ticks or fewer.
void UpdateEntityWorld(int32_t ticks);
// Removes every listed entity whose active bit is clear.
void PruneInactiveEntities();
// Every listed active entity at its place is tested against the one trigger
// volume alone: arriving (the trigger's volume was placed) or leaving (it was
// removed). Stops once an event has turned the volume's placed bit away from
// loading.
void RelinkEntitiesToRegion(eVolume* region, bool loading);
// Takes the entity at the list index out of the list, hides it and, when it
// was spawned, destroyed and is not attached, deletes it.
void RemoveEntity(gcEntity* entity, int32_t index);
