/*
 * Drives the render queue through Init, Add, Sort, Flush and camera lookup. Fake geometries and
 * materials append to the shared events vector when the flush calls them, so a test reads draw
 * order and pass boundaries as a list of strings. Device calls are read from the recording, and
 * end states from the device and flush state getters. The fixtures register classes first, then
 * start the device, then empty events. A second fixture runs with /ffp and watches which vertex
 * layouts are bound between draws.
 */
#include "engine/video/eRenderQueue.h"

#include "engine/video/eRenderTarget.h"
#include "engine/video/eVirtualTexture.h"
#include "cCore/cCoreStartUp.h"
#include "engine/geometry/eGeom.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/engine/video/VideoTestKit.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;

namespace {

// Shared by the fakes because the queue calls them through base pointers and hands nothing back.
// The fixtures empty it in SetUp, so entries of an earlier test cannot leak into a comparison.
std::vector<std::string> events;

// A geometry whose drawing logs its label; made in label order, so its
// creation serial (the sort number) follows the label.
struct FakeGeom final : eGeom {
    int label;
    explicit FakeGeom(int value) : label(value) {}
    void Draw(const void*) override { events.push_back("draw " + std::to_string(label)); }
};
eGeom* Geom(FakeGeom& g) {
    return &g;
}

// Logs the start and end of its pass under its label. It reports the base material type, so no
// class of its own has to be registered. The kind defaults to 2, which is also what an item
// without material counts as in the flush test.
class LogMaterial final : public eGeomMtl {
public:
    std::string label;
    explicit LogMaterial(const char* text, uint8_t kind = 2) : label(text) { passKind = int8_t(kind); }
    cType* GetType() const override { return eGeomMtl::GetStaticType(); }
    void BeginPass(eCamera*, eScene*) override { events.push_back("begin " + label); }
    void EndPass() override { events.push_back("end " + label); }
};

// The mask is tested against the pass bit given to Add: with 0x01, pass 1 is accepted and pass 2
// refused. The default 0xFF lets passes 1 and 2 through and also sets bit 7, which restricts alpha
// writes to items that ask for them.
std::unique_ptr<eRenderQueue> NewQueue(uint16_t mask = 0xFF) {
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(mask, nullptr);
    return queue;
}

class Queue : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterMaterialClasses();
        StartWindowed();
        events.clear();
        // Cleared last, so the calls made while the device started are not in the recording.
        Recording()->ClearLines();
    }
    // Members are constructed in declaration order, which gives g1, g2 and g3 rising serials.
    // SortOrder relies on this.
    FakeGeom g1{1}, g2{2}, g3{3};
};

}  // namespace

// The depth key is the depth times 5, cut towards zero: 2.0 gives 10 and -1.5 gives -7.5, hence
// -7. Out of range values stop at the int16 limits instead of wrapping, which would move a far
// item to the front. Alpha is scaled by 255 and cut, so 0.5 gives 127.5 and then 127. NaN becomes
// 0 in both, since converting it to an integer is undefined in C++.
TEST(eRenderQueue, KeysSaturate) {
    EXPECT_EQ(RenderDepthKey(2.0f), 10);
    EXPECT_EQ(RenderDepthKey(-1.5f), -7);
    EXPECT_EQ(RenderDepthKey(1e6f), INT16_MAX);
    EXPECT_EQ(RenderDepthKey(-1e6f), INT16_MIN);
    EXPECT_EQ(RenderDepthKey(NAN), 0);
    EXPECT_EQ(RenderAlphaByte(1.5f), 255);
    EXPECT_EQ(RenderAlphaByte(-0.2f), 0);
    EXPECT_EQ(RenderAlphaByte(NAN), 0);
    EXPECT_EQ(RenderAlphaByte(0.5f), 127);
}

TEST_F(Queue, AddRefusesAndFills) {
    auto queue = NewQueue(0x01);
    LogMaterial hidden("hidden");
    hidden.materialFlags = eGeomMtl::kHidden;
    // Add reports a refusal by returning null. The three calls differ in their cause: a hidden
    // material, a pass outside the mask 0x01, and a missing geometry.
    EXPECT_EQ(queue->Add(&hidden, nullptr, 1, 0, nullptr, Geom(g1), 0, 0, 1, 1), nullptr);
    EXPECT_EQ(queue->Add(nullptr, nullptr, 2, 0, nullptr, Geom(g1), 0, 0, 1, 1), nullptr) << "masked pass";
    EXPECT_EQ(queue->Add(nullptr, nullptr, 1, 0, nullptr, nullptr, 0, 0, 1, 1), nullptr) << "no geometry";
    LogMaterial m("m", 3);
    m.materialFlags = eGeomMtl::kWritesAlpha;
    m.blendMode = 1;
    eRenderQueueItem* item = queue->Add(&m, nullptr, 1, itemflag::ByDepth, nullptr, Geom(g1), 7, 3.0f, 0.5f, 1.5f);
    ASSERT_NE(item, nullptr);
    // The caller passes ByDepth alone; Add works out the rest of the key. Kind 3 sits above the
    // flags as 3 << 9 = 1536.
    EXPECT_EQ(item->key, uint16_t(3 << 9 | itemflag::ByDepth | itemflag::NoAlphaTest | itemflag::WriteAlpha |
                                  itemflag::Translucent | itemflag::Blended));
    // Depth 3.0 times 5 gives 15, and the alpha of 1.5 is held at 255.
    EXPECT_EQ(item->depthKey, 15);
    EXPECT_EQ(item->alpha, 255);
    EXPECT_EQ(item->order, 1);
    EXPECT_EQ(queue->counters[15], 1u);
    // Starts at 1 because one item is already queued. The loop fills the queue exactly, and the
    // next Add must return null rather than write past the array.
    for (int i = 1; i < kRenderQueueItems; ++i) ASSERT_NE(queue->Add(nullptr, nullptr, 1, 0, nullptr, Geom(g1), 0, 0, 1, 1), nullptr);
    EXPECT_EQ(queue->Add(nullptr, nullptr, 1, 0, nullptr, Geom(g1), 0, 0, 1, 1), nullptr) << "the 3001st";

    // Kind 7 and layers from data have no counter entry.
    auto other = NewQueue();
    other->kindOverride = true;
    other->overridePassKind = 7;
    other->layer = 4;
    // AddItem takes kind and layer from the queue's own fields here, as no material is given. The
    // items must still be queued; what is left out is the counting, because an index built from
    // such a kind or layer would fall outside the counters.
    ASSERT_NE(other->AddItem(nullptr, nullptr, 0, 0, nullptr, Geom(g1), 0, 0, 1, 1), nullptr);
    other->overridePassKind = 6;
    other->layer = 200;
    ASSERT_NE(other->AddItem(nullptr, nullptr, 0, 0, nullptr, Geom(g1), 0, 0, 1, 1), nullptr);
    // Summing the whole array also catches an increment that landed on a wrong entry.
    uint32_t total = 0;
    for (uint32_t c : other->counters) total += c;
    EXPECT_EQ(total, 0u);
}

TEST_F(Queue, SortOrder) {
    // a and b have kind 0 and no handle, c and d have kind 2 and get one. Kind 0 therefore sorts
    // first. a and b tie on everything else, so they keep the order in which they were added: b,
    // then a.
    LogMaterial a("a", 0), b("b", 0), c("c"), d("d");
    // d is registered before c, so handle order need not match the order of declaration.
    ASSERT_TRUE(d.RegisterHandle());
    ASSERT_TRUE(c.RegisterHandle());
    auto queue = NewQueue();
    queue->Add(nullptr, nullptr, 1, itemflag::ByDepth, nullptr, Geom(g3), 0, 1e6f, 1, 1);  // saturates, sorts last
    queue->Add(&b, nullptr, 1, 0, nullptr, Geom(g1), 0, 0, 1, 1);
    queue->Add(&c, nullptr, 1, 0, nullptr, Geom(g2), 1, 0, 1, 1);
    queue->Add(&d, nullptr, 1, 0, nullptr, Geom(g3), 0, 0, 1, 1);
    queue->Add(&c, nullptr, 1, 0, nullptr, Geom(g1), 1, 0, 1, 1);
    queue->Add(&a, nullptr, 1, 0, nullptr, Geom(g1), 0, 0, 1, 1);
    queue->Add(nullptr, nullptr, 1, itemflag::ByDepth, nullptr, Geom(g1), 0, 3.0f, 1, 1);
    queue->Add(nullptr, nullptr, 1, itemflag::ByDepth, nullptr, Geom(g2), 0, 2.0f, 1, 1);
    // Items without ByDepth come first here, then the ByDepth ones by rising depth key: 10, 15,
    // 32767. The two items of c were added as g2, g1 and must come out as g1, g2.
    eRenderQueue::Sort(queue->items, queue->count);
    std::vector<std::string> order;
    for (int i = 0; i < queue->count; ++i) {
        const eRenderQueueItem& it = queue->items[i];
        // The casts hold because this test queues nothing but LogMaterial and FakeGeom. An entry
        // reads label, geometry number, colon, depth key, with "-" for no material, as in "-2:10".
        std::string label = it.material ? static_cast<LogMaterial*>(it.material)->label : std::string("-");
        order.push_back(label + std::to_string(static_cast<FakeGeom*>(it.geometry)->label) + ":" +
                        std::to_string(it.depthKey));
    }
    // Materials by handle, never by address; then geometry by its number.
    std::vector<std::string> middle = d.GetHandle().value < c.GetHandle().value
                                          ? std::vector<std::string>{"d3:0", "c1:0", "c2:0"}
                                          : std::vector<std::string>{"c1:0", "c2:0", "d3:0"};
    EXPECT_EQ(order, (std::vector<std::string>{"b1:0", "a1:0", middle[0], middle[1], middle[2], "-2:10", "-1:15", "-3:32767"}));
    c.UnregisterHandle();
    d.UnregisterHandle();
}

// Flush(false) draws in the order of adding: m4 of kind 1 comes last, though sorting would move it
// ahead of kind 2. A pass stays open while the material is unchanged, so m1 begins once for two
// draws, and its end is logged before the next begin.
TEST_F(Queue, FlushChangesStateOnTransitions) {
    LogMaterial m1("m1", 2), m2("m2", 4), m3("m3", 5), m4("m4", 1);
    m1.materialFlags = eGeomMtl::kAlphaTest;
    ASSERT_TRUE(m1.RegisterHandle());
    eCamera camera, other;
    camera.flags |= eCamera::kFlagFog;
    auto queue = NewQueue(0x01);  // bit 7 clear: alpha writes on
    queue->Add(&m1, nullptr, 1, 0, &camera, Geom(g1), 0, 0, 1, 1);
    queue->Add(&m1, nullptr, 1, 0, &camera, Geom(g2), 0, 0, 1, 1);
    queue->Add(&m2, nullptr, 1, 0, &camera, Geom(g3), 0, 0, 1, 1);
    queue->Add(&m3, nullptr, 1, 0, &other, Geom(g1), 0, 0, 1, 1);
    queue->Add(nullptr, nullptr, 1, 0, nullptr, Geom(g2), 0, 0, 1, 1);  // kind 2, no material: pass stays open
    queue->Add(&m4, nullptr, 1, 0, &other, Geom(g3), 0, 0, 1, 1);
    queue->Flush(false);
    EXPECT_EQ(events, (std::vector<std::string>{"begin m1", "draw 1", "draw 2", "end m1", "begin m2", "draw 3",
                                                "end m2", "begin m3", "draw 1", "draw 2", "end m3", "begin m4",
                                                "draw 3", "end m4"}));
    EXPECT_EQ(GetVideoDeviceState().currentMaterial, nullptr);
    std::vector<std::string> lines = Recording()->Lines();
    int stencilClears = 0;
    for (const std::string& line : lines) {
        // Matches at position 0, so a line that merely mentions a clear further on is not counted.
        if (line.rfind("Clear(", 0) == 0) ++stencilClears;
    }
    EXPECT_EQ(stencilClears, 1) << "one clear for the run of kinds 4 and 5";
    EXPECT_EQ(GetRenderFlushState().camera, &other) << "the item without camera kept the current one";
    EXPECT_EQ(GetVideoDeviceState().alphaBlend, 0) << "kind 1 without translucency or blend mode";
    EXPECT_EQ(GetVideoDeviceState().colorWriteAlpha, 1);
    m1.UnregisterHandle();
}

TEST_F(Queue, CameraTargetIsBegunWithoutClearsAndEndedAfterTheLastItem) {
    RegisterGeneratedTextureClasses();
    eRenderTarget target;
    target.width = 32;
    target.height = 16;
    target.alpha = true;
    ASSERT_TRUE(target.RegisterHandle());
    // Made after size and alpha are set, as the texture takes its size from these fields. The
    // handle is needed because the camera names its target by handle, not by pointer.
    target.CreateDeviceTexture();
    // Draws record the width of the surface they go to.
    struct TargetGeom final : eGeom {
        void Draw(const void*) override {
            platform::VideoSurface* surface = nullptr;
            platform::VideoSurfaceDesc desc;
            if (platform::Succeeded(GetVideoDeviceState().device->GetRenderTarget(0, &surface))) {
                (void)surface->GetDesc(&desc);
                // GetRenderTarget hands out a reference, which the caller has to release.
                surface->Release();
            }
            events.push_back("draw into " + std::to_string(desc.width));
        }
    } geom;
    eCamera camera;
    camera.renderTarget = target.GetHandle();
    auto queue = NewQueue(0x81);  // bit 7 set: alpha writes only where asked
    queue->Add(nullptr, nullptr, 1, 0, &camera, &geom, 0, 0, 1, 1);
    // Alpha writes are switched off first, so the 1 checked below can only come from the flush.
    VideoSetColorWriteAlpha(false);
    Recording()->ClearLines();
    queue->Flush(false);
    EXPECT_EQ(events, (std::vector<std::string>{"draw into 32"}));
    EXPECT_EQ(FindLine(Recording()->Lines(), "Clear("), -1) << "the flush begins the target without clears";
    EXPECT_EQ(GetVideoDeviceState().colorWriteAlpha, 1) << "the target's alpha flag writes alpha";
    EXPECT_FALSE(target.rendering);
    EXPECT_EQ(GetRenderFlushState().renderTarget, nullptr);
    platform::VideoSurface* bound = nullptr;
    platform::VideoSurface* back = nullptr;
    ASSERT_TRUE(platform::Succeeded(GetVideoDeviceState().device->GetRenderTarget(0, &bound)));
    ASSERT_TRUE(platform::Succeeded(GetVideoDeviceState().device->GetBackBuffer(0, 0, &back)));
    // Compares creation numbers, which identify the surface itself. Both getters added a
    // reference, hence the two releases below.
    EXPECT_EQ(bound->GetCreationNumber(), back->GetCreationNumber()) << "the back buffer is bound again";
    bound->Release();
    back->Release();
    target.UnregisterHandle();
}

// The queue stores copies in five slots and finds them by the address of the original camera.
// Widths of 100 to 104 differ per camera, so a slot returned for the wrong one would show. Looking
// cameras up must not select a viewport, so currentViewport stays -1, and Init empties the slots
// again.
TEST_F(Queue, FiveViewportCamerasAndASixthRefused) {
    auto queue = NewQueue();
    eCamera cameras[6];
    for (int i = 0; i < 5; ++i) {
        eScreenRect rect{0, 0, 100 + i, 100};
        cameras[i].SetViewport(&rect, true);
        EXPECT_TRUE(queue->AddCamera(&cameras[i]));
    }
    EXPECT_FALSE(queue->AddCamera(&cameras[5]));
    for (int i = 0; i < 5; ++i) {
        eCamera* copy = queue->FindCamera(&cameras[i]);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsOrthographic());
        EXPECT_EQ(copy->viewport[2], 100 + i);
    }
    EXPECT_EQ(queue->FindCamera(&cameras[5]), nullptr);
    EXPECT_EQ(queue->currentViewport, -1);
    queue->Init(1, nullptr);
    EXPECT_EQ(queue->FindCamera(&cameras[0]), nullptr);
}

namespace {

// A geometry that draws from the dynamic stream, which binds its fixed layout.
struct DynamicStreamGeom final : eGeom {
    void Draw(const void*) override {
        events.push_back("dynamic stream");
        SetDynamicStream(0);
    }
};

// Position takes bytes 0 to 11 and the colour starts at byte 12. The end element closes the list,
// as the array carries no count.
const platform::VideoVertexElement kColourElements[] = {
    {0, 0, platform::DeclType::Float3, platform::DeclMethod::Default, platform::DeclUsage::Position, 0},
    {0, 12, platform::DeclType::Color, platform::DeclMethod::Default, platform::DeclUsage::Color, 0},
    platform::kVertexElementEnd,
};

class QueueFixedPath : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterMaterialClasses();
        format.fixedElements = kColourElements;
        RegisterVertexFormat(&format);
        // Set before StartWindowed, so that the device already starts on the fixed-function path.
        SetOptions("/ffp");
        StartWindowed();
        events.clear();
    }
    void TearDown() override {
        // The base class goes first, so the format is still registered while the video side shuts
        // down.
        VideoTest::TearDown();
        UnregisterVertexFormat(&format);
    }
    eVertexFormat format;
};

}  // namespace

TEST_F(QueueFixedPath, AFormatIsBoundAgainAfterADrawThatSetAFixedLayout) {
    DynamicStreamGeom dynamic;
    FakeGeom plain{1};
    auto queue = NewQueue();
    // All three items share one format and have no material, so a layout call between them can
    // only come from the queue's layout tracking or the geometry itself.
    queue->Add(nullptr, &format, 1, 0, nullptr, &dynamic, 0, 0, 1, 1);
    queue->Add(nullptr, &format, 1, 0, nullptr, Geom(plain), 0, 0, 1, 1);
    queue->Add(nullptr, &format, 1, 0, nullptr, Geom(plain), 0, 0, 1, 1);
    Recording()->ClearLines();
    queue->Flush(false);
    std::vector<std::string> layouts;
    for (const std::string& line : Recording()->Lines()) {
        // Six characters are enough to tell the two calls apart: "SetVer" and "SetFVF".
        if (line.starts_with("SetVertexDeclaration") || line.starts_with("SetFVF")) layouts.push_back(line.substr(0, 6));
    }
    // Bound for the first item, replaced by the stream's fixed layout, bound again
    // for the second item and kept for the third.
    EXPECT_EQ(layouts, (std::vector<std::string>{"SetVer", "SetFVF", "SetVer"}));
    EXPECT_EQ(events, (std::vector<std::string>{"dynamic stream", "draw 1", "draw 1"}));
}
