/*
 * Checks the rows a contact solver works on, using a ball of mass 1 that touches a fixed ground.
 * Creating a row reads the body's current velocity to set its target, Solve then changes that
 * velocity and adds to the row's impulse, and ContactSolverIterate repeats this until a pass
 * changes nothing or the limit is reached. Velocity must therefore be set before the row is added.
 * Friction rows also read the impulse of their normal row.
 */
#include "engine/physics/eContactSolver.h"

#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }

// A unit sphere resting on an immovable ground: rows between them (A the
// sphere, B the ground, up from B toward A) in a buffer of their own.
class Rows : public testing::Test {
protected:
    void SetUp() override {
        ground = &kit::PhysicsScene::Body(scene.AddGround(5, 5, 0.5f));
        ball = &kit::PhysicsScene::Body(
            scene.AddSphere(0.5f, kit::Placed(0, 0, 0.5f), {eSimulatedControllerConfig::kNeverSleeps}));
        rows->Init(storage.data(), int32_t(storage.size()));
        rows->Begin(9.8f, 2);
        surface.restitution = 0.5f;
        surface.friction = 0.5f;
    }
    // The contact lies straight below the ball's centre, so the normal gives no spin. With no
    // stored impulse passed in, the row uses its own.
    eContactRow* Normal() { return rows->AddNormalRow(ball, ground, surface, up, contact, contact, nullptr); }

    kit::PhysicsScene scene;
    eCollisionBody* ground = nullptr;
    eCollisionBody* ball = nullptr;
    eSurfacePairRecord surface;
    const cVector3 up = V(0, 0, 1);
    const cVector3 contact = V(0, 0, 0);
    std::vector<eContactRow> storage = std::vector<eContactRow>(eContactRowBuffer::kLeastCapacity);
    std::unique_ptr<eContactRowBuffer> rows = std::make_unique<eContactRowBuffer>();
};

TEST_F(Rows, AnApproachAtTheThresholdBouncesAndASlowerOneDoesNot) {
    // The 9.8 and 2 are the values given to Begin: 39.2 / 60 = 0.6533. At restitution 0.5 an
    // approach of that speed asks for 0.3267 back.
    const float threshold = -(4.0f * 9.8f) / (30.0f * 2.0f);
    EXPECT_NEAR(threshold, -0.65333f, 1e-5f);
    ball->linearVelocity = V(0, 0, threshold);
    EXPECT_EQ(Normal()->target, -threshold * 0.5f);
    // The next float toward zero, the smallest possible step slower, shows that the threshold
    // itself still bounces.
    ball->linearVelocity = V(0, 0, std::nextafter(threshold, 0.0f));
    EXPECT_EQ(Normal()->target, 0.0f);
}

TEST_F(Rows, NormalRowsOfAFreeSphereHaveItsMass) {
    const eContactRow* row = Normal();
    EXPECT_FLOAT_EQ(row->inverseMass, 1.0f);  // no lever arm along the normal through the centre
    EXPECT_EQ(row->impulse, &row->ownImpulse);
    EXPECT_EQ(row->ownerRow, nullptr);
}

struct DepthCase {
    float depth, target;
};
class PositionTargets : public Rows, public testing::WithParamInterface<DepthCase> {};

TEST_P(PositionTargets, PushOutWhatLiesBeyondTheSlop) {
    const eContactRow* row = rows->AddPenetrationRow(ball, ground, up, contact, contact, GetParam().depth);
    EXPECT_NEAR(row->target, GetParam().target, 1e-5f);
    EXPECT_EQ(row->kind, eRowKind::Penetration);
    EXPECT_FLOAT_EQ(row->inverseMass, 1.0f);
}
// A depth of 0.001 is tolerated. At 0.011 the excess is 0.01, and the target is 60 times that,
// 0.6.
INSTANTIATE_TEST_SUITE_P(eContactRowBuffer, PositionTargets,
                         testing::Values(DepthCase{0.0f, 0.0f}, DepthCase{0.001f, 0.0f}, DepthCase{0.011f, 0.6f}));

TEST_F(Rows, EveryChangeIsAppliedAndOnlyOneAbove00001CountsAsAChange) {
    eContactRow* row = rows->AddRow(up, 0.0001f, 1.0f, 0.0f, nullptr, nullptr, 0, eRowKind::Normal, ball, nullptr, up,
                                    V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), contact, contact);
    EXPECT_FALSE(row->Solve());  // applied; the pass counts as unchanged
    EXPECT_EQ(ball->linearVelocity.z, 0.0001f);
    EXPECT_EQ(row->ownImpulse, 0.0001f);
    // Velocity and accumulated impulse are both cleared, so the second Solve starts from rest like
    // the first and differs only in its target.
    ball->linearVelocity.z = 0.0f;
    row->ownImpulse = 0.0f;
    row->target = 0.00011f;
    EXPECT_TRUE(row->Solve());
    EXPECT_FLOAT_EQ(ball->linearVelocity.z, 0.00011f);
}

TEST_F(Rows, ANormalRowNeverPulls) {
    ball->linearVelocity = V(0, 0, 2.0f);  // leaving
    eContactRow* row = Normal();
    // Bringing the ball to its target of 0 would take a negative impulse; the sum is held at 0 and
    // the velocity stays as it was.
    row->Solve();
    EXPECT_EQ(*row->impulse, 0.0f);
    EXPECT_EQ(ball->linearVelocity.z, 2.0f);
}

TEST_F(Rows, FrictionIsBoundedByTheNormalImpulses) {
    ball->linearVelocity = V(3.0f, 0, -1.0f);
    eContactRow* normal = Normal();
    // Adds three rows after the normal one: the twist at index 1 and two tangents at 2 and 3.
    rows->AddFrictionRows(ball, ground, surface, up, contact, contact, nullptr, 0.0f, normal, 1);
    ASSERT_EQ(rows->count, 4);
    // Normal impulse 0: the tangent rows are held at 0.
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_FALSE(rows->Rows()[i].Solve());
        EXPECT_EQ(*rows->Rows()[i].impulse, 0.0f);
    }
    ContactSolverIterate(*rows, 10);
    // An approach of 1 is fast enough to bounce at 0.5, so the normal impulse comes to about 1.5
    // and the bound to 0.75.
    const float bound = 0.5f * *normal->impulse;
    EXPECT_GT(bound, 0.0f);
    for (int32_t i = 2; i < 4; ++i) EXPECT_LE(std::fabs(*rows->Rows()[i].impulse), bound + 1e-6f);
    EXPECT_EQ(*rows->Rows()[1].impulse, 0.0f);  // a one-point patch gives the twist no room
    EXPECT_GT(ball->linearVelocity.x, 0.0f);     // sliding: friction slowed it only as far as allowed
    EXPECT_LT(ball->linearVelocity.x, 3.0f);
}

TEST_F(Rows, TheSolverStopsAtItsPassLimitOrWhenNothingChanges) {
    EXPECT_EQ(ContactSolverIterate(*rows, 10), 0);  // no rows, no pass
    ball->linearVelocity = V(0, 0, -1.0f);
    Normal();
    EXPECT_EQ(ContactSolverIterate(*rows, 1), 1);
    // Begin empties the buffer. The ball bounced in the run before, so its approach is set again
    // before a new row reads it.
    rows->Begin(9.8f, 2);
    ball->linearVelocity = V(0, 0, -1.0f);
    Normal();
    EXPECT_EQ(ContactSolverIterate(*rows, 10), 2);  // one pass stops the ball, the next changes nothing
}

TEST_F(Rows, AFullBufferRefusesFurtherRows) {
    for (int32_t i = 0; i < eContactRowBuffer::kLeastCapacity; ++i) ASSERT_NE(Normal(), nullptr);
    EXPECT_EQ(ball->flags & eCollisionBody::kHeld, 0);
    EXPECT_EQ(Normal(), nullptr);
    EXPECT_EQ(rows->dropped, 1);
    EXPECT_NE(ball->flags & eCollisionBody::kHeld, 0);  // left where it is this substep
}

TEST_F(Rows, WarmStartAppliesStoredImpulsesButNotPositionCorrections) {
    float stored = 0.25f;
    // Mass 1 turns the stored impulse of 0.25 into a velocity of 0.25. The correction's impulse
    // would show up in pseudoVelocity, which has to stay 0.
    rows->AddNormalRow(ball, ground, surface, up, contact, contact, &stored);
    eContactRow* correction = rows->AddPenetrationRow(ball, ground, up, contact, contact, 0.5f);
    correction->ownImpulse = 1.0f;
    rows->WarmStart();
    EXPECT_FLOAT_EQ(ball->linearVelocity.z, 0.25f);
    EXPECT_EQ(ball->pseudoVelocity.z, 0.0f);
}

}  // namespace
