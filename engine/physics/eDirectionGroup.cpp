/*
 * Compares a unit direction with the group's own by dot product, normalising a local copy when
 * needed.
 */
#include "engine/physics/eDirectionGroup.h"

namespace {

constexpr float kSameDirectionDot = 0.985f;

}  // namespace

bool AcceptsDirection(const eDirectionGroup& group, const cVector3& d) {
    if (group.memberCount < 1) return true;
    cVector3 direction = group.direction;
    if (group.isNormalised == 0) direction.Normalise();
    return direction.Dot(d) >= kSameDirectionDot;
}
