#pragma once
// What the entity values share: a target entity reference (the initiator by
// default) and its resolution to an entity. The values themselves register
// as gcValue or gcLValue records; this layer has no record of its own.
#include "game/data/gcDesiredEntity.h"
#include "game/entity/gcEntity.h"
#include "game/script/gcValue.h"

#include <cstdint>

template <class Base>
class gcEntityValueOf : public Base {
public:
    gcDesiredEntity target{this};  // "<Initiator>"

    explicit gcEntityValueOf(cBase* owner) : Base(owner) {}

protected:
    // The entity the target names now, or null.
    gcEntity* TargetEntity(uint32_t word) { return AsEntity(target.GetEntity(word)); }
    // The same, kept only when this machine controls it.
    gcEntity* LocalTargetEntity(uint32_t word) { return AsEntity(target.GetLocalEntity(word)); }

    static gcEntity* AsEntity(cBase* found) { return found != nullptr ? gcEntity::Cast(found) : nullptr; }
};

using gcEntityValue = gcEntityValueOf<gcValue>;
using gcEntityLValue = gcEntityValueOf<gcLValue>;

// The word of a table for a code, "???" for a code outside it.
template <size_t N>
const char* WordOf(const char* const (&words)[N], uint32_t code) {
    return code < N ? words[code] : "???";
}
