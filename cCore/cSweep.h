#pragma once
// A straight motion from start to end with its unit direction and length.
#include "cCore/cVector3.h"

struct alignas(16) cSweep {
    cVector3 start, end, direction;
    float length;

    // A zero motion keeps a zero direction.
    void Set(const cVector3& from, const cVector3& to);
};

static_assert(std::is_trivially_copyable_v<cSweep> && alignof(cSweep) == 16);
