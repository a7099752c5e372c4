// The relationship, physics and decal statements: relations set, cleared
// and walked on entities of a template with a three-role relation; the
// physics world's settings and the map's gravity; decals at the event
// location in the current map.
#include "game/entity/gcDoPhysicsOp.h"
#include "game/entity/gcDoSetObjectRelationship.h"

#include "cCore/cRandom.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/physics/ePhysicsWorld.h"
#include "game/data/gcDesiredEntity.h"
#include "game/entity/gcEntityRelationship.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcScriptLog.h"
#include "tests/game/entity/EffectStatementKit.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitPhysics.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using kit::SetNumber;

// A null object gives a reference that is there but resolves to nothing. That differs from an
// operand holding no reference at all, which the loop test covers with Set(nullptr).
gcDesiredEntity* Naming(const cObject* object) {
    auto* reference = new gcDesiredEntity;
    kit::Select(*reference, object);
    return reference;
}

// Entities of a template relating three roles; role 0's default is the
// template "fallback".
class EntityRelations : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        roles->SetName("Roles");
        for (int i = 0; i < 3; ++i) roles->AddEntry(new gcEnumerationEntry);
        // The enumeration must be registered before its handle is stored in the template below,
        // and the template is initialised only after its flag and its list of enumerations are in
        // place.
        ASSERT_TRUE(roles->RegisterHandle());
        related = world.MakeTemplate("related");
        fallback = world.MakeTemplate("fallback");
        related->templateFlags = gcEntityTemplate::kHasRelationships;
        ASSERT_TRUE(related->relationEnumerations.Resize(1));
        related->relationEnumerations[0] = roles->GetHandle();
        related->Initialise(nullptr, 0);
        // The holder comes from the template that has the relation; the friends come from one
        // without it, which lets friendOne stand later for an entity that has no such relation.
        holder = Active(related, "holder");
        friendOne = Active(red, "friendOne");
        friendTwo = Active(red, "friendTwo");
    }
    void TearDown() override {
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }
    // The statement that sets role of the holder to object's reference (none: empty).
    void Prepare(gcDoSetObjectRelationship& statement, int32_t role, const cObject* object) const {
        // Both operands are replaced with new objects on every call, so one statement can be
        // prepared again for another role without keeping anything from the last use.
        auto* relationship = new gcEntityRelationship;
        relationship->subject.kind = gcObjectSelector::kExplicit;
        relationship->subject.object = holder->GetHandle();
        relationship->entry.entry = roles->GetEntryRef(role);
        statement.relationship.Set(relationship);
        statement.object.Set(Naming(object));
    }

    std::unique_ptr<gcEnumeration> roles{new gcEnumeration};
    gcEntityTemplate* related = nullptr;
    gcEntityTemplate* fallback = nullptr;
    gcEntity* holder = nullptr;
    gcEntity* friendOne = nullptr;
    gcEntity* friendTwo = nullptr;
};

TEST_F(EntityRelations, ARelationIsSetAndClearedByAnObjectThatDoesNotResolve) {
    gcDoSetObjectRelationship set;
    Prepare(set, 1, friendOne);
    EXPECT_EQ(set.Evaluate(), 1.0f);
    EXPECT_EQ(holder->GetRelationship(roles->GetEntryRef(1)), friendOne);
    // The relationship operand stays as it was and only the object changes, so this call clears
    // the very role that was just filled.
    set.object.Set(Naming(nullptr));
    EXPECT_EQ(set.Evaluate(), 1.0f);
    EXPECT_EQ(holder->GetRelationship(roles->GetEntryRef(1)), nullptr);

    // An object that is not a cObject counts as null.
    Prepare(set, 1, friendOne);
    // The relation is filled again first. It was already null, and the clearing below would
    // otherwise prove nothing.
    set.Evaluate();
    auto* notAnObject = new gcDesiredEntity;
    notAnObject->objectSelector.kind = gcObjectSelector::kNone;
    set.object.Set(notAnObject);
    set.Evaluate();
    EXPECT_EQ(holder->GetRelationship(roles->GetEntryRef(1)), nullptr);

    // On another player's entity nothing is stored.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    // The holder now belongs to another player. The answer stays 1.0 although nothing is stored,
    // so a script cannot tell from the answer that the relation was refused.
    holder->networkOwner = 1;
    Prepare(set, 2, friendTwo);
    EXPECT_EQ(set.Evaluate(), 1.0f);
    EXPECT_EQ(holder->GetRelationship(roles->GetEntryRef(2)), nullptr);
    NetworkSessionFlags = 0;

    // A template's relationship changes nothing; without one the answer is 0.0.
    auto* templateSide = new gcEntityTemplateRelationship;
    templateSide->subject.object = related->GetHandle();
    templateSide->entry.entry = roles->GetEntryRef(0);
    set.relationship.Set(templateSide);
    set.object.Set(Naming(friendOne));
    EXPECT_EQ(set.Evaluate(), 1.0f);
    // The reference names a real entity, yet the template's table keeps its null handle: the
    // statement accepts a template's relationship and answers 1.0 without writing to it.
    EXPECT_EQ(related->relationshipTable[0][0], cObjectHandle{});
    set.relationship.Set(nullptr);
    EXPECT_EQ(set.Evaluate(), 0.0f);
}

TEST_F(EntityRelations, TheLoopVisitsEveryEntryWithANullIteratorWhereNoObjectIs) {
    gcDoSetObjectRelationship set;
    Prepare(set, 0, friendOne);
    set.Evaluate();
    Prepare(set, 2, friendTwo);
    // Roles 0 and 2 are filled and role 1 is left empty, so the walk has a gap in the middle. The
    // body must still run there, with a null Iterator, which the spy records as \"?\".
    set.Evaluate();
    gcDoObjectForEachRelationship each;
    each.object.Set(Naming(holder));
    each.relation.entry = roles->GetEntryRef(0);  // only its enumeration counts
    std::vector<bool> nulls;
    Spy(each.body, 3.0f, [&](gcEventParams& p) { nulls.push_back(p.iterator == nullptr); });
    EXPECT_EQ(each.Evaluate(), 3.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"friendOne", "?", "friendTwo"}));
    EXPECT_EQ(nulls, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(params.iterator, &outer) << "the Iterator given back";

    // A break ends the loop and is cleared; a return travels on.
    seen.clear();
    // The earlier spy is removed first, or it would run along with the new one and add its own
    // entries.
    each.body.Clear();
    Spy(each.body, 0.0f, [](gcEventParams& p) { p.flags |= gcEventParams::kBreakFlag; });
    each.Evaluate();
    EXPECT_EQ(seen.size(), 1u);
    // The break belongs to this loop, so the flag must be gone when it ends; left set, it would
    // break the enclosing loop too. The return flag below has to survive, because the enclosing
    // statements must also stop.
    EXPECT_EQ(params.flags, 0u);
    each.body.Clear();
    Spy(each.body, 0.0f, [](gcEventParams& p) { p.flags |= gcEventParams::kReturnFlag; });
    each.Evaluate();
    EXPECT_EQ(params.flags, gcEventParams::kReturnFlag);
    // The event parameters are shared by the evaluations of this test. A return flag left here
    // would still be set during the calls below.
    params.flags = 0;

    // A template relates its own defaults; an entity without the relation,
    // or no object, runs nothing.
    seen.clear();
    each.object.Set(Naming(friendOne));
    EXPECT_EQ(each.Evaluate(), 0.0f);
    each.object.Set(nullptr);
    EXPECT_EQ(each.Evaluate(), 0.0f);
    EXPECT_TRUE(seen.empty());
}

// The physics world of the kit and, where a test makes one, the current map.
class WorldStatements : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        // The sink captures this fixture, so TearDown puts an empty sink in its place before the
        // fixture goes away.
        SetScriptLogSink([this](const std::string& line) { lines.push_back(line); });
        location = TransformIdentity();
        location.translation = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
        // The context holds a pointer to the member, not a copy, so the location has to live as
        // long as statements may run.
        context.eventLocation = &location;
    }
    void TearDown() override {
        // A test that made no map has none here, and deleting a null pointer does nothing. The map
        // goes before the base class takes down the world it was made in.
        delete GetCurrentMap();
        SetScriptLogSink({});
        EntityStatementTest::TearDown();
    }
    gcMap* MakeMap() const { return world.Game()->CreateMap(kit::kKindOneMap, 0); }
    // Each call builds its own statement, so no operand carries over from one operation to the
    // next.
    float Run(int32_t op, float value) {
        gcDoPhysicsOp statement;
        statement.op = op;
        SetNumber(statement.value, value);
        return statement.Evaluate();
    }

    kit::PhysicsWorldFixture physics;
    std::vector<std::string> lines;
    cTransform location;
};

TEST_F(WorldStatements, CountsAreAtLeastOneAndClippedToTheirMaximumWithOneLine) {
    ePhysicsWorld* w = physics.world();
    ASSERT_NE(w, nullptr);
    // The fraction is dropped, so 4.9 gives 4, and values below one become 1 without a log line.
    // The maximum itself, 64, passes silently; 1e9 and infinity are clipped to it with one line
    // each. The member pointer names the setting to read back.
    const struct {
        int32_t op;
        float value;
        int32_t ePhysicsWorld::*setting;
        int32_t want;
        size_t lines;
    } cases[] = {
        {0, 0.0f, &ePhysicsWorld::substepCount, 1, 0},
        {0, -3.0f, &ePhysicsWorld::substepCount, 1, 0},
        {0, 4.9f, &ePhysicsWorld::substepCount, 4, 0},
        {0, 64.0f, &ePhysicsWorld::substepCount, 64, 0},
        {0, 1e9f, &ePhysicsWorld::substepCount, gcDoPhysicsOp::kMaxSubsteps, 1},
        {0, std::numeric_limits<float>::infinity(), &ePhysicsWorld::substepCount, 64, 1},
        {1, 25.0f, &ePhysicsWorld::passLimit, 25, 0},
        {1, 1e9f, &ePhysicsWorld::passLimit, gcDoPhysicsOp::kMaxPasses, 1},
        {2, 7.0f, &ePhysicsWorld::reservedPassCount, 7, 0},
        {2, 1e9f, &ePhysicsWorld::reservedPassCount, gcDoPhysicsOp::kMaxPasses, 1},
    };
    for (const auto& c : cases) {
        lines.clear();
        EXPECT_EQ(Run(c.op, c.value), 1.0f);
        EXPECT_EQ(w->*c.setting, c.want) << c.op << " " << c.value;
        EXPECT_EQ(lines.size(), c.lines) << c.op << " " << c.value;
    }
    EXPECT_EQ(Run(9, 5.0f), 1.0f) << "another op changes nothing";
    // The last substep row was infinity, clipped to 64, and the unknown operation must have left
    // that value in place.
    EXPECT_EQ(w->substepCount, 64);
}

TEST_F(WorldStatements, GravitySetsTheMapsVectorAndTheWorldsMagnitudeButNeverANonFiniteValue) {
    ePhysicsWorld* w = physics.world();
    EXPECT_EQ(Run(3, -4.0f), 1.0f);
    // The world keeps a magnitude without a sign, so -4.0 becomes 4.0. The direction lives in the
    // map's vector, whose z component takes the signed value below.
    EXPECT_EQ(w->gravity, 4.0f) << "without a map only the magnitude";

    gcMap* map = MakeMap();
    ASSERT_EQ(GetCurrentMap(), map);
    EXPECT_EQ(Run(3, -9.8f), 1.0f);
    EXPECT_EQ(map->gravity[0], 0.0f);
    EXPECT_EQ(map->gravity[1], 0.0f);
    EXPECT_EQ(map->gravity[2], -9.8f);
    EXPECT_EQ(w->gravity, 9.8f);

    // A bad value is refused as a whole: the map keeps -9.8 and the world 9.8, one line is logged,
    // and the answer is still 1.0.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        lines.clear();
        EXPECT_EQ(Run(3, bad), 1.0f);
        EXPECT_EQ(map->gravity[2], -9.8f);
        EXPECT_EQ(w->gravity, 9.8f);
        EXPECT_EQ(lines.size(), 1u);
    }
}

TEST_F(WorldStatements, ADecalIsLeftAtTheEventLocationInTheMapsSystem) {
    gcDoDecalSpawn spawn;
    spawn.randomRotation = 0;
    spawn.size = 0.5f;
    SetNumber(spawn.angle, 30.0f);
    EXPECT_EQ(spawn.Evaluate(), 1.0f) << "no map: nothing, and still 1.0";

    gcMap* map = MakeMap();
    ASSERT_NE(map->decals, nullptr);
    eDecalSystem* decals = map->decals;
    // The pointer is set aside to imitate a map without decals, and it is put back before the next
    // spawn needs it.
    map->decals = nullptr;
    EXPECT_EQ(spawn.Evaluate(), 1.0f) << "no decal system";
    map->decals = decals;

    EXPECT_EQ(spawn.Evaluate(), 1.0f);
    ASSERT_EQ(decals->decalCount, 1u);
    // A second decal system gets the same location, size and angle directly. Equal corners, byte
    // for byte, show that the statement passed its values on unchanged.
    eDecalSystem direct;
    direct.Initialise(nullptr, 0);
    ASSERT_TRUE(direct.AddDecal(location, 0.5f, false, 30.0f, cObjectHandle{}));
    EXPECT_EQ(
        std::memcmp(decals->decals[0].corners, direct.decals[0].corners, sizeof direct.decals[0].corners), 0);

    // With the random rotation the angle is not used: the same draw, the same decal.
    spawn.randomRotation = 1;
    // The seed is the same before both spawns while the angle goes from 30 to -120. Equal corners
    // then mean that the rotation came from the draw and the angle had no part in it.
    SeedRandom(9u, 0);
    spawn.Evaluate();
    SetNumber(spawn.angle, -120.0f);
    SeedRandom(9u, 0);
    spawn.Evaluate();
    ASSERT_EQ(decals->decalCount, 3u);
    EXPECT_EQ(
        std::memcmp(decals->decals[1].corners, decals->decals[2].corners, sizeof decals->decals[1].corners),
        0);
    EXPECT_NE(
        std::memcmp(decals->decals[0].corners, decals->decals[1].corners, sizeof decals->decals[0].corners),
        0);

    context.eventLocation = nullptr;
    // A missing event location answers 0.0, unlike a missing map or decal system, which answer
    // 1.0. The count of 3 shows that no decal was added.
    EXPECT_EQ(spawn.Evaluate(), 0.0f);
    EXPECT_EQ(decals->decalCount, 3u);
}

}  // namespace
