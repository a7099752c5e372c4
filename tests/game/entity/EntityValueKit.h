#pragma once
// What the entity value tests share: enumerations and nodes that live in the
// game, so that stored references to them read back; chunk version helpers.
#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcEnumeration.h"
#include "game/flow/gcGame.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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

// The chunk's bytes with its version word replaced.
inline std::vector<uint8_t> WithVersion(std::vector<uint8_t> bytes, uint32_t version) {
    for (int i = 0; i < 4; ++i) bytes[8 + size_t(i)] = uint8_t(version >> (8 * i));
    return bytes;
}

// A fresh node of the class reads bytes: the result, and whether it took
// them all; after, when given, receives what the node then writes.
inline std::pair<bool, bool> ReadFresh(const cBase& like, const std::vector<uint8_t>& bytes,
                                       std::vector<uint8_t>* after) {
    std::unique_ptr<cBase> fresh(like.GetType()->factory(GetGamePool(), nullptr));
    cMemoryStream stream(bytes);
    const bool ok = fresh->Read(stream, GetGamePool());
    if (after != nullptr) *after = Written(*fresh);
    return {ok, stream.GetPosition() == bytes.size()};
}

}  // namespace kit
