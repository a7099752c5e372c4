/*
 * Keeps the single physics world and carries it through each frame. Create reserves the pool,
 * places the world and its arrays in it and publishes the pointer last; Destroy empties the rings,
 * frees the arrays and the world and releases the pool. Step lets the bipeds move and queue
 * pushes, then runs the substeps, in which contact pairs are updated into the row buffer, forces
 * applied, the rows solved and the bodies moved. Calm islands are then put to sleep and their
 * controllers change rings. Pool, callbacks, counters and step stamp are file globals, so they
 * outlast a world.
 */
#include "engine/physics/ePhysicsWorld.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMemPool.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/ePhysicsRing.h"
#include "engine/physics/eSimulatedConstraint.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/world/eConfigBase.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

using ControllerRing =
    ePhysicsRing<eSimulatedController, &eSimulatedController::ringNext, &eSimulatedController::ringPrev>;
using StepObjectRing = ePhysicsRing<ePhysicsStepObject, &ePhysicsStepObject::ringNext, &ePhysicsStepObject::ringPrev>;
using BipedRing = ePhysicsRing<eBipedController, &eBipedController::bipedNext, &eBipedController::bipedPrev>;
using PairList = ePhysicsRing<eContactPair, &eContactPair::listNext, &eContactPair::listPrev>;

// One tick is 1/600 second, so a step of 10 ticks covers 1/60 second, and with 2 substeps each
// gets a dt of 1/120.
constexpr float kTickSeconds = 0.0016666667f;
// Counts above this are not a configuration but damage.
constexpr int32_t kMaxCount = 1 << 20;
// Bounds the work of ReplaceMovedBodies; bodies beyond the bound wait for a later step.
constexpr int32_t kReplacedPerStep = 2;

ePhysicsWorld* gWorld = nullptr;
cMemPool* gPool = nullptr;
ePhysicsModelCalls gModelCalls;
ePhysicsCounters gCounters;
uint16_t gStepStamp = 0;
eBipedStepFunction gBipedStep = nullptr;

// The floor of 1 matters most for the substep count, which Step divides by: an operand of 0 or -3
// gives 1, and 4 stays 4.
int32_t AtLeastOne(float operand) {
    const int32_t value = FloatToInt32(operand);
    return value < 1 ? 1 : value;
}

}  // namespace

ePhysicsWorld* GetPhysicsWorld() { return gWorld; }
void SetPhysicsMemPool(cMemPool* pool) { gPool = pool; }
cMemPool* GetPhysicsMemPool() { return gPool; }
void SetPhysicsModelCalls(const ePhysicsModelCalls& calls) { gModelCalls = calls; }
const ePhysicsModelCalls& GetPhysicsModelCalls() { return gModelCalls; }
ePhysicsCounters& GetPhysicsCounters() { return gCounters; }
void SetBipedStep(eBipedStepFunction step) { gBipedStep = step; }
uint16_t GetStepStamp() { return gStepStamp; }
void SetStepStamp(uint16_t stamp) { gStepStamp = stamp; }

// ---- Life

uint64_t ePhysicsWorld::ReserveBytes(int32_t nodeCount, int32_t pairCount, int32_t pointCount) {
    // Each array may lose up to its alignment, and the reservation rounds down to 256.
    constexpr uint64_t kSlack = 4096;
    // The counts are widened to 64 bits before multiplying, so Create can compare the true sum
    // with the region limit before narrowing it to 32 bits.
    return sizeof(ePhysicsWorld) + ePhysicsBroadPhase::ArrayBytes(nodeCount, pairCount) +
           uint64_t(pointCount) * sizeof(eContactPoint) +
           uint64_t(eContactRowBuffer::CapacityFor(pointCount)) * sizeof(eContactRow) + kSlack;
}

bool ePhysicsWorld::Create() {
    if (gWorld != nullptr) return true;
    const eConfigBase* config = GetEngineConfiguration();
    const eConfigValues defaults;
    const eConfigValues& values = config != nullptr ? static_cast<const eConfigValues&>(*config) : defaults;
    const uint32_t counts[3] = {values.physicsNodes, values.physicsPairs, values.physicsContactPoints};
    for (uint32_t count : counts) {
        // The unsigned compare also refuses values that would turn negative in the int32_t casts
        // below; zero is refused as well.
        if (count < 1 || count > uint32_t(kMaxCount)) {
            PhysicsLog("ePhysicsWorld: counts %u, %u, %u are not usable; no physics world", counts[0], counts[1],
                       counts[2]);
            return true;
        }
    }
    const int32_t nodes = int32_t(counts[0]), pairs = int32_t(counts[1]), points = int32_t(counts[2]);
    cMemPool* pool = gPool;
    const uint64_t bytes = ReserveBytes(nodes, pairs, points);
    if (pool == nullptr || pool->allocator == nullptr || bytes > kMaxRegionBytes ||
        !pool->allocator->Reserve(uint32_t(bytes), nullptr, 0)) {
        PhysicsLog("ePhysicsWorld: \"Physics Pool\" cannot hold %llu bytes; no physics world",
                   static_cast<unsigned long long>(bytes));
        return true;
    }
    // All or nothing: the world, its broad phase, the contact points and the rows.
    void* memory = PoolAllocAligned(sizeof(ePhysicsWorld), alignof(ePhysicsWorld), pool);
    ePhysicsWorld* world = memory != nullptr ? ::new (memory) ePhysicsWorld() : nullptr;
    const int32_t rowCapacity = eContactRowBuffer::CapacityFor(points);
    void* pointArray = nullptr;
    void* rowArray = nullptr;
    bool made = world != nullptr && world->broadPhase.Create(pool, nodes, pairs);
    if (made) {
        pointArray = PoolAllocAligned(sizeof(eContactPoint) * size_t(points), alignof(eContactPoint), pool);
        rowArray = PoolAllocAligned(sizeof(eContactRow) * size_t(rowCapacity), alignof(eContactRow), pool);
        made = pointArray != nullptr && rowArray != nullptr;
    }
    // gWorld is still null here, so nobody has seen the half-made world. The broad phase is
    // destroyed even when its own Create failed, and before the world that contains it.
    if (!made) {
        MemFree(rowArray);
        MemFree(pointArray);
        if (world != nullptr) {
            world->broadPhase.Destroy();
            world->~ePhysicsWorld();
            MemFree(world);
        }
        PhysicsLog("ePhysicsWorld: the world does not fit its pool; no physics world");
        return true;
    }
    // The contact-point pool is a global and not a member of the world, which is why Destroy frees
    // its array apart from the world's.
    GetContactPointPool().Init(static_cast<eContactPoint*>(pointArray), points);
    world->rows.Init(::new (rowArray) eContactRow[size_t(rowCapacity)], rowCapacity);
    // The counters run on from one world to the next; starting from their present values keeps
    // this world from reporting refusals of an earlier one.
    world->reported = gCounters;
    gWorld = world;
    return true;
}

void ePhysicsWorld::Destroy() {
    eContactPointPool& points = GetContactPointPool();
    if (points.points != nullptr) {
        MemFree(points.points);
        points.Clear();
    }
    // Controllers, step objects and bipeds can outlive the world, so they are unlinked while the
    // ring heads still exist. Rows and broad phase go next, since both are reached through the
    // world.
    if (ePhysicsWorld* world = gWorld) {
        // Whatever is still filed lets go of the world's rings.
        for (eSimulatedController** head : {&world->awakeRing, &world->sleepingRing}) {
            while (eSimulatedController* controller = *head) ControllerRing::Remove(*head, controller);
        }
        while (ePhysicsStepObject* object = world->constraintRing) StepObjectRing::Remove(world->constraintRing, object);
        while (eBipedController* biped = world->bipedRing) BipedRing::Remove(world->bipedRing, biped);
        MemFree(world->rows.Rows());
        world->rows.Init(nullptr, 0);
        world->broadPhase.Destroy();
        // The world was built by placement new in pool memory, so its destructor is called by hand
        // before the memory is returned.
        world->~ePhysicsWorld();
        MemFree(world);
        gWorld = nullptr;
    }
    // Comes last because the world and its arrays were allocated from this reservation.
    if (gPool != nullptr && gPool->allocator != nullptr) gPool->allocator->Release();
}

// ---- Step

void ePhysicsWorld::Step(int32_t ticks) {
    // Cleared before the bipeds move, so that only pushes queued from here on reach the substeps.
    pushCount = 0;
    BipedRing::ForEachPresent(bipedRing, [&](eBipedController* biped) { biped->Step(ticks, gravity); });
    if (gBipedStep != nullptr) gBipedStep(*this, ticks, gravity);
    // An idle world leaves early without advancing the step stamp. Pending sleeping bodies are not
    // replaced and refusals not reported; both stay pending for the next full step.
    if (awakeRing == nullptr && pushCount == 0 && constraintRing == nullptr && broadPhase.activePairs == nullptr) {
        return;
    }
    const float frame = float(ticks) * kTickSeconds;
    const float dt = frame / float(substepCount);
    // Reset once per step and not per substep, so a count lasts across the substeps unless
    // UpdateSleeping clears it.
    ControllerRing::ForEachPresent(awakeRing, [](eSimulatedController* c) { c->reportCount = 0; });
    inStep = 1;
    for (int32_t i = 0; i < substepCount; ++i) {
        // The stamp goes from 65535 to 1 and passes over 0, which is never a substep's stamp.
        gStepStamp = uint16_t(gStepStamp == 65535 ? 1 : gStepStamp + 1);
        Substep(dt);
    }
    inStep = 0;
    ReplaceMovedBodies();
    ReportRefusals();
}

// Works on the difference from the last report. Unsigned subtraction stays right across a wrap:
// from 4294967295 to 1 gives 2.
void ePhysicsWorld::ReportRefusals() {
    const uint32_t pairs = gCounters.pairTreeFull - reported.pairTreeFull;
    const uint32_t points = gCounters.missingPoints - reported.missingPoints;
    const uint32_t refusedRows = gCounters.droppedRows - reported.droppedRows;
    reported = gCounters;
    if (pairs == 0 && points == 0 && refusedRows == 0) return;
    char text[160];
    int32_t length = 0;
    // snprintf returns the length it wanted, so length can pass the buffer's 160 bytes. The check
    // then stops further parts, which keeps the remaining size from wrapping around; the text
    // stays terminated.
    auto add = [&](uint32_t count, const char* what) {
        if (count == 0 || length >= int32_t(sizeof(text))) return;
        const int written = std::snprintf(text + length, sizeof(text) - size_t(length), "%s%u %s",
                                          length > 0 ? ", " : "", count, what);
        if (written > 0) length += written;
    };
    add(pairs, "pairs by the full pair tree");
    add(points, "contacts by the empty contact-point pool");
    add(refusedRows, "rows by the full row buffer");
    PhysicsLog("ePhysicsWorld: refused this frame: %s", text);
}

// The order matters: rows are begun before pairs are updated into them, the warm start needs the
// finished rows, and the bodies move with the solved velocities. Sleeping is judged last, on the
// state after the move. rowBuffer gives code called without a buffer argument the current rows and
// is null again afterwards.
void ePhysicsWorld::Substep(float dt) {
    rows.Begin(gravity, substepCount);
    rowBuffer = &rows;
    UpdateContactPairs(&rows);
    ApplyForces(dt);
    rows.WarmStart();
    ContactSolverIterate(rows, passLimit);
    IntegrateBodies(dt);
    UpdateSleeping();
    rowBuffer = nullptr;
}

// Existing pairs are updated first, then the queued pushes are turned into contacts. The queue is
// emptied at the end, so pushes act in the first substep of a step only and are not repeated in
// the next.
void ePhysicsWorld::UpdateContactPairs(eContactRowBuffer* buffer) {
    const uint16_t stamp = gStepStamp;
    PairList::ForEachPresent(broadPhase.activePairs, [&](eContactPair* pair) {
        if (!pair->CanSkip()) pair->Update(stamp, buffer);
    });
    for (int32_t i = 0; i < pushCount; ++i) {
        ePushEvent& push = pushes[i];
        eContactPair* pair = broadPhase.AddBodyPair(push.pushing, push.touched, 0, 0);
        if (pair == nullptr) continue;  // refused or no record left: the push is lost
        cVector3 direction = push.direction;
        // The pair may hold the pushing body on either side, while ApplyPushEvent gets a single
        // direction. With the pusher as bodyA, (0, 1, 0) is passed as (0, -1, 0); the queued event
        // itself is unchanged.
        if (pair->bodyA == push.pushing) direction.SetNegated(direction);
        pair->ApplyPushEvent(push.point, direction, buffer);
        broadPhase.RefilePair(pair);
    }
    pushCount = 0;
}

// Every step object updates before the first controller integrates its forces, so what constraints
// add to the parts counts in this same substep.
void ePhysicsWorld::ApplyForces(float dt) {
    StepObjectRing::ForEachPresent(constraintRing, [dt](ePhysicsStepObject* object) { object->Update(dt); });
    const float g = gravity;
    ControllerRing::ForEachPresent(awakeRing, [dt, g](eSimulatedController* c) {
        c->ApplyGravityAndFluids(dt, g);
        c->IntegrateForces(dt);
    });
}

void ePhysicsWorld::IntegrateBodies(float dt) {
    const int32_t substeps = substepCount;
    ControllerRing::ForEachPresent(awakeRing, [dt, substeps](eSimulatedController* c) {
        // The accumulators were used by ApplyForces and start the next substep at zero. This is
        // done for held bodies too, so their forces do not pile up.
        for (int32_t i = 0; i < c->parts.GetCount(); ++i) {
            c->parts[i].force = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
            c->parts[i].torque = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
        }
        for (int32_t i = 0; i < c->parts.GetCount(); ++i) {
            eCollisionBody* body = c->parts[i].body;
            if (body != nullptr && (body->flags & eCollisionBody::kHeld) != 0) {
                // Some of its contacts went unsolved: it stays where it is.
                body->flags &= uint16_t(~eCollisionBody::kHeld);
                // The hold lasts for one substep: the flag is cleared, and with zero velocities
                // the body starts again from rest.
                body->linearVelocity = body->angularVelocity = body->pseudoVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
                continue;
            }
            c->IntegratePart(i, dt, substeps);
        }
    });
}

// ---- Sleeping

bool ePhysicsWorld::GatherIsland(eCollisionBody* seed, int32_t* outCount) {
    // Walks depth first from the seed through touching dynamic bodies and returns whether all may
    // sleep. It goes on after maySleep turns false, so that the whole island is marked visited and
    // another seed in it does not start the walk again.
    bool maySleep = true;
    int32_t count = 0;
    int32_t depth = 0;
    // Bodies are marked when pushed, not when popped, so one touched by several others enters the
    // stack only once.
    seed->flags |= eCollisionBody::kVisited;
    islandStack[depth++] = seed;
    while (depth > 0) {
        eCollisionBody* body = islandStack[--depth];
        eSimulatedController* owner = eSimulatedController::Cast(body->owner);
        const eSimulatedControllerPart* part = owner != nullptr ? owner->GetLivePart(body->controllerPart) : nullptr;
        // A body with no live part that points back to it has no calm count to go by, so it keeps
        // its island awake, as does a part that has not been calm long enough.
        if (part == nullptr || part->body != body || part->calmCount < eSimulatedController::kCalmSubsteps) {
            maySleep = false;
        }
        // Sleeping bodies are walked through but not listed. A count of 0 therefore means there is
        // nothing left to put to sleep.
        if (!body->IsAsleep()) {
            if (count < kIslandCapacity) {
                islandBodies[count++] = body;
            } else {
                ++gCounters.islandLimits;
                // An island cut short must stay awake; otherwise its listed bodies would sleep
                // while others touching them still move.
                maySleep = false;
            }
        }
        eContactPair* first = body->pairRing;
        if (first == nullptr) continue;
        eContactPair* pair = first;
        do {
            eCollisionBody* other = pair->bodyA == body ? pair->bodyB : pair->bodyA;
            // Only pairs with contact points join bodies, and only dynamic ones: two boxes resting
            // apart on the same static floor are separate islands.
            if (pair->pointCount > 0 && other != nullptr && other->IsDynamic() &&
                (other->flags & eCollisionBody::kVisited) == 0) {
                other->flags |= eCollisionBody::kVisited;
                if (depth < kIslandCapacity) {
                    islandStack[depth++] = other;
                } else {
                    ++gCounters.islandLimits;
                    maySleep = false;
                }
            }
            pair = body->NextPair(pair);
        } while (pair != first);
    }
    *outCount = count;
    return maySleep;
}

void ePhysicsWorld::UpdateSleeping() {
    // The pairs to seed from, at most the island list's share of the ring.
    eContactPair** seeds = sleepSeeds;
    // Seeds are copied out first because putting bodies to sleep refiles their pairs, which would
    // disturb a walk of the active list.
    int32_t seedCount = 0;
    PairList::ForEachPresent(broadPhase.activePairs, [&](eContactPair* pair) {
        if (seedCount < ePhysicsBroadPhase::kGatherCapacity) {
            seeds[seedCount++] = pair;
        } else if (seedCount == ePhysicsBroadPhase::kGatherCapacity) {
            // seedCount then goes one past the capacity, so further pairs match neither branch and
            // the limit is counted once per walk. The clamp below takes the extra one off.
            ++gCounters.gatherLimits;
            ++seedCount;
        }
    });
    if (seedCount > ePhysicsBroadPhase::kGatherCapacity) seedCount = ePhysicsBroadPhase::kGatherCapacity;
    const uint16_t unvisitedDynamic = eCollisionBody::kContacts | eCollisionBody::kVisited;
    for (int32_t s = 0; s < seedCount; ++s) {
        eContactPair* pair = seeds[s];
        eCollisionBody* seed = nullptr;
        // One compare tests two bits: kContacts must be set and kVisited clear. bodyA must be
        // present in every active pair, while bodyB may be null.
        if ((pair->bodyA->flags & unvisitedDynamic) == eCollisionBody::kContacts) {
            seed = pair->bodyA;
        } else if (pair->bodyB != nullptr && (pair->bodyB->flags & unvisitedDynamic) == eCollisionBody::kContacts) {
            seed = pair->bodyB;
        }
        if (seed == nullptr) continue;
        int32_t count = 0;
        if (!GatherIsland(seed, &count) || count == 0) continue;
        for (int32_t i = 0; i < count; ++i) {
            eCollisionBody* body = islandBodies[i];
            // Set before the refiling calls, which sort by the sleeping state. A controller with
            // several bodies here is refiled once per body, but moves only when its own state has
            // changed.
            body->flags |= eCollisionBody::kAsleep;
            body->RefilePairs();
            body->linearVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
            body->angularVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
            if (eSimulatedController* owner = eSimulatedController::Cast(body->owner)) {
                owner->reportCount = 0;
                RefileController(owner);
            }
        }
    }
    ControllerRing::ForEachPresent(awakeRing, [](eSimulatedController* c) {
        for (int32_t i = 0; i < c->parts.GetCount(); ++i) {
            if (eCollisionBody* body = c->parts[i].body) body->flags &= uint16_t(~eCollisionBody::kVisited);
        }
    });
}

void ePhysicsWorld::ReplaceMovedBodies() {
    int32_t replaced = 0;
    ControllerRing::ForEachPresent(sleepingRing, [&replaced](eSimulatedController* c) {
        for (int32_t i = 0; i < c->parts.GetCount() && replaced < kReplacedPerStep; ++i) {
            eCollisionBody* body = c->parts[i].body;
            if (body == nullptr) continue;
            // Passes bodies that are asleep with kFatBoxAsleep still clear. With both bits set, or
            // with the body awake, the masked value differs from kAsleep and the body is skipped.
            if ((body->flags & (eCollisionBody::kAsleep | eCollisionBody::kFatBoxAsleep)) != eCollisionBody::kAsleep) {
                continue;
            }
            body->UpdatePlacement();
            ++replaced;
        }
    });
}

// ---- Rings

void ePhysicsWorld::LinkController(eSimulatedController* controller) {
    if (ControllerRing::IsLinked(controller)) return;
    // Records which ring the controller goes into. IsAsleep may change before it is unlinked, so
    // UnlinkController goes by this record; removing it from the wrong ring could damage that
    // ring's head.
    controller->filedAsleep = controller->IsAsleep() ? 1 : 0;
    ControllerRing::Append(controller->filedAsleep != 0 ? sleepingRing : awakeRing, controller);
}

void ePhysicsWorld::UnlinkController(eSimulatedController* controller) {
    ControllerRing::Remove(controller->filedAsleep != 0 ? sleepingRing : awakeRing, controller);
}

void ePhysicsWorld::RefileController(eSimulatedController* controller) {
    if (!ControllerRing::IsLinked(controller)) return;
    // Does nothing while the ring still matches the state, so it can be called after any change of
    // sleep and keeps the controller's place in the ring.
    if ((controller->IsAsleep() ? 1 : 0) == controller->filedAsleep) return;
    UnlinkController(controller);
    LinkController(controller);
}

void ePhysicsWorld::LinkStepObject(ePhysicsStepObject* object) {
    if (!StepObjectRing::IsLinked(object)) StepObjectRing::Append(constraintRing, object);
}

void ePhysicsWorld::UnlinkStepObject(ePhysicsStepObject* object) { StepObjectRing::Remove(constraintRing, object); }

void ePhysicsWorld::LinkBiped(eBipedController* biped) { BipedRing::Append(bipedRing, biped); }

void ePhysicsWorld::UnlinkBiped(eBipedController* biped) { BipedRing::Remove(bipedRing, biped); }

// Keeps the first push at each point. A new one within kPushTolerance on all three axes is
// dropped: with (1, 0, 0) held, (1.000001, 0, 0) is ignored and (1.1, 0, 0) queued. Duplicates are
// tested before the capacity, so they do not count as dropped pushes.
void ePhysicsWorld::QueueContactPush(eCollisionBody* pushing, eCollisionBody* touched, const cVector3& point,
                                     const cVector3& direction) {
    for (int32_t i = 0; i < pushCount; ++i) {
        const cVector3& held = pushes[i].point;
        if (std::fabs(held.x - point.x) < kPushTolerance && std::fabs(held.y - point.y) < kPushTolerance &&
            std::fabs(held.z - point.z) < kPushTolerance) {
            return;
        }
    }
    if (pushCount == kPushCapacity) {
        ++gCounters.droppedPushes;
        return;
    }
    pushes[pushCount++] = ePushEvent{point, direction, pushing, touched};
}

// ---- Script operations

void ePhysicsWorld::SetSubstepCount(float operand) { substepCount = AtLeastOne(operand); }
void ePhysicsWorld::SetSolverPassLimit(float operand) { passLimit = AtLeastOne(operand); }
void ePhysicsWorld::SetReservedPassCount(float operand) { reservedPassCount = AtLeastOne(operand); }
void ePhysicsWorld::SetGravity(float operand) { gravity = std::fabs(operand); }

// ---- Models leaving

void ePhysicsWorld::ClearControllerEntries(const cBase* geometry) {
    BipedRing::ForEach(bipedRing, [&](eBipedController* biped) {
        // Without the null test, a null geometry would match the bipeds that have no ground
        // object.
        if (geometry == nullptr || biped->groundObject != geometry) return;
        biped->groundObject = nullptr;
        biped->groundPart = -1;
    });
}

// Pairs are gathered into a local array before removal, so the search never runs over links being
// changed. Each round must really remove its pairs, since the loop ends only when a gathering
// finds none: capacity plus 5 pairs take two removing rounds and a last empty one.
void ePhysicsWorld::RemoveStaticModelPairs(const cBase* geometry) {
    eContactPair* gathered[ePhysicsBroadPhase::kGatherCapacity];
    for (;;) {
        const int32_t count = broadPhase.GatherGeomPairs(geometry, gathered, ePhysicsBroadPhase::kGatherCapacity);
        if (count == 0) return;
        for (int32_t i = 0; i < count; ++i) broadPhase.RemovePair(gathered[i]);
    }
}
