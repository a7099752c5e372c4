/*
 * Exercises the light, projector and shadow effects: their stored forms, the rules for queueing
 * them and the passes they draw. Submitting an effect only puts an item without a material into
 * the render queue; flushing the queue runs the pass, which walks the scene and submits the
 * geometry it reaches with the effect's live materials as overrides. Recording geometry keeps the
 * arguments of those submits, while the device's state and log show what was set on the way. A
 * shadow hangs on a parent and, when rendering to texture, draws that parent into its target
 * before walking the receivers. The fixture is built with or without shader flags to cover both
 * device paths.
 */
#include "engine/geometry/eDynamicLight.h"
#include "engine/geometry/eProjector.h"
#include "engine/geometry/eShadow.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::VideoLight;
using platform::VideoMaterial;

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

cTransform At(float x, float y, float z) {
    cTransform t = TransformIdentity();
    t.translation = V(x, y, z);
    return t;
}

// What one submit was handed, beyond what the kit's recording geometry keeps.
struct Submitted {
    uint16_t queueMask;
    int32_t overrideCount;
    // Copied pointer by pointer, because the list in the arguments belongs to the caller and is
    // only borrowed for the submit.
    std::vector<void*> overrides;
    float argument;
    eCamera* camera;
    // Read during the submit, since a pass may hand over a camera of its own that differs from the
    // test's.
    uint32_t cameraFlags;
    cFrustum frustum;
};

// Keeps one entry per submit, in call order. The base class runs first, so its stamps and plane
// masks line up with the entries here and its onSubmit hook can look at the device in the middle
// of a pass.
class ArgsGeom final : public kit::RecordingGeom {
public:
    std::vector<Submitted> submits;
    void Submit(const eSubmitArgs& args) override {
        kit::RecordingGeom::Submit(args);
        // A missing queue or camera is recorded as 0, but the frustum is copied by value and must
        // always be given.
        Submitted s{args.queue != nullptr ? args.queue->passMask : uint16_t(0), args.overrideCount, {}, args.argument,
                    args.camera, args.camera != nullptr ? args.camera->flags : 0u, *args.frustum};
        for (int32_t i = 0; i < args.overrideCount; ++i) s.overrides.push_back(args.overrides[i]);
        submits.push_back(s);
    }
};

// A scene of free recording geometry, the three effects made from their
// templates (each with two live materials and a stale handle between them)
// and a two-bone model carrying the shadow.
class Effects : public testing::Test {
public:
    void SetUp() override { Build(3); }
    // Sets up the whole fixture for one device path: flags 3 for the shader path, 0 for the
    // fixed-function one. The model fixture holds the device, so it is made before the dynamic
    // buffers, and the templates are filled before the effects are initialised from them.
    void Build(uint32_t shaderFlags) {
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        f = kit::MakeModelFixture(shaderFlags);
        ASSERT_TRUE(CreateDynamicVertCaches());
        ASSERT_TRUE(CreateDynamicVertexBuffer());
        GetVideoFrameState().frameCounter = 1;
        queue = std::make_unique<eRenderQueue>();
        queue->Init(1, &scene);
        frustum.SetPerspective(90.0f, 90.0f, 0.1f, 1000.0f);
        camera.viewport[2] = camera.viewport[3] = 64;  // the mesh device's target

        // The live handles at 0 and 2 enclose a stale one, so a pass that stopped at the first
        // dead handle, or passed it on, would not match LiveMaterials.
        for (auto* handles : {&lightTemplate.materials, &projectorTemplate.materials, &shadowTemplate.receiverMaterials}) {
            ASSERT_TRUE(handles->Resize(3));
            (*handles)[0] = f->materials[2]->GetHandle();
            (*handles)[1] = cObjectHandle{0x7777};  // stale
            (*handles)[2] = f->materials[3]->GetHandle();
        }
        shadowTemplate.casterMaterial = f->materials[1]->GetHandle();
        shadowTemplate.renderToTexture = false;
        // Has to precede MakeEffect: an instance takes its radius from the template when it is
        // initialised.
        lightTemplate.radius = 2.0f;

        MakeEffect(light, lightTemplate, At(0, 5, 0));
        MakeEffect(projector, projectorTemplate, At(0, 5, 0));
        model = kit::MakeModel(*f);
        model->SetSkinByIndex(0, 0, 0, 0);
        model->SetTransform(At(0, 5, 0));
        // The shadow starts at identity and gets its place from the model, at (0, 5, 0), once it
        // is attached and the transform tree is updated.
        MakeEffect(shadow, shadowTemplate, TransformIdentity());
        ASSERT_TRUE(model->AttachGeom(&shadow, 0));
        model->UpdateTransformTree();
    }
    // The shadow is a member of the fixture and outlives the model, so it is detached before the
    // model goes. The scene's links to placed geometry are undone while that geometry still
    // exists, and the log sink is cleared last because it captures this fixture.
    void TearDown() override {
        shadow.Detach();
        model.reset();
        carrier.reset();
        for (ArgsGeom* g : placed) eScene::UnlinkGeom(&scene, g);
        ReleaseDynamicVertexBuffer();
        ReleaseDynamicVertCaches();
        SetGeometryLogSink({});
    }
    void MakeEffect(eOverrideEffect& effect, eGeomTemplate& t, const cTransform& at) {
        // The template comes before Initialise, which reads the radius from it; a projector
        // initialised without one ends up with radius -1.
        effect.geomTemplate = &t;
        effect.Initialise(nullptr, 1);
        effect.scene = &scene;
        effect.SetTransform(at);
        effect.UpdateTransform();
    }
    // A free geometry of radius 0.5 at the point, taking every pass.
    ArgsGeom& Place(const cVector3& point) {
        // The position and radius are given twice, once to the geometry and once as the sphere
        // that the scene files it under, and the two have to agree. The returned reference stays
        // valid as more geometry is added, since the vector moves only the owning pointers.
        auto g = std::make_unique<ArgsGeom>();
        g->flags |= geomflags::Active;
        g->radius = 0.5f;
        g->materialFlags = 0xFF;
        g->placementCentre[0] = point.x;
        g->placementCentre[1] = point.y;
        g->placementCentre[2] = point.z;
        scene.AddGeom(g.get(), cSphere{point.x, point.y, point.z, 0.5f});
        // Only geometry linked into the scene is listed here, so that TearDown unlinks exactly
        // that; a caster parent is in the owned list alone.
        placed.push_back(g.get());
        owned.push_back(std::move(g));
        return *owned.back();
    }
    eSubmitArgs Args(uint32_t stamp) { return {stamp, &camera, &frustum, queue.get(), kFrustumRootMask, 0, nullptr, 1.0f}; }
    // Submits then flushes: the item's draw runs the effect's pass.
    void Draw(eOverrideEffect& effect) {
        // Each call starts from an empty queue and a fresh stamp, because an effect that has
        // already seen a stamp refuses to queue again. The count is checked before the flush, so
        // when a pass then draws nothing, it was the pass that declined and not the submit.
        queue->Init(1, &scene);
        effect.Submit(Args(++stamp));
        ASSERT_EQ(queue->count, 1);
        queue->Flush(true);
    }
    std::vector<void*> LiveMaterials() { return {f->materials[2].get(), f->materials[3].get()}; }
    // The shadow moved onto a recording parent of radius 1.5 at (0, 5, 0):
    // the parent's submits are the caster pass.
    ArgsGeom& CasterParent() {
        // The shadow has to leave the model before it can hang on the new parent. The parent is
        // not added to the scene, so a receivers' walk cannot reach it and its recorded submits
        // come from the caster pass alone.
        shadow.Detach();
        auto g = std::make_unique<ArgsGeom>();
        g->geomTemplate = &lightTemplate;  // any template lets the tree walk submit it
        g->radius = 1.5f;
        g->SetTransform(At(0, 5, 0));
        EXPECT_TRUE(g->AttachGeom(&shadow, 0));
        g->UpdateTransformTree();
        owned.push_back(std::move(g));
        return *owned.back();
    }
    // The shadow renders into a new target of the given size.
    eRenderTarget& RenderInto(int16_t width, int16_t height) {
        // Replaces and frees any earlier target, so the template's handle is renewed with it. The
        // switch to rendering into a texture stays on until a test turns it off.
        target = videokit::MakeTarget(width, height);
        shadowTemplate.renderToTexture = true;
        shadowTemplate.renderTarget = target->GetHandle();
        return *target;
    }

    std::vector<std::string> log;
    kit::FakeWorld world;
    eScene scene;
    std::unique_ptr<kit::ModelFixture> f;
    std::unique_ptr<eRenderQueue> queue;
    eCamera camera;
    cFrustum frustum;
    // Counted up before each submit, so no two submits of a test share a stamp.
    uint32_t stamp = 100;
    eDynamicLightTemplate lightTemplate;
    eProjectorTemplate projectorTemplate;
    eShadowTemplate shadowTemplate;
    eDynamicLight light;
    eProjector projector;
    eShadow shadow;
    std::unique_ptr<eDynamicModel> model, carrier;
    std::vector<std::unique_ptr<ArgsGeom>> owned;
    std::vector<ArgsGeom*> placed;
    std::unique_ptr<eRenderTarget> target;
};

std::vector<float> Orthographic(const cFrustum& frustum) {
    // The order is near, far, left, right, top, bottom, the same as in the expected lists of the
    // tests.
    float n, fa, l, r, t, b;
    frustum.GetOrthographic(n, fa, l, r, t, b);
    return {n, fa, l, r, t, b};
}

// What the effect's pass must hand the device: the texture matrix from the
// item camera's view through the effect's world matrix and F's projection.
cMatrix4 ExpectedTextureMatrix(const eCamera& camera, eOverrideEffect& effect, const cFrustum& local, float far,
                               bool orthographic) {
    // Built with the engine's own matrix functions, so a match proves which camera, world matrix
    // and frustum the pass combined, not the arithmetic inside those functions.
    cMatrix4 projection, texture;
    BuildProjectionMatrix(local, far, &projection);
    BuildProjectorTextureMatrix(&texture, camera.view, effect.GetWorldMatrix(), projection, orthographic);
    return texture;
}

// ---- Stored forms ----

template <class T>
std::vector<uint8_t> Written(const T& object) {
    cMemoryStream out;
    object.Write(out);
    return out.Bytes();
}

TEST_F(Effects, TemplatesKeepEveryFieldAndOnlyTheirOwnVersion) {
    // The projector's five floats all differ, so two fields swapped between writing and reading
    // would show.
    lightTemplate.lodDistance = 11.0f;
    projectorTemplate.orthographic = true;
    projectorTemplate.fieldOfView = 30.0f;
    projectorTemplate.nearDistance = 0.5f;
    projectorTemplate.farDistance = 9.0f;
    projectorTemplate.width = 2.0f;
    projectorTemplate.height = 3.0f;
    shadowTemplate.nearDistance = 1.0f;
    shadowTemplate.farDistance = 50.0f;
    shadowTemplate.size = 2.5f;
    for (auto* handles : {&lightTemplate.materials, &projectorTemplate.materials, &shadowTemplate.receiverMaterials}) {
        for (int32_t i = 0; i < 3; ++i) (*handles)[i] = cObjectHandle{};  // references are the core's to store
    }
    shadowTemplate.casterMaterial = cObjectHandle{};

    eDynamicLightTemplate l;
    cMemoryStream lightIn(Written(lightTemplate));
    ASSERT_TRUE(l.Read(lightIn, nullptr));
    EXPECT_EQ(l.lodDistance, 11.0f);
    EXPECT_EQ(l.materials.GetCount(), 3);
    EXPECT_EQ(l.radius, 2.0f);

    eProjectorTemplate p;
    cMemoryStream projectorIn(Written(projectorTemplate));
    ASSERT_TRUE(p.Read(projectorIn, nullptr));
    EXPECT_EQ(p.materials.GetCount(), 3);
    EXPECT_TRUE(p.orthographic);
    EXPECT_EQ(p.fieldOfView, 30.0f);
    EXPECT_EQ(p.nearDistance, 0.5f);
    EXPECT_EQ(p.farDistance, 9.0f);
    EXPECT_EQ(p.width, 2.0f);
    EXPECT_EQ(p.height, 3.0f);
    // Stored as ..., orthographic, field of view, width, height, near, far: the byte, then five floats,
    // then three bytes of padding and the end marker.
    const std::vector<uint8_t> bytes = Written(projectorTemplate);
    // Counted from the end: 4 bytes of end marker, 3 of padding and 20 of floats put the
    // orthographic byte 28 bytes before the end.
    EXPECT_EQ(bytes[bytes.size() - 4 - 3 - 20 - 1], 1);
    float tail[5];
    std::memcpy(tail, &bytes[bytes.size() - 4 - 3 - 20], 20);
    EXPECT_EQ(std::vector<float>(tail, tail + 5), (std::vector<float>{30.0f, 2.0f, 3.0f, 0.5f, 9.0f}));

    eShadowTemplate s;
    cMemoryStream shadowIn(Written(shadowTemplate));
    ASSERT_TRUE(s.Read(shadowIn, nullptr));
    EXPECT_FALSE(s.renderToTexture);
    EXPECT_EQ(s.receiverMaterials.GetCount(), 3);
    EXPECT_EQ(s.nearDistance, 1.0f);
    EXPECT_EQ(s.farDistance, 50.0f);
    EXPECT_EQ(s.size, 2.5f);
    EXPECT_TRUE(log.empty());

    // Version 1 for the light and the projector, 5 for the shadow: one step either way is refused.
    const std::vector<std::pair<std::vector<uint8_t>, eGeomTemplate*>> cases = {
        {Written(lightTemplate), &l}, {Written(projectorTemplate), &p}, {Written(shadowTemplate), &s}};
    for (const auto& [written, target] : cases) {
        for (int step : {-1, 1}) {
            std::vector<uint8_t> wrong = written;
            // Byte 8 is the low byte of the chunk's version. A refused chunk must still be
            // consumed to its end and log a single line, so that whatever follows it in a stream
            // can be read.
            wrong[8] = uint8_t(wrong[8] + step);
            log.clear();
            cMemoryStream in(wrong);
            EXPECT_FALSE(target->Read(in, nullptr));
            EXPECT_EQ(in.GetPosition(), in.GetSize());
            EXPECT_EQ(log.size(), 1u);
        }
    }
}

TEST_F(Effects, AMaterialCountBeyondTheChunkFailsBeforeAllocating) {
    lightTemplate.materials.Clear();
    std::vector<uint8_t> bytes = Written(lightTemplate);
    // The count sits before the radius and the end marker.
    const size_t count = bytes.size() - 12;
    ASSERT_EQ(bytes[count], 0);
    // Sets the top byte of the little-endian count, which turns 0 into 0x20000000, over 500
    // million handles in a chunk of a few dozen bytes. The read has to fail with the array still
    // empty.
    bytes[count + 3] = 0x20;
    cMemoryStream in(bytes);
    eDynamicLightTemplate read;
    EXPECT_FALSE(read.Read(in, nullptr));
    EXPECT_EQ(read.materials.GetCount(), 0);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Effects, TemplatesCopyTheirArraysAndVisitEveryHandle) {
    eShadowTemplate copy;
    copy.CopyFrom(&shadowTemplate);
    ASSERT_EQ(copy.receiverMaterials.GetCount(), 3);
    // The copy owns a separate array holding equal handles; a shared one would be released by both
    // templates.
    EXPECT_NE(copy.receiverMaterials.data, shadowTemplate.receiverMaterials.data);
    EXPECT_EQ(copy.receiverMaterials[2], shadowTemplate.receiverMaterials[2]);
    EXPECT_EQ(copy.casterMaterial, shadowTemplate.casterMaterial);
    EXPECT_FALSE(copy.renderToTexture);

    // Every material gets the bit that is passed to VisitReferences, including materials[0]. No
    // template refers to that one, so it must not turn up in the lists.
    for (auto& m : f->materials) m->flags |= 0x0800;
    std::vector<cBase*> reached;
    auto record = [](cBase*, cBase* object, void* context) {
        static_cast<std::vector<cBase*>*>(context)->push_back(object);
    };
    shadowTemplate.VisitReferences(0x0800, nullptr, record, &reached, nullptr);
    // Itself, the caster, then the receivers without the stale one.
    EXPECT_EQ(reached, (std::vector<cBase*>{&shadowTemplate, f->materials[1].get(), f->materials[2].get(),
                                            f->materials[3].get()}));
    reached.clear();
    lightTemplate.VisitReferences(0x0800, nullptr, record, &reached, nullptr);
    EXPECT_EQ(reached, (std::vector<cBase*>{&lightTemplate, f->materials[2].get(), f->materials[3].get()}));
}

TEST_F(Effects, InstancesInitialiseStoreAndRefreshOnlyTheirTransform) {
    EXPECT_EQ(light.materialFlags, 1);
    EXPECT_EQ(light.radius, 2.0f);
    // The projector's 4 and the shadow's 100 equal their default far distances, which the frustum
    // test sees as 4 and, from a parent at y = 5, as 105.
    EXPECT_EQ(projector.radius, 4.0f);
    EXPECT_EQ(shadow.radius, 100.0f);
    EXPECT_NE(shadow.dynamicFlags & dynamicflags::PositionOnly, 0);
    EXPECT_EQ(light.dynamicFlags & dynamicflags::PositionOnly, 0);
    // Without a template there is no reach to take, and the radius becomes -1.
    eProjector bare;
    bare.Initialise(nullptr, 1);
    EXPECT_EQ(bare.radius, -1.0f);
    EXPECT_EQ(bare.materialFlags, 1);
    EXPECT_EQ(eDynamicLightTemplate().GetInstanceType(), eDynamicLight::GetStaticType());
    EXPECT_EQ(eShadowTemplate().GetInstanceType(), eShadow::GetStaticType());

    // The stored form: a version-1 chunk around the eDynamicGeom chunk.
    const std::vector<uint8_t> written = Written(light);
    EXPECT_EQ(written[8], 1);
    cMemoryStream inner(written);
    // Skips the outer chunk's 12-byte header, whose version sits at byte 8, to land on the nested
    // eDynamicGeom chunk.
    ASSERT_TRUE(inner.Seek(12));
    kit::RecordingGeom plain;
    EXPECT_TRUE(plain.eDynamicGeom::Read(inner, nullptr));
    EXPECT_EQ(inner.GetPosition(), written.size() - 4);  // then only the outer end marker
    eDynamicLight read;
    cMemoryStream in(written);
    EXPECT_TRUE(read.Read(in, nullptr));
    std::vector<uint8_t> wrong = written;
    wrong[8] = 2;
    cMemoryStream wrongIn(wrong);
    EXPECT_FALSE(read.Read(wrongIn, nullptr));
    EXPECT_EQ(wrongIn.GetPosition(), wrongIn.GetSize());
    EXPECT_EQ(log.size(), 1u);

    light.SetTransform(At(3, 4, 5));
    // Setting a transform only marks the effect dirty; the world matrix is brought up to date by
    // the next update.
    EXPECT_TRUE(light.IsDirty());
    light.Update(20);
    EXPECT_FALSE(light.IsDirty());
    EXPECT_TRUE(light.worldMatrix.translation.IsNearlyEqual(V(3, 4, 5), 0.0f));
}

// ---- Submit ----

struct SubmitCase {
    const char* name;
    // Breaks a rule after the queue has been reset and the arguments made, just before the submit.
    // It may touch the arguments, the effects, the queue or the global feature mask.
    std::function<void(Effects&, eSubmitArgs&)> change;
    // Whether each kind of effect is still expected to add its item.
    bool lightQueued, projectorQueued, shadowQueued;
};

class EffectSubmit : public Effects, public testing::WithParamInterface<SubmitCase> {};

// Each row after the first breaks one rule. The three feature bits stop one kind of effect each,
// while the other changes stop all three. Every change is applied once per effect within a test,
// so it has to stand being repeated.
const SubmitCase kSubmitCases[] = {
    {"AllRulesMet", [](Effects&, eSubmitArgs&) {}, true, true, true},
    {"FeatureBit5", [](Effects&, eSubmitArgs&) { RenderFeatureMask &= ~0x20u; }, false, true, true},
    {"FeatureBit4", [](Effects&, eSubmitArgs&) { RenderFeatureMask &= ~0x10u; }, true, false, true},
    {"FeatureBit3", [](Effects&, eSubmitArgs&) { RenderFeatureMask &= ~0x08u; }, true, true, false},
    {"QueueOfAnEffectPass", [](Effects& e, eSubmitArgs&) { e.queue->Init(0x09, &e.scene); }, false, false, false},
    {"RepeatedStamp",
     [](Effects& e, eSubmitArgs& a) { e.light.visitStamp = e.projector.visitStamp = e.shadow.visitStamp = a.stamp; },
     false, false, false},
    // A projector's level of detail carries its LOD scale, so it stops at the last rule instead.
    {"LodScaleZero", [](Effects& e, eSubmitArgs&) { e.light.lodScale = e.projector.lodScale = e.shadow.lodScale = 0.0f; },
     false, false, false},
    {"OverrideCount", [](Effects&, eSubmitArgs& a) { a.overrideCount = 1; }, false, false, false},
    {"OverrideList",
     [](Effects& e, eSubmitArgs& a) {
         // Static, because the arguments still point at the list after the lambda has returned.
         // The override count stays 0, so it is the list alone that stops the effect.
         static void* list[1];
         list[0] = e.f->materials[0].get();
         a.overrides = list;
     },
     false, false, false},
    {"NoTemplate",
     [](Effects& e, eSubmitArgs&) { e.light.geomTemplate = e.projector.geomTemplate = e.shadow.geomTemplate = nullptr; },
     false, false, false},
    {"BeyondTheLodDistance", [](Effects& e, eSubmitArgs&) { e.camera.SetViewTransform(At(0, 5000, 0), true); }, false,
     false, false},
    {"NoPassBitBelow7", [](Effects& e, eSubmitArgs&) { e.queue->Init(0x80, &e.scene); }, false, false, false},
    {"FullQueue", [](Effects& e, eSubmitArgs&) { e.queue->count = kRenderQueueItems; }, false, false, false},
    {"NoQueue", [](Effects&, eSubmitArgs& a) { a.queue = nullptr; }, false, false, false},
};

TEST_P(EffectSubmit, QueuesOnlyWhenEveryRuleHolds) {
    const SubmitCase& c = GetParam();
    // The feature mask is global, so it is saved here and put back right after each submit; a
    // cleared bit would otherwise carry over into later tests.
    const uint32_t features = RenderFeatureMask;
    struct Kind {
        eOverrideEffect* effect;
        bool expected;
    };
    for (Kind k : {Kind{&light, c.lightQueued}, Kind{&projector, c.projectorQueued}, Kind{&shadow, c.shadowQueued}}) {
        SCOPED_TRACE(k.effect->GetType()->id);
        queue->Init(1, &scene);
        eSubmitArgs args = Args(++stamp);
        c.change(*this, args);
        // Taken after the change, since a case may reset the queue or fill it up. In the case
        // without a queue this one is still watched and must stay as it was.
        const int32_t before = queue->count;
        k.effect->Submit(args);
        RenderFeatureMask = features;
        EXPECT_EQ(queue->count - before, k.expected ? 1 : 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Effects, EffectSubmit, testing::ValuesIn(kSubmitCases), kit::CaseName());

TEST_F(Effects, TheItemHasNoMaterialItsFlagsPassKindDepthAndLevelOfDetail) {
    struct Kind {
        eOverrideEffect* effect;
        uint16_t flags;
        uint32_t passKind;
    };
    camera.SetViewTransform(At(0, -10, 0), true);  // 15 from the light and the projector, within their LOD distance
    light.lodScale = 0.5f;
    for (Kind k : {Kind{&light, 0x40, 2}, Kind{&projector, 0x40, 2}, Kind{&shadow, 0x20, 3}}) {
        SCOPED_TRACE(k.effect->GetType()->id);
        queue->Init(1, &scene);
        k.effect->Submit(Args(++stamp));
        ASSERT_EQ(queue->count, 1);
        const eRenderQueueItem& item = queue->items[0];
        EXPECT_EQ(item.material, nullptr);
        EXPECT_EQ(item.vertexFormat, nullptr);
        EXPECT_EQ(item.geometry, k.effect);
        EXPECT_EQ(item.camera, &camera);
        EXPECT_EQ(item.part, 0);
        EXPECT_EQ(item.PassKind(), k.passKind);
        // Only the listed bits are compared, as the key also carries other information.
        EXPECT_EQ(item.key & k.flags, k.flags);
        EXPECT_EQ(item.alpha, 255);
        // The depth key comes from the distance between the camera and the effect's world
        // position, so the shadow is measured at the place it gets from the model.
        const float d = camera.view.translation.Distance(k.effect->GetWorldMatrix().translation);
        EXPECT_EQ(item.depthKey, RenderDepthKey(d));
        if (k.effect == &shadow) {
            EXPECT_EQ(item.opacity, shadow.ComputeLod(&camera, 1.0f));  // the parent's fade
            EXPECT_GT(item.opacity, 0.0f);
        } else {
            // The camera stands at y = -10 and the effects at y = 5, which is 15 apart. The
            // opacity below carries the level of detail: the light's lodScale of 0.5, and 1 for
            // the projector, whose scale was left alone.
            EXPECT_EQ(item.depthKey, 75);  // 15 x 5
            EXPECT_EQ(item.opacity, k.effect == &light ? 0.5f : 1.0f);
        }
    }
}

TEST_F(Effects, AShadowNeedsAShownParentThatNoShownModelCarries) {
    // Queues afresh with a new stamp each time, so an answer depends only on the flags and
    // attachments of that moment.
    auto queued = [&] {
        queue->Init(1, &scene);
        shadow.Submit(Args(++stamp));
        return queue->count == 1;
    };
    EXPECT_TRUE(queued());
    // SetDynamicFlags takes the bits to set first and the bits to clear second.
    model->SetDynamicFlags(dynamicflags::NoShadowCaster, 0);
    EXPECT_FALSE(queued());
    model->SetDynamicFlags(0, dynamicflags::NoShadowCaster);

    carrier = kit::MakeModel(*f);
    ASSERT_TRUE(carrier->AttachGeom(model.get(), 1));
    EXPECT_FALSE(queued());  // the carrier's own shadow covers it
    // Once the carrier casts no shadow itself, nothing covers the model any more and its own
    // shadow comes back.
    carrier->SetDynamicFlags(dynamicflags::NoShadowCaster, 0);
    EXPECT_TRUE(queued());
    model->Detach();

    // A local object, so the model has to be detached from it before the test ends.
    kit::RecordingGeom plainCarrier;  // not a model: its children keep their shadows
    ASSERT_TRUE(plainCarrier.AttachGeom(model.get(), 0));
    EXPECT_TRUE(queued());
    model->Detach();

    // With no parent there is nothing to cast, and the shadow is not queued.
    shadow.Detach();
    EXPECT_FALSE(queued());
}

// ---- Light pass ----

TEST_F(Effects, TheLightWalksItsCubeWithItsMaterialsAndACopiedCameraWithoutFog) {
    light.SetTransform(TransformIdentity());
    light.UpdateTransform();
    // The light reaches 2 from the origin. This sphere spans y = 1 to 2 and is met by the cube;
    // the next one spans 2.5 to 3.5 and is missed.
    ArgsGeom& inside = Place(V(0, 1.5f, 0));
    ArgsGeom& outside = Place(V(0, 3.0f, 0));
    camera.flags |= eCamera::kFlagFog;
    light.lodScale = 0.75f;
    Draw(light);
    EXPECT_TRUE(outside.submits.empty());
    ASSERT_EQ(inside.submits.size(), 1u);
    const Submitted& s = inside.submits[0];
    // Three pass bits together: 0x80, 0x10 and 0x01.
    EXPECT_EQ(s.queueMask, 0x91);
    EXPECT_EQ(s.overrideCount, 2);
    EXPECT_EQ(s.overrides, LiveMaterials());
    EXPECT_EQ(s.argument, 0.75f);  // the item's value: its level of detail
    // The pass works on a copy of the camera and clears fog there, so the caller's camera must
    // still have its fog flag afterwards.
    EXPECT_NE(s.camera, &camera);
    EXPECT_EQ(s.cameraFlags & eCamera::kFlagFog, 0u);
    EXPECT_NE(camera.flags & eCamera::kFlagFog, 0u);
    float n, fa, l, r, t, b;
    s.frustum.GetOrthographic(n, fa, l, r, t, b);
    // The box is centred on the light, which is why its near distance is negative: -2 to 2 on
    // every axis.
    EXPECT_EQ(std::vector<float>({n, fa, l, r, t, b}), std::vector<float>({-2, 2, -2, 2, 2, -2}));
}

TEST_F(Effects, ALightWithoutLiveMaterialsOrWithoutReachDrawsNothing) {
    ArgsGeom& g = Place(V(0, 5, 0));
    // Draw requires the item to be queued, so a false result means that the pass started and then
    // walked nothing.
    auto walked = [&] {
        g.submits.clear();
        Draw(light);
        return !g.submits.empty();
    };
    EXPECT_TRUE(walked());
    // Entry 1 was stale from the start, so no live handle is left although the count is still 3.
    // Clearing the array next covers the empty list.
    lightTemplate.materials[0] = lightTemplate.materials[2] = cObjectHandle{0x7777};
    EXPECT_FALSE(walked());
    lightTemplate.materials.Clear();
    EXPECT_FALSE(walked());
    ASSERT_TRUE(lightTemplate.materials.Resize(1));
    lightTemplate.materials[0] = f->materials[2]->GetHandle();
    EXPECT_TRUE(walked());
    // Taken after the successful walks. The same lines at the end show that a light without reach
    // sets no shader constants either.
    const std::vector<std::string> before = f->device->recording->Lines("SetVertexShaderConstantF");
    // The reach is scale times radius, so these give 0, a negative value, NaN and infinity; only a
    // finite, positive reach may draw.
    for (float s : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        SCOPED_TRACE(s);
        light.scale = s;
        EXPECT_FALSE(walked());
    }
    light.scale = 1.0f;
    // Both radii are cleared because the instance took its own copy when it was initialised.
    lightTemplate.radius = light.radius = 0.0f;
    EXPECT_FALSE(walked());
    EXPECT_EQ(f->device->recording->Lines("SetVertexShaderConstantF"), before);
}

TEST_F(Effects, TheShaderPathPutsTheViewSpacePositionAndReachInC13) {
    camera.SetViewTransform(At(0, -10, 0), true);
    light.SetTransform(At(1, 2, 3));
    // The reach becomes 1.5 * 2 = 3, the fourth value of the register.
    light.scale = 1.5f;
    Draw(light);
    float c13[4] = {};
    ASSERT_EQ(GetVideoDeviceState().device->GetVertexShaderConstantF(13, c13, 1), platform::VideoResult::Ok);
    // Camera space (1, 12, 3); device view space is (x, z, -y).
    EXPECT_EQ(std::vector<float>(c13, c13 + 4), std::vector<float>({1.0f, 3.0f, -12.0f, 3.0f}));
}

// ---- Projector and shadow passes ----

TEST_F(Effects, ProjectorAndShadowFrustumsFollowTheirTemplatesAndParent) {
    projector.SetTransform(TransformIdentity());
    projector.UpdateTransform();
    ArgsGeom& ahead = Place(V(0, 2, 0));
    projectorTemplate.orthographic = true;
    projectorTemplate.width = 2.0f;
    projectorTemplate.height = 1.0f;
    Draw(projector);
    ASSERT_EQ(ahead.submits.size(), 1u);
    // Near and far come straight from the template, while width and height are full sizes: 2 by 1
    // gives -1 to 1 across and 0.5 to -0.5 down.
    EXPECT_EQ(Orthographic(ahead.submits[0].frustum), (std::vector<float>{0.1f, 4.0f, -1.0f, 1.0f, 0.5f, -0.5f}));
    projectorTemplate.orthographic = false;
    Draw(projector);
    ASSERT_EQ(ahead.submits.size(), 2u);
    float horizontal = 0.0f, vertical = 0.0f;
    ahead.submits[1].frustum.GetFieldOfView(horizontal, vertical);
    // The template's width and height are still 2 and 1 here, yet both angles are 45: a
    // perspective projector does not use them.
    EXPECT_NEAR(horizontal, 45.0f, 1e-3f);
    EXPECT_NEAR(vertical, 45.0f, 1e-3f);

    // The shadow's box: S = parent scale x parent radius x (size, or 1 rendering to texture), around (0, 5, 0).
    CasterParent();
    // The shadow looks along +y from y = 5, so the receiver has to lie beyond that; the geometry
    // at y = 2 is behind it.
    ArgsGeom& below = Place(V(0, 10, 0));
    shadowTemplate.size = 2.0f;
    Draw(shadow);
    ASSERT_EQ(below.submits.size(), 1u);
    // S = 1 * 1.5 * 2 = 3. The distances are measured from the world origin, so the template's 0.1
    // and 100 appear as 5.1 and 105.
    EXPECT_EQ(Orthographic(below.submits[0].frustum), (std::vector<float>{5.1f, 105.0f, -3.0f, 3.0f, 3.0f, -3.0f}));
    RenderInto(16, 16);
    Draw(shadow);
    ASSERT_EQ(below.submits.size(), 2u);
    // The template's size is still 2 but no longer counts when rendering to texture: S = 1 * 1.5 *
    // 1.
    EXPECT_EQ(Orthographic(below.submits[1].frustum), (std::vector<float>{5.1f, 105.0f, -1.5f, 1.5f, 1.5f, -1.5f}));
}

TEST_F(Effects, ProjectorAndShadowWalkWithTheirMasksMaterialsAndFactors) {
    projector.SetTransform(TransformIdentity());
    projector.UpdateTransform();
    ArgsGeom& g = Place(V(0, 2, 0));
    projector.lodScale = 0.25f;
    Draw(projector);
    CasterParent();
    // At y = 10 this lies past the projector's far distance of 4, and the other geometry at y = 2
    // lies behind the shadow, so each records one pass only.
    ArgsGeom& below = Place(V(0, 10, 0));
    Draw(shadow);
    ASSERT_EQ(g.submits.size(), 1u);
    ASSERT_EQ(below.submits.size(), 1u);
    const Submitted& p = g.submits[0];
    EXPECT_EQ(p.queueMask, 0x84);
    EXPECT_EQ(p.overrides, LiveMaterials());
    EXPECT_EQ(p.argument, 0.25f);  // the projector's own LOD scale
    const Submitted& s = below.submits[0];
    EXPECT_EQ(s.queueMask, 0x82);
    EXPECT_EQ(s.overrides, LiveMaterials());
    EXPECT_EQ(s.argument, shadow.ComputeLod(&camera, 1.0f));  // the item's value
    EXPECT_EQ(s.camera->view.translation.x, camera.view.translation.x);
}

TEST_F(Effects, TheShaderPathGivesC14ToC17AndTheProjectionInputs) {
    // Off the origin on all three axes, so a pass that ignored the camera's view would give
    // another matrix.
    camera.SetViewTransform(At(1, -10, 2), true);
    projector.SetTransform(TransformIdentity());
    projector.UpdateTransform();
    Place(V(0, 2, 0));
    Draw(projector);
    platform::VideoDevice* device = GetVideoDeviceState().device;
    cFrustum local;
    projectorTemplate.GetLocalFrustum(local);
    const cMatrix4 expected = ExpectedTextureMatrix(camera, projector, local, 4.0f, false);
    float c[16] = {};
    ASSERT_EQ(device->GetVertexShaderConstantF(14, c, 4), platform::VideoResult::Ok);
    // Each register holds one column of the engine's matrix, so the constants are its transpose.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) EXPECT_EQ(c[row * 4 + column], expected.m[column][row]) << row << column;
    }
    const ProjectionShaderInputs& inputs = GetProjectionShaderInputs();
    // The world frustum's first plane: the near plane 0.1 along +y.
    EXPECT_EQ(std::vector<float>({inputs.plane.x, inputs.plane.y, inputs.plane.z, inputs.plane.d}),
              std::vector<float>({0, 1, 0, 0.1f}));
    // For the projector the first distance sits 0.01 before the far distance of 4; for the shadow
    // below, the pair is simply the template's near and far distances.
    EXPECT_EQ(inputs.firstDistance, 4.0f - 0.01f);
    EXPECT_EQ(inputs.secondDistance, 4.0f);

    CasterParent();
    Place(V(0, 10, 0));
    shadowTemplate.nearDistance = 0.5f;
    shadowTemplate.farDistance = 20.0f;
    Draw(shadow);
    // The near plane lies 0.5 ahead of the parent at y = 5, hence 5.5. The inputs are held by
    // reference, so they already show the shadow's values.
    EXPECT_EQ(std::vector<float>({inputs.plane.x, inputs.plane.y, inputs.plane.z, inputs.plane.d}),
              std::vector<float>({0, 1, 0, 5.5f}));
    EXPECT_EQ(inputs.firstDistance, 0.5f);
    EXPECT_EQ(inputs.secondDistance, 20.0f);
    cFrustum box;
    // Local to the shadow, so the distances are 0.5 and 20 without the 5 of the parent's position,
    // which comes in through the world matrix.
    box.SetOrthographic(0.5f, 20.0f, -1.5f, 1.5f, 1.5f, -1.5f);  // size 1, not rendering to texture
    const cMatrix4 shadowMatrix = ExpectedTextureMatrix(camera, shadow, box, 20.0f, true);
    ASSERT_EQ(device->GetVertexShaderConstantF(14, c, 4), platform::VideoResult::Ok);
    // Two samples of the transposed layout: c[1] is row 0, column 1 and c[14] is row 3, column 2.
    EXPECT_EQ(c[1], shadowMatrix.m[1][0]);
    EXPECT_EQ(c[14], shadowMatrix.m[2][3]);
}

TEST_F(Effects, ARenderToTextureShadowDrawsItsParentIntoTheTargetFirst) {
    ArgsGeom& parent = CasterParent();
    ArgsGeom& below = Place(V(0, 10, 0));
    eRenderTarget& into = RenderInto(16, 12);
    platform::VideoViewport during{};
    size_t linesAtCaster = 0;
    uint32_t stampAtCaster = 0;
    // Runs inside the caster's submit, the only moment when the target's viewport is in force. The
    // number of log lines marks where the caster pass stands among the device calls.
    parent.onSubmit = [&] {
        stampAtCaster = SceneVisitStamp;
        (void)GetVideoDeviceState().device->GetViewport(&during);
        linesAtCaster = f->device->recording->Lines().size();
    };
    // A live owner is set on purpose, so that finding the handle empty afterwards proves that the
    // pass cleared it.
    into.ownerHandle = f->materials[0]->GetHandle();
    const uint32_t stampBefore = SceneVisitStamp;
    Draw(shadow);
    ASSERT_EQ(parent.submits.size(), 1u);
    EXPECT_EQ(stampAtCaster, stampBefore + 1);  // the caster pass took a fresh stamp
    const Submitted& c = parent.submits[0];
    // The caster pass hands out the current stamp and moves the global one on, so the parent sees
    // the old value while the counter already reads one more.
    EXPECT_EQ(parent.stamps[0], stampBefore);
    EXPECT_EQ(parent.planeMasks[0], uint32_t(kFrustumRootMask));
    EXPECT_EQ(c.queueMask, 0x01);
    EXPECT_EQ(c.overrides, std::vector<void*>{f->materials[1].get()});
    EXPECT_EQ(c.argument, 1.0f);
    EXPECT_NE(c.camera, &camera);
    // The render camera's cube (-S, S, -S, S, S, -S) around the shadow, S = 1.5.
    EXPECT_EQ(Orthographic(c.frustum), (std::vector<float>{3.5f, 6.5f, -1.5f, 1.5f, 1.5f, -1.5f}));
    // One pixel stays free on each side of the 16 x 12 target: it starts at (1, 1) and leaves 14 x
    // 10.
    EXPECT_EQ(std::vector<uint32_t>({during.x, during.y, during.width, during.height}),
              std::vector<uint32_t>({1, 1, 14, 10}));
    EXPECT_EQ(into.ownerHandle, cObjectHandle{});  // rendered with no owner
    EXPECT_FALSE(into.rendering);
    const std::vector<std::string> lines = f->device->recording->Lines();
    int clears = 0;
    // Only the calls made before the caster are searched, so the single clear found is the one
    // that prepares the target.
    for (size_t i = 0; i < linesAtCaster; ++i) {
        if (lines[i].rfind("Clear", 0) == 0) {
            ++clears;
            EXPECT_NE(lines[i].find("TARGET, 0x00000000"), std::string::npos) << lines[i];  // colour 0, depth kept
        }
    }
    EXPECT_EQ(clears, 1);
    // The target's drawing ended before the receivers' walk.
    EXPECT_GT(videokit::FindLine(lines, "SetRenderTarget", linesAtCaster), 0);
    EXPECT_EQ(below.submits.size(), 1u);
}

TEST_F(Effects, ABrokenShadowDrawsNeitherPass) {
    ArgsGeom& parent = CasterParent();
    ArgsGeom& below = Place(V(0, 10, 0));
    // Counts both passes together: 2 when caster and receivers are drawn, 0 when the shadow gives
    // up before either.
    auto passes = [&] {
        parent.submits.clear();
        below.submits.clear();
        Draw(shadow);
        return parent.submits.size() + below.submits.size();
    };
    RenderInto(16, 16);
    EXPECT_EQ(passes(), 2u);
    // Each entry spoils one input that the shadow needs. The item is still queued every time, as
    // Draw requires it, so the refusal has to come from the pass, before the caster is drawn.
    const std::vector<std::pair<const char*, std::function<void()>>> breaks = {
        {"stale target", [&] { shadowTemplate.renderTarget = cObjectHandle{0x7777}; }},
        {"target without texture", [&] { RenderInto(0, 0); }},
        {"stale caster", [&] { shadowTemplate.casterMaterial = cObjectHandle{0x7777}; }},
        {"parent without bounds", [&] { parent.radius = -1.0f; }},
        {"parent of scale 0", [&] { parent.scale = 0.0f; }},
        {"infinite parent scale", [&] { parent.scale = INFINITY; }},
        {"no live receiver", [&] { shadowTemplate.receiverMaterials.Clear(); }},
    };
    for (const auto& [name, change] : breaks) {
        SCOPED_TRACE(name);
        // Saved before the change and put back after it, like the parent's bounds. The target
        // needs no repair, since RenderInto makes a new one for each round.
        const cObjectHandle caster = shadowTemplate.casterMaterial;
        RenderInto(16, 16);
        change();
        EXPECT_EQ(passes(), 0u);
        parent.radius = 1.5f;
        parent.scale = 1.0f;
        shadowTemplate.casterMaterial = caster;
        // Only the last entry empties the receivers; one live material is enough to make the pass
        // run again.
        if (shadowTemplate.receiverMaterials.GetCount() == 0) {
            ASSERT_TRUE(shadowTemplate.receiverMaterials.Resize(1));
            shadowTemplate.receiverMaterials[0] = f->materials[2]->GetHandle();
        }
    }
    // Without rendering to texture only the receivers' pass runs, and the half edge rule still holds.
    shadowTemplate.renderToTexture = false;
    EXPECT_EQ(passes(), 1u);
    // A radius of -1 makes the half edge negative, which stops the shadow even though no target is
    // involved.
    parent.radius = -1.0f;
    EXPECT_EQ(passes(), 0u);
}

// The same fixture built without shader flags. The passes then hand their values to light 0 or to
// texture stage 1 and write no vertex shader constants.
class FixedFunctionEffects : public Effects {
protected:
    void SetUp() override { Build(0); }
};

TEST_F(FixedFunctionEffects, TheFixedFunctionPathMakesLightZeroAWhitePointLight) {
    light.SetTransform(At(1, 2, 3));
    light.scale = 2.0f;  // range 4
    Draw(light);
    platform::VideoDevice* device = GetVideoDeviceState().device;
    VideoLight l;
    ASSERT_EQ(device->GetLight(0, &l), platform::VideoResult::Ok);
    EXPECT_EQ(l.kind, platform::LightKind::Point);
    EXPECT_EQ(std::vector<float>({l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a}), std::vector<float>({1, 1, 1, 1}));
    EXPECT_EQ(std::vector<float>({l.specular.r, l.ambient.r, l.ambient.a}), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>({l.position.x, l.position.y, l.position.z}), std::vector<float>({1, 2, 3}));
    // Scale 2 times the template's radius of 2.
    EXPECT_EQ(l.range, 4.0f);
    EXPECT_EQ(std::vector<float>({l.attenuation0, l.attenuation1, l.attenuation2}), std::vector<float>({0, 1, 0}));
    bool enabled = false;
    ASSERT_EQ(device->GetLightEnable(0, &enabled), platform::VideoResult::Ok);
    EXPECT_TRUE(enabled);
    VideoMaterial m;
    ASSERT_EQ(device->GetMaterial(&m), platform::VideoResult::Ok);
    EXPECT_EQ(std::vector<float>({m.diffuse.r, m.diffuse.a, m.ambient.r, m.emissive.g, m.specular.b}),
              std::vector<float>({1, 1, 0, 0, 0}));
    for (platform::RenderState state :
         {platform::RenderState::AmbientMaterialSource, platform::RenderState::DiffuseMaterialSource,
          platform::RenderState::EmissiveMaterialSource, platform::RenderState::Ambient}) {
        // Starts at a value other than the expected 0, so a query that wrote nothing could not
        // pass.
        uint32_t value = 99;
        ASSERT_EQ(device->GetRenderState(state, &value), platform::VideoResult::Ok);
        EXPECT_EQ(value, 0u) << uint32_t(state);
    }
    EXPECT_TRUE(f->device->recording->Lines("SetVertexShaderConstantF").empty());
}

TEST_F(FixedFunctionEffects, TextureStageOneTakesTheProjection) {
    camera.SetViewTransform(At(1, -10, 2), true);
    projector.SetTransform(TransformIdentity());
    projector.UpdateTransform();
    Place(V(0, 2, 0));
    Draw(projector);
    platform::VideoDevice* device = GetVideoDeviceState().device;
    cFrustum local;
    projectorTemplate.GetLocalFrustum(local);
    const cMatrix4 expected = ExpectedTextureMatrix(camera, projector, local, 4.0f, false);
    platform::VideoMatrix m;
    ASSERT_EQ(device->GetTransform(platform::TransformKind::Texture1, &m), platform::VideoResult::Ok);
    // Compared in the engine's own layout, without the transposition that the shader registers
    // need.
    EXPECT_EQ(std::memcmp(m.m, expected.m, sizeof m.m), 0);
    uint32_t flags = 0, coordinates = 0;
    ASSERT_EQ(device->GetTextureStageState(1, platform::StageState::TextureTransformFlags, &flags),
              platform::VideoResult::Ok);
    ASSERT_EQ(device->GetTextureStageState(1, platform::StageState::TexCoordIndex, &coordinates),
              platform::VideoResult::Ok);
    EXPECT_EQ(flags, 0x103u);
    EXPECT_EQ(coordinates, 0x20000u);
    EXPECT_TRUE(f->device->recording->Lines("SetVertexShaderConstantF").empty());
}

TEST_F(FixedFunctionEffects, TheShadowEndsItsTargetBeforeTheItemCameraReturns) {
    ArgsGeom& parent = CasterParent();
    Place(V(0, 10, 0));
    RenderInto(16, 16);
    size_t linesAtCaster = 0;
    // Marks the caster's place in the log. Both searches below start there, so calls made while
    // the target was being set up cannot be mistaken for the ones that end it.
    parent.onSubmit = [&] { linesAtCaster = f->device->recording->Lines().size(); };
    Draw(shadow);
    ASSERT_GT(linesAtCaster, 0u);
    const std::vector<std::string> lines = f->device->recording->Lines();
    const int ended = videokit::FindLine(lines, "SetRenderTarget", linesAtCaster);
    const int projection = videokit::FindLine(lines, "SetTransform(3", linesAtCaster);
    ASSERT_GT(ended, 0);
    ASSERT_GT(projection, 0);
    // The render target has to be switched back first and the projection set after it.
    EXPECT_LT(ended, projection);
}

}  // namespace
