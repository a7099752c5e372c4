#pragma once
// The direction group of the physics controllers: a direction shared by its
// members, with a test of whether another direction belongs to it.
#include "cCore/cVector3.h"

#include <cstdint>

struct eDirectionGroup {
    cVector3 direction;
    int32_t memberCount = 0;
    uint8_t isNormalised = 0;  // direction is already of unit length
};

// True for a group without members; else whether d (a unit direction) lies
// within the group's cone: dot at least 0.985, about 9.9 degrees.
// The group's direction is normalised for the test unless it is flagged so;
// the group itself is not changed.
bool AcceptsDirection(const eDirectionGroup& group, const cVector3& d);
