#pragma once
// Entities of the game. For now only the controller index and the
// controllers the current-controller query reads, and the replication slot
// that received state updates are handed to.
// TODO: the entity's fields, its other slots and its chunk come with the
// entities.
#include "cCore/cArray.h"
#include "cCore/cObject.h"

#include <cstdint>

class gcEntityController;
class gcSyncContext;

class gcEntity : public cObject {
public:
    int8_t currentController = -1;  // index into controllers; negative for none
    cArray<cBase*> controllers;     // owned elsewhere; any element may be null

    explicit gcEntity(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcEntity);
    void CopyFrom(const cBase* other) override;  // 12
    // Reads or writes the entity's replicated state through the context.
    virtual int32_t SyncState(gcSyncContext& context);  // 19

    // The controller the index names, when it is a gcEntityController; null
    // for a negative or too large index, a null element or another class.
    gcEntityController* GetCurrentController() const;
};

// The entity's SyncState with the context; 0 for no entity.
int32_t ForwardToSlot19(gcSyncContext& context, gcEntity* entity);
