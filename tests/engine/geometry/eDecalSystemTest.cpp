/*
 * Checks a fixed ring of decals that is also threaded into per-material lists. Adding a decal
 * takes the place after the newest one and links it into its material's slot; Update ages the
 * decals and retires them from the oldest end, and Submit queues one item for each slot that holds
 * decals. The tests read the ring, slots and counts directly, so they pin the internal layout as
 * well as the results. DecalDraw goes one step further and compares the vertices of a flushed
 * queue.
 */
#include "engine/geometry/eDecalSystem.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cRandom.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "tests/engine/geometry/EffectsTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using effectskit::RecordingParticleMtl;

namespace {

cTransform Placement() {
    cTransform t;
    t.rotation.SetFromEuler(30.0f, 20.0f, 10.0f);
    t.translation = {1.0f, 2.0f, 3.0f, 0.0f};
    return t;
}

void ExpectNear(const cVector3& a, const cVector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// The ring's places, oldest first, with the lists they are in: each slot's
// list from its head, as many as it counts, must be the ring's decals of that
// slot in ring order.
void ExpectListsFollowTheRing(const eDecalSystem& system) {
    // Decals whose slotIndex is -1, as after the loss of their material, match no slot here and
    // are left out, though decalCount still includes them.
    for (int32_t s = 0; s < kDecalSlotCount; ++s) {
        std::vector<const eDecal*> inRing;
        for (uint32_t i = 0; i < system.decalCount; ++i) {
            // Places wrap at the end of the array: with ringStart 499 and i = 1 the place is 500 %
            // 500 = 0.
            const eDecal& d = system.decals[int32_t((uint32_t(system.ringStart) + i) % kDecalRingSize)];
            if (d.slotIndex == s) inRing.push_back(&d);
        }
        ASSERT_EQ(int32_t(inRing.size()), system.slots[s].count) << s;
        const eDecal* d = system.slots[s].first;
        for (const eDecal* expected : inRing) {
            // Comparing d with the expected place first keeps a null or stray link from being
            // followed. A failed ASSERT leaves only this helper, and the calling test goes on.
            ASSERT_EQ(d, expected) << s;
            ASSERT_EQ(d->next->previous, d);
            d = d->next;
        }
        EXPECT_EQ(d, system.slots[s].first) << s;  // circular
    }
}

class Decals : public testing::Test {
protected:
    void SetUp() override {
        RegisterEffectClasses();
        for (RecordingParticleMtl& m : materials) ASSERT_TRUE(m.RegisterHandle());
    }
    bool Add(eDecalSystem& system, int material, float size = 1.0f) {
        return system.AddDecal(Placement(), size, false, 0.0f, materials[material].GetHandle());
    }

    // One more than the 16 slots, so a test can run out of slots while the ring still has room.
    RecordingParticleMtl materials[17];
    effectskit::GeometryLogLines log;
};

// The expected corners are built from the transform's rows: row1 is the surface normal, row0 the
// side axis and row2 the up axis. A size of 3 gives half-extents of 1.5, and 0.02 lifts the decal
// along the normal.
TEST_F(Decals, CornersLieOnTheTransformsSideAndUpAxesOffTheSurface) {
    eDecalSystem system;
    EXPECT_EQ(system.materialFlags, 1);
    const cTransform t = Placement();
    ASSERT_TRUE(system.AddDecal(t, 3.0f, false, 0.0f, materials[0].GetHandle()));
    const eDecal& d = system.decals[0];
    cVector3 centre;
    centre.SetAddScaled(t.translation, t.rotation.row1, 0.02f);
    // Corners 0 and 3 are diagonal opposites, and corners 0 and 1 differ only along the side axis.
    // The checks on the turned decal below rely on this order.
    const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        cVector3 expected = centre;
        expected.AddScaled(t.rotation.row0, 1.5f * signs[i][0]);
        expected.AddScaled(t.rotation.row2, 1.5f * signs[i][1]);
        ExpectNear(d.corners[i], expected, "corner");
    }
    EXPECT_EQ(d.life, kDecalLifeTicks);
    EXPECT_EQ(d.slotIndex, 0);
    EXPECT_EQ(system.slots[0].material, materials[0].GetHandle());

    // An angle turns both axes about the normal: a quarter turn puts the side
    // axis where the up axis was.
    ASSERT_TRUE(system.AddDecal(t, 3.0f, false, 90.0f, materials[0].GetHandle()));
    const eDecal& turned = system.decals[1];
    cVector3 diagonal;
    diagonal.SetSubtract(turned.corners[0], turned.corners[3]);
    EXPECT_NEAR(diagonal.Length(), 3.0f * std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(diagonal.Dot(t.rotation.row1), 0.0f, 1e-5f);
    cVector3 side;
    side.SetSubtract(turned.corners[0], turned.corners[1]);  // twice the turned side axis times h
    EXPECT_NEAR(std::fabs(side.Dot(t.rotation.row2)), 3.0f, 1e-5f);
}

// The generator is seeded alike twice. The first pass notes the word AddDecal will draw and the
// one after it; in the second, getting that follower right after AddDecal proves that exactly one
// word was used.
TEST_F(Decals, ARandomAngleTakesOneDrawOfTheGenerator) {
    eDecalSystem random, given;
    SeedRandom(11, 0);
    const uint32_t word = Random();
    const uint32_t following = Random();
    SeedRandom(11, 0);
    ASSERT_TRUE(random.AddDecal(Placement(), 2.0f, true, 45.0f, materials[0].GetHandle()));
    EXPECT_EQ(Random(), following);
    // The draw maps linearly to degrees: a unit value of 0.25 gives (1 - 0.5) * 180 = 90. The 45
    // passed with the random flag plays no part, as this angle alone reproduces the corners.
    const float angle = (1.0f - 2.0f * UnitFromWord(word)) * 180.0f;
    ASSERT_TRUE(given.AddDecal(Placement(), 2.0f, false, angle, materials[0].GetHandle()));
    for (int i = 0; i < 4; ++i) ExpectNear(random.decals[0].corners[i], given.decals[0].corners[i], "corner");
}

// The first decal is 100 ticks older than the others, so one Update can retire it alone. Slot 0
// had place 0 and the even places 2 to 498, which leaves 249; slot 1 has the 250 odd places.
TEST_F(Decals, TheRingRefusesThe501stUntilOneExpires) {
    eDecalSystem system;
    ASSERT_TRUE(Add(system, 0));
    system.Update(100);
    for (int i = 1; i < kDecalRingSize; ++i) ASSERT_TRUE(Add(system, i % 2)) << i;
    EXPECT_FALSE(Add(system, 0));
    EXPECT_EQ(system.decalCount, 500u);
    system.Update(kDecalLifeTicks - 100);  // the first one's life runs out
    EXPECT_EQ(system.decalCount, 499u);
    EXPECT_EQ(system.ringStart, 1);
    EXPECT_EQ(system.slots[0].count, 249);
    // The new decal goes to place (1 + 499) % 500 = 0 and fills the ring again, so the next Add is
    // refused.
    ASSERT_TRUE(Add(system, 1));
    EXPECT_EQ(system.decals[0].life, kDecalLifeTicks);  // the freed place
    EXPECT_FALSE(Add(system, 0));
    ExpectListsFollowTheRing(system);

    system.Update(100);  // the rest expire in the order they came
    EXPECT_EQ(system.decalCount, 1u);
    // The start moves past 499 expired places, (1 + 499) % 500 = 0, to the late decal.
    EXPECT_EQ(system.ringStart, 0);
    EXPECT_EQ(system.slots[0].material.value, 0u);  // emptied slots are freed
    EXPECT_EQ(system.slots[0].first, nullptr);
    EXPECT_EQ(system.slots[1].count, 1);
    ExpectListsFollowTheRing(system);
}

// Materials 1 to 15 fill the slots after the first one. The second 3000 ticks end only the first
// decal's life, which empties slot 0 for material 16 to take.
TEST_F(Decals, ASeventeenthMaterialFindsNoSlotUntilOneEmpties) {
    eDecalSystem system;
    ASSERT_TRUE(Add(system, 0));
    system.Update(3000);
    for (int m = 1; m < 16; ++m) ASSERT_TRUE(Add(system, m));
    EXPECT_FALSE(Add(system, 16));
    EXPECT_TRUE(Add(system, 5));  // a material with a slot still fits
    system.Update(3000);          // the first material's decal expires
    ASSERT_TRUE(Add(system, 16));
    EXPECT_EQ(system.slots[0].material, materials[16].GetHandle());
    ExpectListsFollowTheRing(system);
}

TEST_F(Decals, ALostMaterialsDecalsStayCountedButAreNeitherAgedNorQueued) {
    eDecalSystem system;
    ASSERT_TRUE(Add(system, 0));
    ASSERT_TRUE(Add(system, 1));
    ASSERT_TRUE(Add(system, 0));
    // Places 0 and 2 use this material, so its loss empties slot 0. Place 1, in slot 1, is then
    // the only decal that still ages and is queued.
    materials[0].UnregisterHandle();
    system.Update(100);
    EXPECT_EQ(system.decalCount, 3u);
    EXPECT_EQ(system.slots[0].count, 0);
    EXPECT_EQ(system.slots[0].first, nullptr);
    for (int i : {0, 2}) {
        EXPECT_EQ(system.decals[i].slotIndex, -1);
        EXPECT_EQ(system.decals[i].life, kDecalLifeTicks);
    }
    EXPECT_EQ(system.decals[1].life, kDecalLifeTicks - 100);

    auto queue = effectskit::QueueWithCameras({}, 1);
    eSubmitArgs args;
    args.stamp = 5;
    args.queue = queue.get();
    args.argument = 1.0f;
    system.Submit(args);
    ASSERT_EQ(queue->count, 1);
    // The part is the slot index, not the position in the queue.
    EXPECT_EQ(queue->items[0].part, 1);

    // The lost decals keep their places: only 497 more fit, and the slot serves another material.
    for (int i = 0; i < 497; ++i) ASSERT_TRUE(Add(system, 2)) << i;
    EXPECT_FALSE(Add(system, 2));
    EXPECT_EQ(system.slots[0].material, materials[2].GetHandle());
}

// Three decals on two materials give two items, parts 0 and 1, and the second call with stamp 2
// must add nothing to them.
TEST_F(Decals, QueueOneItemPerLiveSlotOnceAStamp) {
    eDecalSystem system;
    auto queue = effectskit::QueueWithCameras({}, 1);
    eCamera camera;
    eSubmitArgs args;
    args.stamp = 1;
    args.camera = &camera;
    args.queue = queue.get();
    args.argument = 0.75f;
    system.Submit(args);
    EXPECT_EQ(queue->count, 0);  // no decals

    ASSERT_TRUE(Add(system, 3));
    ASSERT_TRUE(Add(system, 4));
    ASSERT_TRUE(Add(system, 3));
    args.stamp = 2;
    system.Submit(args);
    system.Submit(args);
    ASSERT_EQ(queue->count, 2);
    for (int i = 0; i < 2; ++i) {
        const eRenderQueueItem& item = queue->items[i];
        EXPECT_EQ(item.material, &materials[3 + i]);
        EXPECT_EQ(item.part, i);
        EXPECT_EQ(item.camera, &camera);
        EXPECT_EQ(item.geometry, &system);
        EXPECT_EQ(item.opacity, 0.75f);
        EXPECT_EQ(item.alpha, 255);
        EXPECT_NE(item.key & itemflag::Blended, 0);
    }

    void* override = &materials[0];
    // The stamp is new, so it is the override list and not the repeat check that keeps the count
    // at 2.
    args.stamp = 3;
    args.overrideCount = 1;
    args.overrides = &override;
    system.Submit(args);  // a light's or projector's pass
    EXPECT_EQ(queue->count, 2);
}

// Size, translation, rotation and angle are each spoilt in a call of their own, so four refusals
// make four lines. The zero count and zero slot handle show that a refusal leaves neither a decal
// nor a claimed slot behind.
TEST_F(Decals, AValueThatIsNotFiniteIsRefusedWithOneLine) {
    eDecalSystem system;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    cTransform moved = Placement();
    moved.translation.y = inf;
    cTransform bent = Placement();
    bent.rotation.row1.z = nan;
    EXPECT_FALSE(system.AddDecal(Placement(), nan, false, 0.0f, materials[0].GetHandle()));
    EXPECT_FALSE(system.AddDecal(moved, 1.0f, false, 0.0f, materials[0].GetHandle()));
    EXPECT_FALSE(system.AddDecal(bent, 1.0f, true, 0.0f, materials[0].GetHandle()));
    EXPECT_FALSE(system.AddDecal(Placement(), 1.0f, false, inf, materials[0].GetHandle()));
    EXPECT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(system.decalCount, 0u);
    EXPECT_EQ(system.slots[0].material.value, 0u);
}

TEST_F(Decals, JoinTheScenesThirdListAndStoreNoDecals) {
    eScene scene;
    eDecalSystem* system = new eDecalSystem;
    system->scene = &scene;
    system->OnAddedToScene();
    EXPECT_EQ(scene.dynamicLists[2], system);
    system->OnRemovedFromScene();
    EXPECT_EQ(scene.dynamicLists[2], nullptr);
    system->OnAddedToScene();
    ASSERT_TRUE(Add(*system, 0));

    // The stored form is the empty dynamic geometry's.
    eDynamicGeom plain;
    // The system holds one decal at this point, so equal bytes show that decals are not written.
    const std::vector<uint8_t> bytes = kit::Written(*system);
    EXPECT_TRUE(kit::SameBytes(kit::Written(plain), bytes));
    cMemoryStream in(bytes);
    eDecalSystem read;
    EXPECT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.decalCount, 0u);
    delete system;  // leaves the list
    EXPECT_EQ(scene.dynamicLists[2], nullptr);
}

// ---- Drawing ----

class DecalDraw : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterEffectClasses();
        StartWindowed(64, 64);
        for (RecordingParticleMtl& m : materials) ASSERT_TRUE(m.RegisterHandle());
    }

    // Queued and flushed once; the vertices drawn.
    std::vector<effectskit::DynamicVertex> Draw(eDecalSystem& system) {
        auto queue = effectskit::QueueWithCameras({}, 1);
        eSubmitArgs args;
        // A fresh stamp for each call, since a stamp already seen queues nothing.
        args.stamp = ++stamp;
        args.camera = &camera;
        args.queue = queue.get();
        args.argument = 1.0f;
        system.Submit(args);
        // The recording keeps growing, so its length is noted first and only this draw's vertices
        // are returned.
        const size_t from = videokit::Recording()->Lines().size();
        VideoBeginScene();
        queue->Flush(false);
        VideoEndScene();
        return effectskit::DrawnVertices(from);
    }

    RecordingParticleMtl materials[2];
    eCamera camera;
    uint32_t stamp = 0;
};

// Alpha falls linearly over the last 600 ticks: 300 left gives 300 / 600 * 255 = 127.5, cut to
// 127, while 600 or more stays at 255.
TEST_F(DecalDraw, FourVerticesADecalInCornerOrder1324FadingInTheLastSecond) {
    eDecalSystem system;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(system.AddDecal(Placement(), 2.0f, false, 0.0f, materials[0].GetHandle()));
    system.decals[0].life = 300;  // the oldest has the least life left
    system.decals[1].life = 600;
    const std::vector<effectskit::DynamicVertex> v = Draw(system);
    ASSERT_EQ(v.size(), 12u);
    const uint32_t alphas[3] = {127, 255, 255};
    // With the corners taken as 0, 2, 1, 3, u grows from the positive to the negative up side and
    // v from the positive to the negative side axis.
    const int order[4] = {0, 2, 1, 3};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 4; ++i) {
            const effectskit::DynamicVertex& vertex = v[size_t(d * 4 + i)];
            const cVector3& corner = system.decals[d].corners[order[i]];
            EXPECT_EQ(vertex.position[0], corner.x);
            EXPECT_EQ(vertex.position[1], corner.y);
            EXPECT_EQ(vertex.position[2], corner.z);
            EXPECT_EQ(vertex.uv[0], uv[i][0]);
            EXPECT_EQ(vertex.uv[1], uv[i][1]);
            EXPECT_EQ(vertex.colour, alphas[d] << 24 | 0xFFFFFFu) << d;
        }
    }
    ASSERT_EQ(materials[0].draws.size(), 1u);
    EXPECT_EQ(materials[0].draws[0].camera, &camera);
    EXPECT_EQ(materials[0].draws[0].values[0], 1.0f);
    EXPECT_EQ(materials[0].draws[0].values[1], 1.0f);

    system.Update(300);  // the oldest one's life is 0: retired
    EXPECT_EQ(system.decalCount, 2u);
    EXPECT_EQ(system.ringStart, 1);
    EXPECT_EQ(Draw(system).size(), 8u);
    system.decals[1].life = system.decals[2].life = 1;
    system.Update(1);
    EXPECT_EQ(system.decalCount, 0u);
    EXPECT_TRUE(Draw(system).empty());
}

// The list links point into the decal array, so a copy has to aim them at its own array. The
// source is deleted first, so a link still aimed at it would lead into freed memory.
TEST_F(DecalDraw, ACopyKeepsItsLinksInItsOwnRing) {
    auto* source = new eDecalSystem;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(source->AddDecal(Placement(), 1.0f + float(i), false, 0.0f, materials[i % 2].GetHandle()));
    source->Update(5500);
    ASSERT_TRUE(source->AddDecal(Placement(), 9.0f, false, 0.0f, materials[0].GetHandle()));
    eDecalSystem copy;
    copy.CopyFrom(source);
    delete source;
    // The addresses are compared as integers because ordering pointers into different arrays has
    // no specified result.
    const uintptr_t low = reinterpret_cast<uintptr_t>(copy.decals.data);
    const uintptr_t high = reinterpret_cast<uintptr_t>(copy.decals.data + kDecalRingSize);
    for (int s = 0; s < 2; ++s) {
        const uintptr_t head = reinterpret_cast<uintptr_t>(copy.slots[s].first);
        EXPECT_TRUE(head >= low && head < high) << s;
    }
    ExpectListsFollowTheRing(copy);
    // 5500 + 500 ticks end the lives of places 0 to 4. Place 5 was added after the long Update, so
    // it is left alone and supplies the four vertices.
    copy.Update(500);  // the five old ones expire in the copy's own ring
    EXPECT_EQ(copy.decalCount, 1u);
    ExpectListsFollowTheRing(copy);
    const std::vector<effectskit::DynamicVertex> v = Draw(copy);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].position[0], copy.decals[5].corners[0].x);
}

}  // namespace
