/*
 * Forwards the game data's questions to function tables that higher layers install, so the data
 * code needs no link to those layers. Three file-wide tables hold the function pointers: an
 * Install function copies a whole table in, and each forwarder tests its own pointer at every call
 * before going through it. Because the tables are copies, a provider that later changes its own
 * struct must install it again.
 */
#include "game/data/gcDataServices.h"

namespace {

// The member initialisers make every pointer null, so a call made before any install takes the
// fallback.
gcEntityServices entities;
gcFlowServices flow;
gcInterfaceServices interface;

}  // namespace

// Installing replaces the whole table: a pointer left null in services drops the function
// installed before, so two providers cannot each fill half of one table.
void InstallEntityServices(const gcEntityServices& services) { entities = services; }
void InstallFlowServices(const gcFlowServices& services) { flow = services; }
void InstallInterfaceServices(const gcInterfaceServices& services) { interface = services; }

void ResetDataServices() {
    entities = gcEntityServices{};
    flow = gcFlowServices{};
    interface = gcInterfaceServices{};
}

cBase* gcEntityServices::ResolveRelation(uint32_t relation, cBase* entity) {
    return entities.resolveRelation != nullptr ? entities.resolveRelation(relation, entity) : nullptr;
}

cBase* gcEntityServices::GetRelationship(cBase* entity, const cEntryRef& entry) {
    return entities.getRelationship != nullptr ? entities.getRelationship(entity, entry) : nullptr;
}

// Without a provider no entity counts as controlled here, so gcDesiredEntity::GetLocalEntity then
// gives null for all of them.
bool gcEntityServices::IsLocallyControlled(cBase* entity) {
    return entities.isLocallyControlled != nullptr && entities.isLocallyControlled(entity);
}

cBase* gcEntityServices::GetTemplate(cBase* entity) {
    return entities.getTemplate != nullptr ? entities.getTemplate(entity) : nullptr;
}

// Position 0 is a real relation, which is why a miss is -1 and callers compare with 0 instead of
// testing for zero.
int32_t gcEntityServices::FindRelationIndex(cBase* entityTemplate, const cObjectHandle& enumeration) {
    return entities.findRelationIndex != nullptr ? entities.findRelationIndex(entityTemplate, enumeration) : -1;
}

bool gcEntityServices::HasCategory(cBase* entityTemplate, const cEntryRef& entry) {
    return entities.hasCategory != nullptr && entities.hasCategory(entityTemplate, entry);
}

cBase* gcEntityServices::GetTemplateRelationship(cBase* entityTemplate, int32_t relation, int32_t entry) {
    return entities.getTemplateRelationship != nullptr
               ? entities.getTemplateRelationship(entityTemplate, relation, entry)
               : nullptr;
}

// The out pointer is cleared before the provider is asked, so without one the caller gets a count
// of 0 and a null address, not a stale one. It is written unconditionally, so handles itself must
// not be null.
int32_t gcEntityServices::GetRelatedHandles(cBase* entity, int32_t relation, const cObjectHandle** handles) {
    *handles = nullptr;
    return entities.getRelatedHandles != nullptr ? entities.getRelatedHandles(entity, relation, handles) : 0;
}

void gcEntityServices::RetestTrigger(eVolume* volume, bool switchedOn) {
    if (entities.retestTrigger != nullptr) entities.retestTrigger(volume, switchedOn);
}

eScene* gcFlowServices::CurrentMapScene() {
    return flow.currentMapScene != nullptr ? flow.currentMapScene() : nullptr;
}

cBase* gcFlowServices::PlayerEntity(int32_t player) {
    return flow.playerEntity != nullptr ? flow.playerEntity(player) : nullptr;
}

// Without a provider the scale is dropped, not remembered; one installed later does not receive
// it.
void gcFlowServices::SetTimeScale(float scale) {
    if (flow.setTimeScale != nullptr) {
        flow.setTimeScale(scale);
    }
}

cBase* gcFlowServices::CurrentMapEntity() {
    return flow.currentMapEntity != nullptr ? flow.currentMapEntity() : nullptr;
}

// The number is passed on unchanged, counting from 1; gcDesiredCamera sends 1 to 5.
cBase* gcFlowServices::ViewportCameraState(int32_t viewport) {
    return flow.viewportCameraState != nullptr ? flow.viewportCameraState(viewport) : nullptr;
}

cBase* gcFlowServices::UpdatingCameraState() {
    return flow.updatingCameraState != nullptr ? flow.updatingCameraState() : nullptr;
}

cBase* gcFlowServices::CameraStateForEntity(cBase* entity) {
    return flow.cameraStateForEntity != nullptr ? flow.cameraStateForEntity(entity) : nullptr;
}

eCamera* gcFlowServices::StateCamera(cBase* state) {
    return flow.stateCamera != nullptr ? flow.stateCamera(state) : nullptr;
}

// Without a provider groups stays unwritten, so a caller may read only as many entries as the
// count returned.
int32_t gcFlowServices::MapEntityGroups(cGroup* groups[3]) {
    return flow.mapEntityGroups != nullptr ? flow.mapEntityGroups(groups) : 0;
}

gcGameSettings* gcFlowServices::CurrentSettings() {
    return flow.currentSettings != nullptr ? flow.currentSettings() : nullptr;
}

// The result is an address the caller can write through, so it has to be tested for null first.
uint32_t* gcFlowServices::PlayerSavedWord(int32_t player) {
    return flow.playerSavedWord != nullptr ? flow.playerSavedWord(player) : nullptr;
}

int32_t gcFlowServices::PlayerController(int32_t player) {
    return flow.playerController != nullptr ? flow.playerController(player) : -1;
}

gcEvent* gcFlowServices::ProfileEvent() {
    return flow.profileEvent != nullptr ? flow.profileEvent() : nullptr;
}

// False can mean either that there is no provider or that the provider had no map to clear; the
// caller cannot tell which.
bool gcFlowServices::ClearMapRegionStates() {
    return flow.clearMapRegionStates != nullptr && flow.clearMapRegionStates();
}

// Without a provider id is not written, so its content counts only after a true result.
bool gcFlowServices::CurrentMapId(cGUID* id) {
    return flow.currentMapId != nullptr && flow.currentMapId(id);
}

// A provider answers with the resource itself when no instance is open, so a non-null result does
// not prove that the dialog is open. Null is what a missing provider gives.
cBase* gcInterfaceServices::FindOpenDialog(cBase* dialog) {
    return interface.findOpenDialog != nullptr ? interface.findOpenDialog(dialog) : nullptr;
}

cBase* gcInterfaceServices::OpenDialogWidget(cBase* dialog, uint32_t key) {
    return interface.openDialogWidget != nullptr ? interface.openDialogWidget(dialog, key) : nullptr;
}

cBase* gcInterfaceServices::WidgetDialog(cBase* widget) {
    return interface.widgetDialog != nullptr ? interface.widgetDialog(widget) : nullptr;
}

cBase* gcInterfaceServices::FocusedControl() {
    return interface.focusedControl != nullptr ? interface.focusedControl() : nullptr;
}

cBase* gcInterfaceServices::MouseOverControl() {
    return interface.mouseOverControl != nullptr ? interface.mouseOverControl() : nullptr;
}

void gcInterfaceServices::HideAllDialogs() {
    if (interface.hideAllDialogs != nullptr) interface.hideAllDialogs();
}
