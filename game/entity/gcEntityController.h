#pragma once
// Entity controllers: what drives an entity each frame. For now only the
// class and its type record.
// TODO: the controller's fields, slots and chunk come with the entities.
#include "cCore/cNamed.h"

class gcEntityController : public cNamed {
public:
    explicit gcEntityController(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(gcEntityController);
    void CopyFrom(const cBase* other) override = 0;  // 12
};
