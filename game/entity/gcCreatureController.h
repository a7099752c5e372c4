#pragma once
// The abstract controllers of creatures and their templates: the bipeds
// walk on the ground, the flyers steer freely in three dimensions. The
// concrete kinds derive from these.
#include "game/entity/gcEntityController.h"

class gcCreatureController : public gcEntityController {
public:
    explicit gcCreatureController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcCreatureController);
};

class gcBipedController : public gcCreatureController {
public:
    explicit gcBipedController(cBase* owner = nullptr) : gcCreatureController(owner) {}
    BRZ_DECLARE_CLASS(gcBipedController);
};

class gcFlyingController : public gcCreatureController {
public:
    explicit gcFlyingController(cBase* owner = nullptr) : gcCreatureController(owner) {}
    BRZ_DECLARE_CLASS(gcFlyingController);
};

class gcCreatureControllerTemplate : public gcEntityControllerTemplate {
public:
    explicit gcCreatureControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcCreatureControllerTemplate);
};

class gcBipedControllerTemplate : public gcCreatureControllerTemplate {
public:
    explicit gcBipedControllerTemplate(cBase* owner = nullptr) : gcCreatureControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcBipedControllerTemplate);
};

class gcFlyingControllerTemplate : public gcCreatureControllerTemplate {
public:
    explicit gcFlyingControllerTemplate(cBase* owner = nullptr) : gcCreatureControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcFlyingControllerTemplate);
};

// The two abstract records without a class (under the creature template and
// the creature controller), registered with the rest.
void RegisterCreatureRecords();
