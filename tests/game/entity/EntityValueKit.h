#pragma once
// What the entity value tests share: enumerations and nodes that live in the
// game, so that stored references to them read back.
#include "cCore/cGUID.h"
#include "game/data/gcEnumeration.h"
#include "game/flow/gcGame.h"
#include "tests/kit/kitEntity.h"

#include <cstdint>

namespace kit {

// A named enumeration of count entries in the game's group (id 0x7E50, serial).
inline gcEnumeration* MakeGameEnumeration(EntityWorld& world, const char* name, uint32_t serial, int32_t count) {
    const cGUID id{0x7E50u, serial};
    cGroup* group = world.Game()->FindGroup(gcEnumeration::GetStaticType());
    cObject* item = group->CreateItem(gcEnumeration::GetStaticType(), &id, GetGamePool(), false, true);
    item->SetName(name);
    auto* enumeration = gcEnumeration::Cast(item);
    for (int32_t i = 0; i < count; ++i) enumeration->AddEntry(new gcEnumerationEntry);
    return enumeration;
}

// A node made by its record's factory in the game's pool.
template <class T>
T* InGame() {
    return static_cast<T*>(T::GetStaticType()->factory(GetGamePool(), nullptr));
}

}  // namespace kit
