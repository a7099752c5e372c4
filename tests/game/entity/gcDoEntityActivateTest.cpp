// The entity activation statement: its chunk, its text, the mask walk over
// the map's groups and each operation on the entity itself.
#include "cCore/cMemoryStream.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsWorld.h"
#include "game/data/gcDataServices.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A statement owning its time operand (none for a negative number of seconds).
std::unique_ptr<gcDoEntityActivate> Statement(int32_t target, uint32_t mask, int32_t op, float seconds = -1.0f) {
    auto statement = std::make_unique<gcDoEntityActivate>();
    statement->target = target;
    statement->mask = mask;
    statement->op = op;
    // Zero passes this test, so 0.0 gives a time operand that is set and holds zero, while the
    // default of -1.0 leaves the operand empty.
    if (seconds >= 0.0f) {
        auto* number = new gcValNumber(statement.get());
        number->value = seconds;
        statement->time.SetChild(number);
    }
    return statement;
}

std::string Text(const gcDoEntityActivate& statement) {
    std::string text;
    statement.ToScriptText(text);
    return text;
}

TEST(Activation, TheChunkKeepsEveryOperandAndCopiesAreEqual) {
    kit::RegisterEntityKitClasses();
    gcValNumber::GetStaticType();
    // The mask uses the top bit as well as low ones, so a loss at either end of the word would
    // show. 1.5 has an exact float form, which allows the plain equality check on the time below.
    auto statement = Statement(0, 0x80000005u, gcDoEntityActivate::kDestroy, 1.5f);
    const std::vector<uint8_t> bytes = kit::Written(*statement);
    gcDoEntityActivate read;
    cMemoryStream in(bytes);
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(read.target, 0);
    EXPECT_EQ(read.mask, 0x80000005u);
    EXPECT_EQ(read.op, gcDoEntityActivate::kDestroy);
    ASSERT_TRUE(read.time.IsSet());
    EXPECT_EQ(read.time.Evaluate(), 1.5f);
    EXPECT_EQ(Text(read), Text(*statement));
    // Writing the read statement again and comparing bytes also covers whatever the chunk holds
    // beyond the fields checked one by one above.
    EXPECT_EQ(kit::Written(read), bytes);

    gcDoEntityActivate copy;
    copy.CopyFrom(statement.get());
    EXPECT_EQ(kit::Written(copy), bytes);

    // Only version 3 is read.
    std::vector<uint8_t> other = bytes;
    other[8] = 2;  // the version word after the begin marker and the end offset
    gcDoEntityActivate refused;
    cMemoryStream old(other);
    EXPECT_FALSE(refused.Read(old, nullptr));
    // A refused chunk is still passed over to its end, so the failure does not leave the stream in
    // the middle of it.
    EXPECT_EQ(old.GetPosition(), other.size());
}

TEST(Activation, TheTextNamesTheMaskBitsOrTheEntityAndTheFadeTime) {
    struct Case {
        int32_t target;
        uint32_t mask;
        int32_t op;
        float seconds;
        const char* text;
    };
    // Mask bits are printed counting from 1: 0x5 has bits 0 and 2 and gives "1, 3", and bit 31
    // gives 32. The time follows a comma after listed bits but not after the empty mask's marker.
    // The backslashes keep the question marks before a parenthesis from being read as a trigraph,
    // which older C++ modes turn into a bracket.
    const Case cases[] = {
        {1, 1, 0, -1.0f, "Entity\?\?\?( 1 )"},
        {1, 0, 0, -1.0f, "Entity\?\?\?( <none> )"},
        {1, 0x5, 0, 2.0f, "Entity\?\?\?( 1, 3, over 2.000 seconds )"},
        {1, 0, 1, 2.0f, "Entity\?\?\?( <none> over 2.000 seconds )"},
        {1, 0x80000000u, 3, 2.0f, "Entity\?\?\?( 32 )"},  // no time outside Ops 0 to 2
        {0, 0, 2, -1.0f, "<Initiator>.\?\?\?( )"},
        {0, 0, 1, 2.0f, "<Initiator>.\?\?\?( over 2.000 seconds )"},
        {7, 2, 0, -1.0f, "Entity\?\?\?( 2 )"},  // other targets render as the mask form
    };
    for (const Case& c : cases) EXPECT_EQ(Text(*Statement(c.target, c.mask, c.op, c.seconds)), c.text);
}

// A map of kind 1 with an entity in its own group and one in the group of
// the region in slot 0, each of the template and the given group mask.
class MapEntities : public testing::Test {
protected:
    void SetUp() override {
        InstallEntityServiceEntries();
        InstallFlowDataServices();
        entityTemplate = world.MakeTemplate("walked");
        map = world.Game()->CreateMap(cGUID{0xA1, 1}, 1);
        ASSERT_NE(map, nullptr);
        region = map->CreateRegion(cGUID{0xA1, 2}, 0, true);
        ASSERT_NE(region, nullptr);
        // The two masks share no bit, so a statement can pick either entity alone: 0x1 meets only
        // the map's, 0x2 only the region's, and 0x3 meets both.
        onMap = Make(map, 1, "on map", 0x1);
        inRegion = Make(region, 2, "in region", 0x6);
    }
    void TearDown() override {
        // Deleting a null map does nothing, which the test that deletes the map itself relies on.
        // The map goes before the services are reset.
        delete map;
        ResetFlowServices();
        ResetDataServices();
    }
    gcEntity* Make(gcRegionBase* holder, uint32_t n, const char* name, uint32_t groupMask) {
        cGroup* group = holder->FindGroupOf(TypeId::gcEntity);
        // The function returns a value, so gtest's ASSERT macros cannot be used here. Each check
        // is an EXPECT followed by an early return of null.
        EXPECT_NE(group, nullptr);
        if (group == nullptr) return nullptr;
        const cGUID id{0xA2, n};
        // The entity is created and initialised with the pool that owns its map or region, not
        // with one of its own.
        cMemPool* pool = cMemPool::FindOwner(holder);
        auto* entity = gcEntity::Cast(group->CreateItem(gcEntity::GetStaticType(), &id, pool, false, true));
        EXPECT_NE(entity, nullptr);
        if (entity == nullptr) return nullptr;
        entity->SetName(name);
        entity->entityTemplate = entityTemplate->GetHandle();
        // This is the mask the statement's walk compares with its own operand. Like the name and
        // the template, it is set before the entity is initialised and its template state applied.
        entity->spawnValue = groupMask;
        entity->Initialise(pool, 0);
        entity->ApplyTemplateState(nullptr, nullptr);
        return entity;
    }
    // Target 1 selects the walk over the map's groups; target 0, used by the other fixture, acts
    // on the initiator.
    float Run(uint32_t mask, int32_t op, float seconds) { return Statement(1, mask, op, seconds)->Evaluate(); }

    kit::EntityWorld world{true};
    gcEntityTemplate* entityTemplate = nullptr;
    gcMap* map = nullptr;
    gcRegion* region = nullptr;
    gcEntity* onMap = nullptr;
    gcEntity* inRegion = nullptr;
};

TEST_F(MapEntities, TheMaskWalkCoversTheMapsGroupThenTheRegionSlots) {
    EXPECT_EQ(Run(0x2, gcDoEntityActivate::kActivate, 2.0f), 1.0f);  // only the region's entity has bit 1
    EXPECT_FALSE(onMap->IsActive());
    ASSERT_TRUE(inRegion->IsActive());
    EXPECT_EQ(inRegion->entityFlags & entityflags::Fading, entityflags::FadingIn);
    // Fade lengths are in ticks, 600 to the second: 2.0 seconds give 1200.
    EXPECT_EQ(inRegion->fadeLength, 1200);
    EXPECT_EQ(Run(0x1, gcDoEntityActivate::kActivate, 0.0f), 1.0f);
    EXPECT_TRUE(onMap->IsActive());
    // A time of zero switches the entity on at once, so neither fading bit is set.
    EXPECT_EQ(onMap->entityFlags & entityflags::Fading, 0u);
    EXPECT_EQ(Run(0x0, gcDoEntityActivate::kDeactivate, 0.0f), 1.0f);  // mask 0 matches nothing
    EXPECT_TRUE(onMap->IsActive());
    // One common bit is enough for a match: the region's entity has 0x6, and 0x6 & 0x3 leaves 0x2.
    EXPECT_EQ(Run(0x3, gcDoEntityActivate::kDeactivate, 0.0f), 1.0f);
    EXPECT_FALSE(onMap->IsActive());
    EXPECT_FALSE(inRegion->IsActive());

    // An entity another machine controls is skipped in the walk.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    onMap->networkOwner = 1;
    // The walk answers 1.0 even though it passed over an entity. The form that acts on the
    // initiator answers 0.0 when that one entity belongs to another machine.
    EXPECT_EQ(Run(0x3, gcDoEntityActivate::kActivate, 0.0f), 1.0f);
    // The flags are global, so they are cleared as soon as the statement has run, and the rest of
    // the test goes on without a session.
    NetworkSessionFlags = 0;
    EXPECT_FALSE(onMap->IsActive());
    EXPECT_TRUE(inRegion->IsActive());

    map->DestroyRegion(0);
    delete map;
    // TearDown deletes this pointer again, so it has to be null by then.
    map = nullptr;
    // With a map the walk answered 1.0 even for a mask that matched nothing; without one it
    // answers 0.0.
    EXPECT_EQ(Run(0x1, gcDoEntityActivate::kActivate, 0.0f), 0.0f) << "no map";
}

// One entity, the initiator, with a child attached; "crate" has a model
// whose active physics controller is a simulated one.
class EntityActivation : public testing::Test {
protected:
    void SetUp() override {
        InstallEntityServiceEntries();
        gcEntityTemplate* t = world.MakeTemplate("crate");
        hero = world.Place(t, "hero");
        child = world.Place(t, "child");
        hero->SetActive(true);
        child->SetActive(true);
        // Attaching the child lets the tests see that an operation on the hero reaches its
        // children as well.
        child->AttachTo(hero, -1, false);
        crate = world.Place(t, "crate");
        std::vector<std::unique_ptr<eShape>> shapes;
        shapes.push_back(kit::MakeBox(0.5f, 0.5f, 0.5f));
        // The template has no geometry, so the crate's model gets its body here, by hand, from a
        // single box.
        scene.AddParts(std::move(shapes), 0, TransformIdentity(), kit::BodyOptions{}, &crate->model);
        context.initiator = hero;
        // The frame keeps a pointer to the context, so a test can change the initiator after this
        // call and the next statement run sees the new one.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        // The frame points into this fixture's members, so it is popped while they still exist.
        // The model is then taken out of the scene while the world still holds the crate.
        gcScriptFrame::Pop(frame);
        scene.Remove(&crate->model);
        ResetDataServices();
    }
    bool Asleep() { return (kit::PhysicsScene::Body(&crate->model).flags & eCollisionBody::kAsleep) != 0; }

    // Members are destroyed in reverse order, so the scene, declared first, outlives the world and
    // its entities.
    kit::PhysicsScene scene;
    kit::EntityWorld world;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcEntity* hero = nullptr;
    gcEntity* child = nullptr;
    gcEntity* crate = nullptr;
};

// One long sequence on the hero: each statement starts from the state the one before left, so the
// order of the calls matters.
TEST_F(EntityActivation, EachOperation) {
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kDeactivate, 0.0f)->Evaluate(), 1.0f);
    EXPECT_FALSE(hero->IsActive()) << "no time: at once";
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kActivate, 0.25f)->Evaluate(), 1.0f);
    EXPECT_TRUE(hero->IsActive());
    EXPECT_EQ(hero->entityFlags & entityflags::Fading, entityflags::FadingIn);
    // 0.25 seconds at 600 ticks to the second.
    EXPECT_EQ(hero->fadeLength, 150);
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kDeactivate, 2.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(child->entityFlags & entityflags::Fading, entityflags::FadingOut) << "children too";
    EXPECT_EQ(child->fadeLength, 1200);

    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kDestroy)->Evaluate(), 1.0f);
    EXPECT_TRUE(hero->IsDestroyed());
    // The statement answers 1.0 because it found its entity, although activating a destroyed one
    // has no effect. Only the reinitialise step below brings the hero back, and it leaves it
    // active too.
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kActivate)->Evaluate(), 1.0f);
    EXPECT_FALSE(hero->IsActive()) << "a destroyed entity is not wanted again";
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kReinitialise, 4.0f)->Evaluate(), 1.0f);
    EXPECT_FALSE(hero->IsDestroyed());
    EXPECT_TRUE(hero->IsActive());
    // Operations outside the known range answer 1.0 and change nothing, on either side of the
    // range.
    for (int32_t op : {6, -1}) EXPECT_EQ(Statement(0, 0, op, 2.0f)->Evaluate(), 1.0f);
    EXPECT_TRUE(hero->IsActive());

    context.initiator = nullptr;
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kDeactivate)->Evaluate(), 0.0f) << "no entity";
    context.initiator = hero;
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    hero->networkOwner = 1;
    // The answer is stored first so that the global session flags are already cleared when the
    // checks run.
    const float result = Statement(0, 0, gcDoEntityActivate::kDeactivate)->Evaluate();
    NetworkSessionFlags = 0;
    EXPECT_EQ(result, 0.0f) << "not this machine's";
    EXPECT_TRUE(hero->IsActive());
}

TEST_F(EntityActivation, DestroyThenReinitialiseTakesTheModelsBodiesOutOfTheWorld) {
    context.initiator = crate;
    crate->SetActive(true);
    // Shows that the body is linked into the world to begin with; without this, the empty counts
    // at the end would prove nothing.
    ASSERT_NE(kit::PhysicsScene::Body(&crate->model).node, nullptr);
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kDestroy, 0.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kReinitialise)->Evaluate(), 1.0f);
    EXPECT_FALSE(crate->IsDestroyed());
    // The template has no geometry: the re-initialised model has no bodies, and no node links the old one.
    EXPECT_EQ(crate->model.bodies.GetCount(), 0);
    const ePhysicsBroadPhase* broadPhase = GetBroadPhase();
    ASSERT_NE(broadPhase, nullptr);
    int32_t linked = 0;
    // Adds up the body counts over the pool's whole capacity, not just nodes known to be in use,
    // so a link left in any node would be counted.
    for (int32_t i = 0; i < broadPhase->nodePool.capacity; ++i) linked += broadPhase->nodePool.nodes[i].bodyCount;
    EXPECT_EQ(linked, 0);
    // A body in the world could be on the awake or the sleeping ring, so both must be empty.
    EXPECT_EQ(GetPhysicsWorld()->awakeRing, nullptr);
    EXPECT_EQ(GetPhysicsWorld()->sleepingRing, nullptr);
    scene.Step(2);  // nothing left to step
}

TEST_F(EntityActivation, WakeAndSleepReachTheSimulatedPhysicsController) {
    context.initiator = crate;
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kWakePhysics)->Evaluate(), 1.0f);
    EXPECT_FALSE(Asleep());
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kSleepPhysics)->Evaluate(), 1.0f);
    EXPECT_TRUE(Asleep());
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kWakePhysics)->Evaluate(), 1.0f);
    EXPECT_FALSE(Asleep());
    // Kept so that the controller can be put back at the end, leaving the model as SetUp made it
    // before TearDown removes it.
    ePhysicsController* active = crate->model.GetActiveController();
    crate->model.SetActiveController(nullptr);  // no simulated controller: nothing to put to sleep
    EXPECT_EQ(Statement(0, 0, gcDoEntityActivate::kSleepPhysics)->Evaluate(), 1.0f);
    // The answer is still 1.0, but the body stays awake from the wake step before: sleep acts
    // through the active controller, not on the body directly.
    EXPECT_FALSE(Asleep());
    ASSERT_NE(active, nullptr);
    crate->model.SetActiveController(active->GetType());
}

}  // namespace
