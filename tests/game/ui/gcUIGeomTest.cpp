// Interface geometry: its template's stored form, the radius and draw scale,
// what reaches the render queue at which opacity, the activation hook, the
// update and the closing of its dialogs.
#include "cCore/cMemoryStream.h"
#include "engine/video/eRenderQueue.h"
#include "game/ui/gcUIGeom.h"
#include "tests/game/ui/UINodeKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Checks interface geometry without drawing it: the fixture places a gcUIGeom at a chosen distance
// from a camera at the origin, submits it to a render queue and reads back the item that was
// added, if there was one. Other tests call the template's scale, the activation hook, the update
// and the stored form directly. The geometry holds a plain pointer to the fixture's template, so
// the template has to outlive it. A second submission with the same stamp is refused, so a test
// that expects another item has to pass a new one.
class InterfaceGeom : public uikit::UINodeTest {
protected:
    gcUIGeomTemplate geomTemplate;
    std::unique_ptr<gcUIGeom> geom;
    std::unique_ptr<eRenderQueue> queue;
    eCamera camera;

    void SetUp() override {
        UINodeTest::SetUp();
        geomTemplate.size = 2.0f;
        geom = std::make_unique<gcUIGeom>();
        geom->geomTemplate = &geomTemplate;
        geom->Initialise(nullptr, 1);
        queue = std::make_unique<eRenderQueue>();
        queue->Init(1, nullptr);
        // A perspective camera at the origin: distances are plain lengths.
        camera.SetPerspective(60.0f, 0.1f, 5000.0f);
        geomTemplate.visibleDistance = 10.0f;
    }
    void TearDown() override {
        // The geometry's destructor closes the dialogs open on its interface, so it has to run
        // while the base fixture's dialogs still exist.
        geom.reset();
        UINodeTest::TearDown();
    }
    // Submits at distance d from the camera; the item added or null.
    const eRenderQueueItem* SubmitAt(float d, uint32_t stamp, int32_t overrides = 0) {
        geom->worldMatrix.translation = cVector3{0.0f, d, 0.0f, 1.0f};
        eSubmitArgs args;
        args.stamp = stamp;
        args.camera = &camera;
        args.queue = queue.get();
        // The incoming opacity. It is multiplied by the distance fade and by lodScale: at distance
        // 12 the item gets 0.8 * 0.5 = 0.4.
        args.argument = 0.8f;
        args.overrideCount = overrides;
        // The count before the call is also the index a new item takes; an unchanged count means
        // the submission was refused.
        const int32_t before = queue->count;
        geom->Submit(args);
        return queue->count > before ? &queue->items[before] : nullptr;
    }
};

TEST_F(InterfaceGeom, RadiusAndDrawScaleFollowTheTemplate) {
    // Half the size times the square root of two, 1.0 * 1.4142135: from the centre to the corner
    // of a 2 x 2 square.
    EXPECT_FLOAT_EQ(geom->radius, 1.4142135f);
    EXPECT_NE(geom->flags & geomflags::TransformDirty, 0);
    // Size 2.0 spread over a width of 640 gives 2 / 640 = 1 / 320 for one interface unit.
    EXPECT_FLOAT_EQ(geomTemplate.GetUnitScale(), 1.0f / 320.0f);
    const cTransform draw = geom->GetDrawTransform(geomTemplate.GetUnitScale());
    EXPECT_FLOAT_EQ(draw.rotation.row0.Length(), 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(draw.rotation.row2.Length(), 1.0f / 320.0f);
    // A width or height of zero or less gives scale 0, so there is neither a division by zero nor
    // a mirrored interface.
    for (const auto& [width, height] : {std::pair{0, 480}, {640, 0}, {-5, 480}}) {
        geomTemplate.width = width;
        geomTemplate.height = height;
        EXPECT_EQ(geomTemplate.GetUnitScale(), 0.0f) << width << " x " << height;
    }
}

TEST_F(InterfaceGeom, SubmittedOncePerFrameAtTheDistanceFade) {
    const eRenderQueueItem* item = SubmitAt(5.0f, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->opacity, 0.8f);
    EXPECT_EQ(item->material, nullptr);
    EXPECT_EQ(item->PassKind(), 2u);
    EXPECT_NE(item->key & gcUIGeom::kItemFlags, 0);
    EXPECT_EQ(item->camera, &camera);
    EXPECT_EQ(SubmitAt(5.0f, 1), nullptr) << "the same frame";
    // Visible distance + 2: half opacity; + 3 and beyond: nothing.
    item = SubmitAt(12.0f, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_NEAR(item->opacity, 0.4f, 1e-5f);
    EXPECT_EQ(SubmitAt(13.0f, 3), nullptr);
    geom->lodScale = 0.5f;
    item = SubmitAt(5.0f, 4);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->opacity, 0.4f);
    // An opacity of 0 adds no item at all, rather than an invisible one.
    geom->lodScale = 0.0f;
    EXPECT_EQ(SubmitAt(5.0f, 5), nullptr);
}

TEST_F(InterfaceGeom, SpecialPassesFullQueuesAndOtherPassesGetNothing) {
    EXPECT_EQ(SubmitAt(5.0f, 1, 1), nullptr) << "a pass with overrides";
    // 0x80 is bit 7 alone, just above the seven bits 0x7F that the geometry looks at.
    queue->Init(0x80, nullptr);
    EXPECT_EQ(SubmitAt(5.0f, 2), nullptr) << "none of the low seven pass bits";
    queue->Init(1, nullptr);
    queue->count = gcUIGeom::kQueueLimit;
    EXPECT_EQ(SubmitAt(5.0f, 3), nullptr);
    // Emptied again, so that the next refusal comes from the absent template and not from the full
    // queue.
    queue->count = 0;
    geom->geomTemplate = nullptr;
    EXPECT_EQ(SubmitAt(5.0f, 4), nullptr);
}

// The fade is 1 up to one unit past the visible distance and reaches 0 two units later, passing
// (10 + 3 - 12) / 2 = 0.5 at distance 12.
TEST_F(InterfaceGeom, DistanceFadeTable) {
    const struct {
        float distance, fade;
    } cases[] = {{0.0f, 1.0f}, {11.0f, 1.0f}, {12.0f, 0.5f}, {13.0f, 0.0f}, {100.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(gcUIGeom::DistanceFade(c.distance, 10.0f), c.fade) << c.distance;
}

TEST_F(InterfaceGeom, ActivationRunsWithTheInterfaceCurrentAndTheOwnerAsInitiator) {
    std::vector<cBase*> seen;
    struct Probe final : public gcAction {
        std::vector<cBase*>* seen;
        gcUI* expected;
        float Evaluate() override {
            seen->push_back(gcScriptFrame::GetContext()->initiator);
            // A wrong current interface is recorded as null, which makes the comparison with the
            // expected list fail.
            seen->push_back(CurrentUI == expected ? CurrentUI : nullptr);
            return 0.0f;
        }
        void CopyFrom(const cBase*) override {}
    };
    auto* probe = new Probe();
    probe->seen = &seen;
    probe->expected = &geom->ui;
    kit::ScriptKit::Append(geomTemplate.activation.list, {probe});
    gcEvent ownerObject;
    geom->owner = &ownerObject;
    geom->OnAddedToScene();
    const std::vector<cBase*> expected{&ownerObject, &geom->ui};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(CurrentUI, nullptr);
}

TEST_F(InterfaceGeom, UpdateRunsTheInterfaceAndTheDestructorClosesItsDialogs) {
    ASSERT_NE(Show(geom->ui, dialog), nullptr);
    geom->ui.transitionFade.Start(true, 100);
    geom->Update(40);
    // 100 - 40 = 60 shows that the geometry hands its time step on to the interface.
    EXPECT_EQ(geom->ui.transitionFade.remaining, 60);
    EXPECT_EQ(geom->flags & geomflags::TransformDirty, 0) << "the transform updated";
    geom.reset();
    EXPECT_EQ(dialog->ui, nullptr);
}

TEST_F(InterfaceGeom, TemplateStoredFormAndCopy) {
    kit::ScriptKit kit;
    geomTemplate.width = 320;
    geomTemplate.height = 200;
    geomTemplate.size = 3.5f;
    geomTemplate.lodDistance = 40.0f;
    kit::ScriptKit::Append(geomTemplate.activation.list, {kit.Set(kit.Temp(1), kit.Number(2.0f))});
    // A copy takes a fresh event id: the read alone must give the same bytes.
    EXPECT_TRUE(kit::RoundTrip(geomTemplate));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*geom)) << "the geometry stores its dynamic form alone";
    gcUIGeomTemplate copy;
    copy.CopyFrom(&geomTemplate);
    EXPECT_EQ(copy.visibleDistance, geomTemplate.visibleDistance);
    EXPECT_EQ(copy.lodDistance, 40.0f) << "the stored base travels with the copy";
    EXPECT_EQ(copy.width, 320);
    EXPECT_EQ(copy.activation.list.head != nullptr, true);
    EXPECT_EQ(copy.GetInstanceType(), gcUIGeom::GetStaticType());
    std::vector<uint8_t> bytes = kit::Written(geomTemplate);
    // Changing this one byte makes the read fail, and the fresh template keeps its width of 640
    // instead of taking the stored 320.
    bytes[8] = 2;
    cMemoryStream stream(bytes);
    gcUIGeomTemplate other;
    kit::CoreLogLines log;
    EXPECT_FALSE(other.Read(stream, &kit.pool));
    EXPECT_EQ(other.width, 640);
}

}  // namespace
