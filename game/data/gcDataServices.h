#pragma once
// What the game data asks of the layers above it: entities and their
// templates, the game flow's players, map, time scale and camera states, and
// the interface's dialogs and widgets. Each provider installs its table at
// start-up; without one every query gives null, false or -1 and every setter
// does nothing. The static functions are the calls the data code makes.
// Main thread only.
#include "cCore/cEntryRef.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBase;
class cGroup;
class eCamera;
class eScene;
class eVolume;
class gcEvent;
class gcGameSettings;
struct cGUID;

// Entities and entity templates.
struct gcEntityServices {
    // Relation 1: the entity's attachment parent; 2: its originator (null
    // when gone); any other value: the entity.
    cBase* (*resolveRelation)(uint32_t relation, cBase* entity) = nullptr;
    // The object related to the entity under the entry: its own, else its
    // template's default; null when the relation or entry is unknown.
    cBase* (*getRelationship)(cBase* entity, const cEntryRef& entry) = nullptr;
    // Whether this machine controls the entity (always outside a session).
    bool (*isLocallyControlled)(cBase* entity) = nullptr;
    cBase* (*getTemplate)(cBase* entity) = nullptr;
    // The position of the enumeration in the template's relation list, or -1.
    int32_t (*findRelationIndex)(cBase* entityTemplate, const cObjectHandle& enumeration) = nullptr;
    // Whether the template's category list holds exactly the entry's pair.
    bool (*hasCategory)(cBase* entityTemplate, const cEntryRef& entry) = nullptr;
    // The template's default object at (relation, entry index), or null.
    cBase* (*getTemplateRelationship)(cBase* entityTemplate, int32_t relation, int32_t entry) = nullptr;
    // The handles the entity holds for one relation: their count, the first in *handles.
    int32_t (*getRelatedHandles)(cBase* entity, int32_t relation, const cObjectHandle** handles) = nullptr;
    // Each active entity's trigger pass limited to the volume, as entering
    // (switched on) or leaving; it stops once an event switched it back.
    void (*retestTrigger)(eVolume* volume, bool switchedOn) = nullptr;

    static cBase* ResolveRelation(uint32_t relation, cBase* entity);
    static cBase* GetRelationship(cBase* entity, const cEntryRef& entry);
    static bool IsLocallyControlled(cBase* entity);
    static cBase* GetTemplate(cBase* entity);
    static int32_t FindRelationIndex(cBase* entityTemplate, const cObjectHandle& enumeration);
    static bool HasCategory(cBase* entityTemplate, const cEntryRef& entry);
    static cBase* GetTemplateRelationship(cBase* entityTemplate, int32_t relation, int32_t entry);
    static int32_t GetRelatedHandles(cBase* entity, int32_t relation, const cObjectHandle** handles);
    static void RetestTrigger(eVolume* volume, bool switchedOn);
};

// The game flow: players, the current map, the time scale, camera states.
struct gcFlowServices {
    cBase* (*playerEntity)(int32_t player) = nullptr;          // the entity of player 0 to 7
    void (*setTimeScale)(float scale) = nullptr;               // also the integer ticks per frame
    cBase* (*currentMapEntity)() = nullptr;                    // the current map's map entity
    cBase* (*viewportCameraState)(int32_t viewport) = nullptr; // viewports 1 to 5
    cBase* (*updatingCameraState)() = nullptr;                 // the state whose update runs
    cBase* (*cameraStateForEntity)(cBase* entity) = nullptr;
    eCamera* (*stateCamera)(cBase* state) = nullptr;           // the state's view camera
    // The current map's entity group, then those of its region slots 0 and 1
    // that a region occupies: their count (0 without a map) into groups.
    int32_t (*mapEntityGroups)(cGroup* groups[3]) = nullptr;
    eScene* (*currentMapScene)() = nullptr;                    // the current map's scene
    // The current game's settings; null without a game.
    gcGameSettings* (*currentSettings)() = nullptr;
    // The saved progress word of player 0 to 7; null outside.
    uint32_t* (*playerSavedWord)(int32_t player) = nullptr;
    // The controller of player 0 to 7; -1 for none.
    int32_t (*playerController)(int32_t player) = nullptr;
    // The current game's profile event; null without a game.
    gcEvent* (*profileEvent)() = nullptr;
    // Clears the current map's region states; false without a map.
    bool (*clearMapRegionStates)() = nullptr;
    // The current map's id; false (and no id) without a map.
    bool (*currentMapId)(cGUID* id) = nullptr;

    static cBase* PlayerEntity(int32_t player);
    static eScene* CurrentMapScene();
    static void SetTimeScale(float scale);
    static cBase* CurrentMapEntity();
    static cBase* ViewportCameraState(int32_t viewport);
    static cBase* UpdatingCameraState();
    static cBase* CameraStateForEntity(cBase* entity);
    static eCamera* StateCamera(cBase* state);
    static int32_t MapEntityGroups(cGroup* groups[3]);
    static gcGameSettings* CurrentSettings();
    static uint32_t* PlayerSavedWord(int32_t player);
    static int32_t PlayerController(int32_t player);
    static gcEvent* ProfileEvent();
    static bool ClearMapRegionStates();
    static bool CurrentMapId(cGUID* id);
};

// The interface: open dialogs, their widgets, focus and mouse-over.
struct gcInterfaceServices {
    // The open instance of a dialog resource; the resource itself when none is open.
    cBase* (*findOpenDialog)(cBase* dialog) = nullptr;
    // The widget of key in the open instance of a dialog resource (found at
    // the key's low 16 bits), or null when there is none or it has another key.
    cBase* (*openDialogWidget)(cBase* dialog, uint32_t key) = nullptr;
    cBase* (*widgetDialog)(cBase* widget) = nullptr;
    cBase* (*focusedControl)() = nullptr;
    cBase* (*mouseOverControl)() = nullptr;
    // Hides every dialog of the five viewports' interfaces and of the global one.
    void (*hideAllDialogs)() = nullptr;

    static cBase* FindOpenDialog(cBase* dialog);
    static cBase* OpenDialogWidget(cBase* dialog, uint32_t key);
    static cBase* WidgetDialog(cBase* widget);
    static cBase* FocusedControl();
    static cBase* MouseOverControl();
    static void HideAllDialogs();
};

void InstallEntityServices(const gcEntityServices& services);
void InstallFlowServices(const gcFlowServices& services);
void InstallInterfaceServices(const gcInterfaceServices& services);
// Removes every installed table.
void ResetDataServices();
