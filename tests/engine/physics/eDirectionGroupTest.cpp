/*
 * Runs AcceptsDirection over a table of groups and directions: a group with a count of zero or
 * less takes what comes, another one compares a dot product with a limit just under or at 0.985,
 * and the group's direction must stay unchanged.
 */
#include "engine/physics/eDirectionGroup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cVector3 V(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

struct DirectionCase {
    const char* name;
    eDirectionGroup group;
    cVector3 d;
    bool accepted;
};

// The unit direction whose dot with +y is exactly the float dot.
cVector3 AtDot(float dot) {
    return V(std::sqrt(1.0f - dot * dot), dot, 0.0f);
}

const DirectionCase kCases[] = {
    {"EmptyGroupAcceptsAnything", {V(0, 1, 0), 0, 1}, V(0, -1, 0), true},
    {"NegativeCountAcceptsAnything", {V(0, 1, 0), -3, 1}, V(1, 0, 0), true},
    {"SameDirection", {V(0, 1, 0), 2, 1}, V(0, 1, 0), true},
    {"ExactlyAtTheLimitIsAccepted", {V(0, 1, 0), 1, 1}, AtDot(0.985f), true},
    {"JustOutsideTheLimitIsRefused", {V(0, 1, 0), 1, 1}, AtDot(0.984f), false},
    {"JustInsideTheLimit", {V(0, 1, 0), 1, 1}, V(0.15f, 0.988686f, 0), true},
    {"UnnormalisedGroupIsNormalisedFirst", {V(0, 5, 0), 1, 0}, V(0, 1, 0), true},
    {"FlaggedGroupIsTakenAsItIs", {V(0, 0.5f, 0), 1, 1}, V(0, 1, 0), false},
    {"OppositeDirection", {V(0, 0, 1), 4, 1}, V(0, 0, -1), false},
};

// GoogleTest finds this through the argument's namespace and prints the case name.
void PrintTo(const DirectionCase& c, std::ostream* out) { *out << c.name; }

class Accepts : public testing::TestWithParam<DirectionCase> {};

}  // namespace

TEST_P(Accepts, TestsTheDirectionAgainstTheGroup) {
    const DirectionCase& c = GetParam();
    const eDirectionGroup before = c.group;
    EXPECT_EQ(AcceptsDirection(c.group, c.d), c.accepted);
    EXPECT_EQ(c.group.direction.y, before.direction.y);  // the group is not changed
}

INSTANTIATE_TEST_SUITE_P(eDirectionGroup, Accepts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DirectionCase>& info) { return std::string(info.param.name); });
