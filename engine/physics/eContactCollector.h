#pragma once
// The primitives a cull gathers: static items (kind 1) in the first half,
// bodies of dynamic models (kind 0) in the second, in the order the walk
// found them; a full half drops further items of its kind. Physics code
// reads it after the sphere-cull hook or the static cull filled it.
#include "engine/physics/eShape.h"

#include <cstdint>

struct eContactCollector {
    static constexpr int32_t kHalf = 500;
    static constexpr int32_t kStatic = 1;
    static constexpr int32_t kDynamic = 0;

    eShapePrimitiveRef items[2 * kHalf];
    int32_t staticCount = 0;
    int32_t dynamicCount = 0;

    void Clear() { staticCount = dynamicCount = 0; }
    const eShapePrimitiveRef* StaticItems() const { return items; }
    const eShapePrimitiveRef* DynamicItems() const { return items + kHalf; }
    void Add(const eShapePrimitiveRef& item, int32_t kind) {
        int32_t& count = kind == kStatic ? staticCount : dynamicCount;
        if (count >= kHalf) return;
        items[(kind == kStatic ? 0 : kHalf) + count++] = item;
    }
};
