// The curve's configuration and controller: the stored form, the target the
// curve is pointed at, its collision set-up and exclusions, and the events
// of a reported hit.
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eGeomCurve.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/world/path/ePoint.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcObjectSelector.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcGeomCurveConfig.h"
#include "game/entity/gcGeomCurveController.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcSurface.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kit::Written;
using Lines = std::vector<std::string>;

// The label becomes the first word of the line the statement logs, and entry 0 the number after
// it. With the participant shown, a run reads "collide 0 by a with t", which is the text the tests
// compare. Nothing here deletes the statement once it is appended to the event's list.
void AddLog(gcEvent& event, const std::string& label) {
    auto* statement = new kit::ScriptLogStatement;
    statement->label = label;
    statement->entry = 0;
    statement->showParticipant = true;
    event.list.Append(statement);
}

// Packs a selector into the stored form of an exclusion: the kind goes in flag byte 0, the first
// hop in byte 1. The object matters for the explicit kind, where an empty handle names nothing.
cFlaggedRef Selector(uint8_t kind, const cObjectHandle& object = {}, uint8_t firstHop = 0) {
    cFlaggedRef element;
    element.flags[0] = kind;
    element.flags[1] = firstHop;
    element.handle = object;
    return element;
}

// The array is sized before it is filled by index. A failed ASSERT leaves this helper alone, not
// the test that called it, so the caller would carry on with the old exclusions after the failure
// is recorded.
void SetExclusions(gcGeomCurveConfig& config, const std::vector<cFlaggedRef>& selectors) {
    ASSERT_TRUE(config.exclusions.Resize(int32_t(selectors.size())));
    for (size_t i = 0; i < selectors.size(); ++i) config.exclusions[int32_t(i)] = selectors[i];
}

// Works from one set of stored bytes: they are read back and written again, the source is copied
// directly, and then the version in them is changed to the neighbours on both sides of 4.
TEST(CurveConfig, ComesBackByteForByteCopiesItsEventAndValuesAndOnlyVersionFourIsRead) {
    gcGeomCurveConfig stored;
    stored.controllable = 1;
    stored.offset[2] = 1.5f;
    stored.collide = 1;
    stored.collisionMask = 0x30u;
    stored.collisionLimit = 3;
    stored.notifyTouched = 1;
    stored.eventEntry.key = 0x10002u;
    AddLog(stored.onCollide, "collide");
    stored.eventValues.Set(new gcDesiredEventParams);
    // The second selector has a kind other than the default and a first hop of 1, so both flag
    // bytes have to survive for the checks on exclusion 1 to hold.
    SetExclusions(stored, {Selector(gcObjectSelector::kInitiator), Selector(gcObjectSelector::kInitiator + 1, {}, 1)});
    const std::vector<uint8_t> bytes = Written(stored);

    gcGeomCurveConfig read;
    cMemoryStream in(bytes);
    ASSERT_TRUE(read.Read(in, GetGamePool()));
    // Writing the read object again compares all stored fields at once. The checks that follow pin
    // down single values, so that a failure points at a field.
    EXPECT_TRUE(kit::SameBytes(bytes, Written(read)));
    EXPECT_EQ(read.collisionMask, 0x30u);
    EXPECT_EQ(read.collisionLimit, 3);
    EXPECT_EQ(read.eventEntry.key, 0x10002u);
    ASSERT_EQ(read.exclusions.GetCount(), 2);
    EXPECT_EQ(read.exclusions[1].flags[0], gcObjectSelector::kInitiator + 1);
    EXPECT_EQ(read.exclusions[1].flags[1], 1);
    EXPECT_NE(gcDesiredEventParams::Cast(read.eventValues.Get()), nullptr);
    EXPECT_EQ(read.onCollide.list.GetCount(), 1u);
    EXPECT_EQ(read.GetControllerType(), gcGeomCurveController::GetStaticType());

    gcGeomCurveConfig copy;
    copy.CopyFrom(&stored);
    EXPECT_EQ(copy.offset[2], 1.5f);
    EXPECT_EQ(copy.collisionLimit, 3);
    EXPECT_EQ(copy.notifyTouched, 1);
    EXPECT_EQ(copy.eventEntry.key, 0x10002u);
    EXPECT_EQ(copy.exclusions.GetCount(), 2);
    EXPECT_EQ(copy.onCollide.list.GetCount(), 1u);
    // Equal counts alone would also pass if both lists shared their statements, so the head
    // pointers are compared as well.
    EXPECT_NE(copy.onCollide.list.head, stored.onCollide.list.head) << "statements cloned";
    EXPECT_NE(copy.eventValues.Get(), stored.eventValues.Get()) << "values cloned";

    gcGeomCurveConfig fresh;
    EXPECT_EQ(fresh.collisionMask, 1u);
    EXPECT_EQ(fresh.collisionLimit, -1);
    EXPECT_EQ(cFlaggedRef{}.flags[0], gcObjectSelector::kInitiator) << "a new exclusion names the initiator";

    for (uint32_t version : {3u, 5u}) {
        // Each round patches its own copy, so the version is the one difference from bytes that
        // are known to read correctly.
        std::vector<uint8_t> changed = bytes;
        changed[8] = uint8_t(version);  // the outer chunk's version
        cMemoryStream other(changed);
        gcGeomCurveConfig target;
        EXPECT_FALSE(target.Read(other, GetGamePool())) << version;
        // A refused chunk is still stepped over whole, which leaves the stream at the start of
        // whatever follows it.
        EXPECT_EQ(other.GetPosition(), changed.size()) << version;
        // The stored value is 1, so a 0 here shows that the refusal came before this field was
        // read.
        EXPECT_EQ(target.collide, 0) << version;
    }
}

TEST(CurveConfig, AnAbsurdExclusionCountFailsAndMoreThanFourLogOnce) {
    std::vector<std::string> log;
    SetEntityLogSink([&log](const std::string& line) { log.push_back(line); });
    gcGeomCurveConfig stored;
    // Written before the exclusions are set, as the reference against which the position of the
    // count is found below.
    const std::vector<uint8_t> none = Written(stored);
    SetExclusions(stored, std::vector<cFlaggedRef>(6));
    std::vector<uint8_t> bytes = Written(stored);
    gcGeomCurveConfig read;
    cMemoryStream in(bytes);
    EXPECT_TRUE(read.Read(in, GetGamePool()));
    EXPECT_EQ(read.exclusions.GetCount(), 6);
    // Six exclusions are two past the limit, yet they give one line. The sink was in place before
    // both writes, so this also shows that writing logs nothing.
    EXPECT_EQ(log.size(), 1u);

    // The count: past the chunk's header, the first byte that differs from
    // the same configuration written without exclusions.
    size_t countAt = 12;
    while (countAt < none.size() && none[countAt] == bytes[countAt]) ++countAt;
    // Confirms that the byte found is the low byte of the count before anything is overwritten.
    ASSERT_EQ(bytes[countAt], 6);
    // Low byte first, the four bytes become 0x0FFFFFFF, or 268435455: a positive count, so a test
    // for negative numbers alone would not stop it, and far more elements than the buffer could
    // hold.
    bytes[countAt] = 0xFF;
    bytes[countAt + 1] = 0xFF;
    bytes[countAt + 2] = 0xFF;
    bytes[countAt + 3] = 0x0F;
    gcGeomCurveConfig damaged;
    cMemoryStream bad(bytes);
    EXPECT_FALSE(damaged.Read(bad, GetGamePool()));
    EXPECT_EQ(damaged.exclusions.GetCount(), 0);
    // The sink refers to the local log, so it is removed before that vector goes out of scope.
    SetEntityLogSink({});
}

// The scripted ray walk: hits the listed model (and surface) on every cast
// while armed, recording each query's exclusions.
struct ScriptedRays {
    // Null makes each cast miss; the cast is recorded all the same.
    cBase* hitGeom = nullptr;
    uint32_t surface = 0;
    // One entry per cast, in the order the casts were made.
    std::vector<std::vector<cBase*>> exclusions;
    // Holds the mask of the latest cast; earlier ones are overwritten.
    uint32_t mask = 0;
};
// ScriptedCast reaches its script through this pointer and does not check it for null, so it must
// be set for as long as the hook is installed.
ScriptedRays* rays = nullptr;

bool ScriptedCast(eCollisionQuery& query, eScene*, eRoom*, uint32_t) {
    // The exclusions are copied out of the query's array, and before the miss test, so that rays
    // without a hit can be counted too.
    rays->exclusions.emplace_back(query.exclusions, query.exclusions + query.exclusionCount);
    rays->mask = query.mask;
    if (rays->hitGeom == nullptr) return false;
    // The same point is reported whatever ray was asked for; its z of 3 is what the event location
    // is checked against later.
    query.hit.point = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    query.hit.normal = cVector3{0.0f, 0.0f, 1.0f, 0.0f};
    query.hit.geom = rays->hitGeom;
    query.hit.surfaceHandle = rays->surface;
    return true;
}

// An entity "a" carrying a curve aimed at "t" at (4, 5, 6), and "x" aside.
class CurveController : public testing::Test {
protected:
    void SetUp() override {
        // Set before the hook goes in, because a cast dereferences it at once.
        rays = &script;
        SetRayCastHook(ScriptedCast);
        fixture = kit::MakeModelFixture();
        entityTemplate = world.MakeTemplate("curved");
        entityTemplate->geometryTemplate = fixture->modelTemplate->GetHandle();
        owner = world.Place(entityTemplate, "a");
        target = world.Place(entityTemplate, "t");
        aside = world.Place(entityTemplate, "x");
        target->model.SetTransform(kit::Placed(4.0f, 5.0f, 6.0f));
        // An entity with this flag still set is blocked as a target, and the curve would never
        // become active.
        for (gcEntity* entity : {owner, target, aside}) entity->entityFlags &= ~entityflags::SpawnEventPending;
        curve.geomTemplate = &curveTemplate;
        controller = std::make_unique<gcGeomCurveController>(owner);
        controller->geometry = &curve;
        controller->configuration = &config;
        config.collide = 1;
        config.collisionLimit = 2;
        config.collisionMask = 0x44u;
        // A hit carries its surface as a handle value, so the surface needs a registered handle to
        // be found again from it.
        ASSERT_TRUE(surface.RegisterHandle());
        AddLog(surface.events[gcSurface::OnTouched], "touched");
        AddLog(config.onCollide, "collide");
        kit::EntityLog().clear();
    }
    void TearDown() override {
        // The tests install lambdas that capture their own locals by reference, and those are gone
        // by now.
        kit::ScriptLogStatement::onRun = nullptr;
        // The hook is removed before the pointer is cleared, so no cast can meet a null script.
        SetRayCastHook(nullptr);
        rays = nullptr;
    }
    // One update that traces a hit on geom, then the update that reports it.
    void HitThenReport(cBase* geom) {
        // Each call aims the curve afresh, so a test can call this several times in a row.
        controller->SetTarget(target->GetHandle(), nullptr);
        script.hitGeom = geom;
        script.surface = surface.GetHandle().value;
        controller->Update(1);
        // Disarmed before the second update, whose own trace then misses. What that update reports
        // can come only from the hit stored by the first, and no new hit is left over for a third.
        script.hitGeom = nullptr;
        kit::EntityLog().clear();
        controller->Update(1);
    }

    ScriptedRays script;
    kit::EntityWorld world;
    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* owner = nullptr;
    gcEntity* target = nullptr;
    gcEntity* aside = nullptr;
    eGeomCurveTemplate curveTemplate;
    eGeomCurve curve;
    gcGeomCurveConfig config;
    gcSurface surface;
    // Declared last and so destroyed first, while the curve, the configuration and the owner it
    // points to still exist.
    std::unique_ptr<gcGeomCurveController> controller;
};

TEST_F(CurveController, TheCurveFollowsItsTargetUnlessTheEntityIsBlockedOrGone) {
    const int32_t tip = target->model.FindBone("tip", 0);
    ASSERT_GE(tip, 0);
    // The bone name is resolved to an index when the target is set, not at the update.
    controller->SetTarget(target->GetHandle(), "tip");
    EXPECT_EQ(controller->pointIndex, tip);
    controller->Update(1);
    cTransform bone;
    target->model.GetBoneMatrix(tip, bone);
    EXPECT_FALSE(TransformDiffers(curve.target, bone));
    EXPECT_EQ(curve.active, 1);
    EXPECT_EQ(curve.ready, 1);

    // A new target: neither set nor reached until the next update.
    controller->SetTarget(aside->GetHandle(), nullptr);
    EXPECT_EQ(curve.active, 0);
    EXPECT_EQ(curve.ready, 0);
    aside->entityFlags |= entityflags::SpawnEventPending;  // flag 16 blocks it
    controller->Update(1);
    EXPECT_EQ(curve.active, 0);
    // The blocked entity leaves the transform from the earlier update in place: the curve turns
    // inactive but keeps pointing at the bone.
    EXPECT_FALSE(TransformDiffers(curve.target, bone));

    ePoint point;
    point.flags |= cObject::kLoaded;
    point.id = cGUID{0x4321, 0x8765};
    point.transform = kit::Placed(-1.0f, -2.0f, -3.0f);
    ASSERT_TRUE(point.RegisterHandle());
    controller->SetPointTarget(point.GetHandle());
    // The two kinds of target replace each other, so naming a point empties the entity handle.
    EXPECT_EQ(controller->entityTarget, cObjectHandle{});
    controller->Update(1);
    EXPECT_FALSE(TransformDiffers(curve.target, point.transform));

    // A point under the entity's id counts as gone: the target stays.
    controller->SetTarget(point.GetHandle(), "tip");
    EXPECT_EQ(controller->pointIndex, -1);
    controller->Update(1);
    EXPECT_EQ(curve.active, 0);
    EXPECT_FALSE(TransformDiffers(curve.target, point.transform));
}

TEST_F(CurveController, CollisionTakesTheConfigurationAndExclusionsResolveToTopGeometries) {
    SetExclusions(config, {Selector(gcObjectSelector::kInitiator),
                           Selector(gcObjectSelector::kExplicit, aside->GetHandle()),
                           Selector(gcObjectSelector::kExplicit)});  // names nothing: left out
    controller->SetTarget(target->GetHandle(), nullptr);
    controller->Update(1);
    EXPECT_EQ(curve.collision, 1);
    EXPECT_EQ(curve.collisionSteps, 2);
    EXPECT_EQ(curve.collisionMask, 0x44u);
    ASSERT_EQ(curve.exclusionCount, 2);
    // The curve keeps the root geometries, while the ray queries below are given the models
    // themselves.
    EXPECT_EQ(curve.exclusions[0], owner->model.GetRoot());
    EXPECT_EQ(curve.exclusions[1], aside->model.GetRoot());
    ASSERT_EQ(script.exclusions.size(), 10u) << "two rays on each of five segments";
    EXPECT_EQ(script.exclusions[0], (std::vector<cBase*>{&owner->model, &aside->model}));
    EXPECT_EQ(script.mask, 0x44u);

    // Not colliding: the set-up is cleared and a hit reported before runs nothing.
    script.hitGeom = &target->model;
    controller->Update(1);
    // A hit is now stored and waiting for the next update. Collision is switched off at this
    // moment to show that the waiting report is dropped.
    ASSERT_EQ(curve.hit, 1);
    config.collide = 0;
    script.exclusions.clear();
    controller->Update(1);
    EXPECT_EQ(curve.collision, 0);
    EXPECT_EQ(curve.collisionMask, 0u);
    EXPECT_EQ(curve.collisionSteps, 0);
    EXPECT_EQ(curve.exclusionCount, 0);
    EXPECT_TRUE(script.exclusions.empty());
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(CurveController, AHitRunsTheTouchedSurfaceOnlyWhenNotifiedThenOnCollideWithTheEntry) {
    auto moves = std::make_unique<gcEnumeration>();
    for (int32_t i = 0; i < 3; ++i) moves->AddEntry(new gcEnumerationEntry);
    ASSERT_TRUE(moves->RegisterHandle());
    // Entry 2 is used rather than the first, so that a reference left at its start could not pass
    // for it.
    CopyEnumerationEntryRef(config.eventEntry, moves->GetEntryRef(2));
    std::vector<uint32_t> entries;
    std::vector<cVector3> places;
    kit::ScriptLogStatement::onRun = [&](gcEventContext& context, const gcEventParams& params) {
        entries.push_back(params.enumParam[0].key);
        places.push_back(context.eventLocation != nullptr ? context.eventLocation->translation : cVector3{});
    };
    HitThenReport(&target->model);
    EXPECT_EQ(kit::EntityLog(), (Lines{"collide 0 by a with t"}));
    config.notifyTouched = 1;
    HitThenReport(&target->model);
    EXPECT_EQ(kit::EntityLog(), (Lines{"touched 0 by a with t", "collide 0 by a with t"}));
    const uint32_t key = moves->GetEntryRef(2).key;
    // Three runs in all: "collide" from the first hit, then "touched" and "collide" from the
    // second. Each receives the configured entry as its first enumeration parameter.
    EXPECT_EQ(entries, (std::vector<uint32_t>{key, key, key}));
    EXPECT_EQ(places.back().z, 3.0f) << "the event location is the hit transform";

    // Something that is not an entity: no participant.
    gcSurface notAnEntity;
    // The geometry's owner is a surface, so looking for an entity behind the hit finds none and
    // the log prints "?" in its place.
    eDynamicGeom loose(&notAnEntity);
    config.notifyTouched = 0;
    HitThenReport(&loose);
    EXPECT_EQ(kit::EntityLog(), (Lines{"collide 0 by a with ?"}));
    // No hit in the last trace: nothing runs.
    kit::EntityLog().clear();
    // The second update inside HitThenReport had already missed, so there is no stored hit left to
    // report here.
    controller->Update(1);
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(CurveController, TheEventValuesFillTheBlockFromTheHitsContext) {
    auto* values = new gcDesiredEventParams;
    auto* named = new gcDesiredEntity(values);
    named->objectSelector.kind = gcObjectSelector::kInitiator + 1;  // the hit's participant 1
    // Element 2 ends up as the context's participant2. It is resolved in the hit's own context,
    // where participant 1 is t, so t is expected in both places.
    values->objects.SetElement(2, named);
    config.eventValues.Set(values);
    cBase* second = nullptr;
    kit::ScriptLogStatement::onRun = [&second](gcEventContext& context, const gcEventParams&) {
        second = context.participant2;
    };
    HitThenReport(&target->model);
    EXPECT_EQ(kit::EntityLog(), (Lines{"collide 0 by a with t"}));
    EXPECT_EQ(second, target);
}

TEST_F(CurveController, TheBlocksCarryTheFadeThenTheTargetAndACopyKeepsBoth) {
    uint8_t buffer[128] = {};
    controller->SetTarget(target->GetHandle(), nullptr);
    // Set by hand, as a target without a bone name would not give 5. The value has to travel in
    // the block to arrive at the reader.
    controller->pointIndex = 5;
    controller->SetFade(0.5f, -0.25f);
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext write(gcSyncContext::kFullWrite);
    write.writer = &out;
    EXPECT_EQ(controller->SyncState(write), 0);
    gcGeomCurveController reader;
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext read(gcSyncContext::kFullRead);
    read.reader = &in;
    EXPECT_EQ(reader.SyncState(read), 0);
    // The reader must take exactly as many bits as were written, or whatever follows in the stream
    // would be read out of step.
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(reader.fadeRate, -0.25f);
    EXPECT_EQ(reader.fadeTarget, 0.5f);
    EXPECT_EQ(reader.pointIndex, 5);
    EXPECT_EQ(reader.entityTarget, target->GetHandle());

    gcGeomCurveController copy;
    copy.CopyFrom(controller.get());
    EXPECT_EQ(copy.entityTarget, target->GetHandle());
    EXPECT_EQ(copy.fadeTarget, 0.5f);
    // The copy refers to the same curve; the geometry is not cloned.
    EXPECT_EQ(copy.geometry, &curve);
}

}  // namespace
