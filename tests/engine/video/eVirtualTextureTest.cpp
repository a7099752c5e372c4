/*
 * Checks the generated textures from stored form to pixels. Chunks are written and read back with
 * a marker behind them, to show that a reader stops exactly at the end of its chunk. The binding
 * tests link a texture to a render target by handle, bind it directly or through a render queue
 * between VideoBeginScene and VideoEndScene, and then judge the recorded device calls or the
 * target's pixels. The device, its recording and the render flush state are shared, so a test that
 * looks at calls clears the recording just before the step it judges.
 */
#include "engine/video/eVirtualTexture.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMatrix3.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eScene.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitVideo.h"

#include <cstdlib>
#include <memory>

using namespace videokit;
using namespace platform;

namespace {

class Generated : public GeneratedTest {
protected:
    void SetUp() override {
        GeneratedTest::SetUp();
        StartWindowed(64, 48);
        // Starting the device records calls of its own. Without this, a test that expects an exact
        // list of lines, such as the shadow volume one, would count them too.
        Recording()->ClearLines();
    }
};

// A geometry that queues nothing and draws nothing.
struct IdleGeom final : eGeom {
    void Draw(const void*) override {}
};

}  // namespace

TEST_F(Generated, ChunksRoundTripAndTakeTheTargetSize) {
    auto target = MakeTarget(32, 16);
    eFilteredTexture filtered;
    filtered.target = target->GetHandle();
    filtered.filters.Resize(2);
    auto* blur = new eBlurFilter;
    blur->radius = 2.0f;
    filtered.filters.SetElement(0, blur);
    filtered.filters.SetElement(1, new eSpriteFilter);
    eFrameBufferTexture frame;
    frame.target = target->GetHandle();
    frame.opaque = false;
    eReflectionTexture reflection;
    reflection.planeNormal[0] = 1.0f;
    reflection.planeNormal[2] = 0.0f;
    reflection.planeDistance = 2.5f;
    reflection.clearColor = 0x12345678;
    eShadowVolumeTexture shadow;
    shadow.addressMode = 2;

    // References are looked up in the factory of the reading pool, which tests
    // have not: the targets stay as set, and reading takes their size.
    bool atMarker = false;
    eFilteredTexture filteredRead;
    filteredRead.target = target->GetHandle();
    ASSERT_TRUE(ReadWithMarker(filteredRead, WrittenWithMarker(filtered), &atMarker));
    // The marker written behind the chunk is the next thing in the stream, so the reader took its
    // whole chunk and nothing beyond it.
    EXPECT_TRUE(atMarker);
    EXPECT_EQ(filteredRead.width, 32);
    EXPECT_EQ(filteredRead.height, 16);
    EXPECT_EQ(filteredRead.textureFlags, eTexture::kGenerated);
    // An assertion that stops the test, because the lines below index elements 0 and 1.
    ASSERT_EQ(filteredRead.filters.GetCount(), 2u);
    ASSERT_NE(eBlurFilter::Cast(filteredRead.filters.GetElement(0)), nullptr);
    EXPECT_EQ(eBlurFilter::Cast(filteredRead.filters.GetElement(0))->radius, 2.0f);
    EXPECT_NE(eSpriteFilter::Cast(filteredRead.filters.GetElement(1)), nullptr);

    eFrameBufferTexture frameRead;
    frameRead.target = target->GetHandle();
    ASSERT_TRUE(ReadWithMarker(frameRead, WrittenWithMarker(frame), &atMarker));
    EXPECT_TRUE(atMarker);
    EXPECT_FALSE(frameRead.opaque);
    EXPECT_EQ(frameRead.width, 32);

    eReflectionTexture reflectionRead;
    // Neither this texture nor the shadow one below is given a target, so reading has to succeed
    // with nothing to take a size from.
    ASSERT_TRUE(ReadWithMarker(reflectionRead, WrittenWithMarker(reflection), &atMarker));
    EXPECT_TRUE(atMarker);
    EXPECT_EQ(reflectionRead.planeNormal[0], 1.0f);
    EXPECT_EQ(reflectionRead.planeNormal[2], 0.0f);
    EXPECT_EQ(reflectionRead.planeDistance, 2.5f);
    EXPECT_EQ(reflectionRead.clearColor, 0x12345678u);

    eShadowVolumeTexture shadowRead;
    ASSERT_TRUE(ReadWithMarker(shadowRead, WrittenWithMarker(shadow), &atMarker));
    EXPECT_TRUE(atMarker);
    EXPECT_EQ(shadowRead.addressMode, 2);
}

TEST_F(Generated, ReflectionVersion1KeepsTheDefaultClearColour) {
    eReflectionTexture source;
    source.planeDistance = -1.0f;
    cMemoryStream stream;
    cChunkWriter chunk;
    // The version 1 chunk is put together by hand: the base part, three normal components and the
    // distance, closed before a clear colour is written.
    chunk.Begin(stream, 1);
    // The qualified call writes the base part alone; the class's own Write would put a complete
    // chunk of the current version inside this one.
    source.eVirtualTexture::Write(stream);
    for (int i = 0; i < 3; ++i) chunk.WriteFloat(source.planeNormal[i]);
    chunk.WriteFloat(source.planeDistance);
    chunk.End();
    eReflectionTexture read;
    // Set before the read, so that the last check shows a version 1 chunk leaving the member as it
    // stood.
    read.clearColor = 0xFF000000;
    cMemoryStream in(stream.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.planeDistance, -1.0f);
    EXPECT_EQ(read.clearColor, 0xFF000000u);
}

TEST_F(Generated, UnknownVersionsFailWithTheStreamAfterTheChunk) {
    struct Case {
        const char* name;
        eVirtualTexture* texture;
        uint32_t version;
    };
    eFilteredTexture filtered;
    eFrameBufferTexture frame;
    eReflectionTexture reflection;
    eShadowVolumeTexture shadow;
    // Versions the readers must refuse. The frame buffer texture is tried with 1 and with 3, so an
    // older chunk is turned down as well as a newer one.
    const Case cases[] = {{"filtered 2", &filtered, 2}, {"frame buffer 1", &frame, 1}, {"frame buffer 3", &frame, 3},
                          {"reflection 3", &reflection, 3}, {"shadow 2", &shadow, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, c.version);
        c.texture->eVirtualTexture::Write(stream);
        // Content the reader cannot interpret. It has to be skipped by the chunk's end and not by
        // its fields, or the marker would not come next.
        chunk.WriteUInt32(0);
        chunk.End();
        // This writer opens no chunk, so the marker lands as a bare integer behind the closed one.
        cChunkWriter plain(stream);
        plain.WriteUInt32(kTestMarker);
        bool atMarker = false;
        EXPECT_FALSE(ReadWithMarker(*c.texture, stream.Bytes(), &atMarker));
        EXPECT_TRUE(atMarker);
    }
}

TEST_F(Generated, FilterListElementOfAnotherClassIsDeleted) {
    eFilteredTexture filtered;
    filtered.filters.Resize(3);
    filtered.filters.SetElement(0, new eBlurFilter);
    filtered.filters.SetElement(1, new eTexCoordGen);  // no filter
    filtered.filters.SetElement(2, new eWaterFilter);
    eFilteredTexture read;
    bool atMarker = false;
    const size_t before = LogLines().size();
    EXPECT_TRUE(ReadWithMarker(read, WrittenWithMarker(filtered), &atMarker));
    EXPECT_TRUE(atMarker);
    // One line for the one element of a wrong class; the two real filters are read in silence.
    EXPECT_EQ(LogLines().size(), before + 1);
    // The list keeps its length: the refused element leaves a null in slot 1, and the water filter
    // stays at index 2 instead of moving up.
    ASSERT_EQ(read.filters.GetCount(), 3u);
    EXPECT_NE(eBlurFilter::Cast(read.filters.GetElement(0)), nullptr);
    EXPECT_EQ(read.filters.GetElement(1), nullptr);
    EXPECT_NE(eWaterFilter::Cast(read.filters.GetElement(2)), nullptr);
}

TEST_F(Generated, FilterChainRunsOncePerGenerationWhateverBindsIt) {
    auto target = MakeTarget(16, 16);
    eFilteredTexture filtered;
    // The materials below refer to the texture by handle, so it needs one before they are filled
    // in.
    ASSERT_TRUE(filtered.RegisterHandle());
    filtered.target = target->GetHandle();
    filtered.filters.Resize(2);
    auto* first = new kit::CountingFilter;
    auto* last = new kit::CountingFilter;
    filtered.filters.SetElement(0, first);
    filtered.filters.SetElement(1, last);
    kit::RecordingParticleMtl m1, m2;
    for (kit::RecordingParticleMtl* m : {&m1, &m2}) {
        ASSERT_TRUE(m->RegisterHandle());
        m->textures[0] = filtered.GetHandle();
    }
    // Two cameras: the second binding is a new refresh key, so the texture is bound again.
    eCamera c1, c2;
    IdleGeom geom;
    auto queue = std::make_unique<eRenderQueue>();
    // Queues one entry per camera and flushes both within one scene, so a call binds the texture
    // twice. The frame is not ended here; the test does that itself to tell generations apart.
    auto drawTwice = [&] {
        queue->Init(1, nullptr);
        queue->Add(&m1, nullptr, 1, 0, &c1, &geom, 0, 0, 1, 1);
        queue->Add(&m2, nullptr, 1, 0, &c2, &geom, 0, 0, 1, 1);
        VideoBeginScene();
        queue->Flush(false);
        VideoEndScene();
    };
    Recording()->ClearLines();
    drawTwice();
    // Two bindings have happened, yet both filters ran once: the second binding uses the pixels
    // the first one made.
    EXPECT_EQ(first->applied, 1);
    EXPECT_EQ(last->applied, 1);
    EXPECT_EQ(first->outputs[0], 0u) << "filters before the last draw into their own targets";
    EXPECT_EQ(last->outputs[0], target->GetHandle().value);
    EXPECT_EQ(target->ownerHandle, filtered.GetHandle());
    const std::string bound = "SetTexture(0, " + ResourceName(target->deviceData->texture);
    int binds = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this counts
    // lines that begin with the expected call, whatever result follows.
    for (const std::string& line : Recording()->Lines("SetTexture")) binds += line.rfind(bound, 0) == 0 ? 1 : 0;
    EXPECT_EQ(binds, 2) << "each camera binds the target";

    // Ending the frame starts a new generation. The next two bindings together raise the counts
    // from 1 to 2, not to 3.
    VideoEndFrame(20);
    drawTwice();
    EXPECT_EQ(first->applied, 2);
    EXPECT_EQ(last->applied, 2);
}

TEST_F(Generated, FrameBufferTextureBoundWhileItsTargetRendersBindsNothing) {
    auto target = MakeTarget(16, 16);
    eFrameBufferTexture frame;
    ASSERT_TRUE(frame.RegisterHandle());
    frame.target = target->GetHandle();
    eCamera camera;
    VideoBeginScene();
    target->BeginRender(nullptr, false, false, 0, nullptr);
    // Cleared after BeginRender, whose own device calls would otherwise be counted against Bind.
    Recording()->ClearLines();
    frame.Bind(0, &camera, nullptr);
    // An empty recording means that neither a copy nor a SetTexture was tried while the target was
    // being drawn into.
    EXPECT_TRUE(Recording()->Lines().empty());
    target->EndRender();
    VideoEndScene();
}

// One way of making the copy: opaque goes into the texture and decides whether the copied alpha is
// forced to 255, fixedFunction starts the device with the /ffp option.
struct CopyCase {
    const char* name;
    bool opaque;
    bool fixedFunction;
};

const CopyCase kCopies[] = {
    {"OpaqueShaders", true, false},
    {"OpaqueFixedFunction", true, true},
    {"Translucent", false, false},
};

class FrameBufferCopy : public GeneratedTest, public testing::WithParamInterface<CopyCase> {
protected:
    void SetUp() override {
        GeneratedTest::SetUp();
        // The option must be in place before the device starts; the reflection test below releases
        // and restarts its device for the same reason.
        if (GetParam().fixedFunction) SetOptions("/ffp");
        StartWindowed(64, 48);
    }
};

TEST_P(FrameBufferCopy, TargetHoldsTheViewportOfTheBackBuffer) {
    const CopyCase& c = GetParam();
    auto target = MakeTarget(32, 16);
    eFrameBufferTexture frame;
    ASSERT_TRUE(frame.RegisterHandle());
    frame.target = target->GetHandle();
    frame.opaque = c.opaque;
    eCamera camera;
    // Left, top, width and height. The size equals the target's 32 x 16, so the copy is one pixel
    // to one pixel and can be compared exactly.
    const eScreenRect viewport{16, 8, 32, 16};
    camera.SetViewport(&viewport, true);

    VideoBeginScene();
    // A pattern no two neighbours share, with an alpha of its own per pixel.
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const VideoRect pixel{x, y, x + 1, y + 1};
            // Pixel (16, 8), the viewport's corner, gets red 64, green 40, blue 112 + 24 = 136 and
            // alpha 24, which makes 0x18402888.
            const uint32_t colour = uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t((x * 7 + y * 3) & 0xFF) |
                                    uint32_t((x + y) & 0x7F) << 24;
            ASSERT_TRUE(Succeeded(Software()->Clear(1, &pixel, clearflags::Target, colour, 1.0f, 0)));
        }
    }
    // A planted key, so that the check at the end can tell that Bind replaced it.
    GetRenderFlushState().lastKey = 0x1234;
    frame.Bind(0, &camera, nullptr);
    VideoEndScene();

    const std::vector<uint32_t> back = ReadBackBuffer();
    const std::vector<uint32_t> copy = ReadTargetPixels(*target);
    ASSERT_EQ(back.size(), 64u * 48u);
    ASSERT_EQ(copy.size(), 32u * 16u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Target pixel (0, 0) is back buffer pixel (16, 8), at index 8 * 64 + 16 = 528. The
            // shift by the viewport's origin shows up here if the copy took the wrong rectangle.
            uint32_t expected = back[size_t(y + 8) * 64 + size_t(x + 16)];
            // An opaque copy keeps the colour but has full alpha: 0x18402888 is expected as
            // 0xFF402888.
            if (c.opaque) expected |= 0xFF000000u;
            ASSERT_EQ(copy[size_t(y) * 32 + size_t(x)], expected) << "at " << x << ", " << y;
        }
    }
    EXPECT_EQ(target->ownerHandle, frame.GetHandle());
    EXPECT_FALSE(target->IsStale(&frame));
    // The copy changes device state outside the queue, so the remembered key must not survive it,
    // or a later flush could take the old state for current.
    EXPECT_EQ(GetRenderFlushState().lastKey, 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(eFrameBufferTexture, FrameBufferCopy, testing::ValuesIn(kCopies), kit::CaseName());

TEST_F(Generated, ShadowVolumeTextureBindsTheStencilTargetWithoutSamplerStates) {
    eShadowVolumeTexture shadow;
    shadow.Bind(3, nullptr, nullptr);
    const std::vector<std::string> lines = Recording()->Lines();
    // Exactly one call: a sampler state set along with the texture would make a second line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SetTexture(3, " + ResourceName(GetVideoDeviceState().stencilTarget) + ") = OK");
}

namespace {

// Coloured vertical quads in the scene's free list, drawn by the fixed-function
// path with back faces culled (which the reflection flag turns around).
struct Quad {
    // A quad stands upright at depth y, from x0 to x1 across and from z0 to z1 in height.
    float x0, x1, y, z0, z1;
    uint32_t colour;
};

// Reaches its Draw in two ways: a scene calls Submit, which queues the geometry, or a test adds it
// to a queue itself. It is queued without a material, so Draw has to set the states it depends on.
class QuadGeom final : public eDynamicGeom {
public:
    std::vector<Quad> quads;
    bool reversed = false;  // the other winding

    QuadGeom() {
        flags |= geomflags::Active;
        materialFlags = 8;
        radius = 1000.0f;
    }
    void Submit(const eSubmitArgs& args) override {
        args.queue->Add(nullptr, nullptr, 8, 0, args.camera, this, 0, 0, 1, 1);
    }
    void Draw(const void*) override {
        VideoDevice* device = GetVideoDeviceState().device;
        (void)device->SetRenderState(RenderState::Lighting, 0);
        // Stage 0 passes on the vertex colour and alpha alone and stage 1 is off. With lighting
        // off too, a quad's pixels carry its own colour and can be compared by value.
        SetStageState(0, StageState::ColorOp, uint32_t(TextureOp::SelectArg1));
        SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
        SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
        cMatrix4 identity;
        identity.SetIdentity();
        SetWorldTransform(identity);
        SetCullMode(1);
        eDynamicVertBatch batch;
        ASSERT_TRUE(batch.Begin(uint32_t(quads.size() * 4)));
        auto* bytes = reinterpret_cast<uint8_t*>(batch.position);
        for (const Quad& q : quads) {
            // Exchanging the two x ends turns the winding around and leaves the covered area as it
            // was.
            const float xa = reversed ? q.x1 : q.x0, xb = reversed ? q.x0 : q.x1;
            // The lower edge comes first, then the upper one, both from xa to xb; this is not an
            // order around the outline.
            const float corners[4][2] = {{xa, q.z0}, {xb, q.z0}, {xa, q.z1}, {xb, q.z1}};
            for (const auto& corner : corners) {
                WriteDynamicVertex(bytes, corner[0], q.y, corner[1], q.colour, 0, 0);
                bytes += kDynamicVertexSize;
            }
        }
        DynamicVertexBufferUnlock(0);
        batch.kind = batchkind::Quads;
        batch.Draw();
    }
};

}  // namespace

TEST_F(Generated, ReflectionIsTheCameraImageOfTheMirroredScene) {
    SetOptions("/ffp");
    // The fixture has already started a device without the option, so it is released and started
    // again.
    VideoReleaseDevice();
    StartWindowed(64, 48);
    const std::vector<Quad> quads = {{-1.0f, 5.0f, 10.0f, 0.5f, 3.0f, 0xFFFF2010}, {-6.0f, -2.5f, 12.0f, 0.3f, 2.5f, 0xFF20E040}};
    QuadGeom above;
    above.quads = quads;
    eScene scene;
    // The sphere of radius 1000 holds both quads with room to spare; the farther one stands only
    // 12 away in y.
    scene.AddGeom(&above, cSphere{0, 0, 0, 1000});

    auto reflected = MakeTarget(64, 48);
    auto byHand = MakeTarget(64, 48);
    eReflectionTexture reflection;
    ASSERT_TRUE(reflection.RegisterHandle());
    reflection.target = reflected->GetHandle();
    reflection.clearColor = 0xFF000080;

    eCamera camera;
    const eScreenRect whole{0, 0, 64, 48};
    camera.SetViewport(&whole, true);
    cTransform view = TransformIdentity();
    // The shift of 2 along z takes the view off the mirror plane z = 0.
    view.translation = {0.0f, 0.0f, 2.0f, 0.0f};
    camera.SetViewTransform(view, true);

    VideoBeginScene();
    reflection.Bind(0, &camera, &scene);
    // The same camera draws the quads mirrored in z = 0 by hand, with the other winding.
    QuadGeom below;
    for (Quad q : quads) {
        // The first quad's heights 0.5 to 3.0 become -0.5 to -3.0.
        q.z0 = -q.z0;
        q.z1 = -q.z1;
        below.quads.push_back(q);
    }
    // Mirroring turns a quad's winding around. Without this second turn the culling in Draw would
    // remove the quads and leave an empty picture.
    below.reversed = true;
    // Begun and ended at once, this only clears the target to the reflection's background. The
    // drawing follows through the camera, whose renderTarget is set next.
    byHand->BeginRender(nullptr, true, true, reflection.clearColor, nullptr);
    byHand->EndRender();
    camera.renderTarget = byHand->GetHandle();
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(8, nullptr);
    queue->Add(nullptr, nullptr, 8, 0, &camera, &below, 0, 0, 1, 1);
    queue->Flush(true);
    VideoEndScene();
    scene.RemoveGeom(&above);

    const std::vector<uint32_t> a = ReadTargetPixels(*reflected), b = ReadTargetPixels(*byHand);
    ASSERT_EQ(a.size(), 64u * 48u);
    ASSERT_EQ(b.size(), a.size());
    int compared = 0, coloured = 0;
    // The border row and column are left out so that the 3 x 3 neighbourhood read below stays
    // within the image.
    for (int y = 1; y < 47; ++y) {
        for (int x = 1; x < 63; ++x) {
            const uint32_t centre = b[size_t(y) * 64 + size_t(x)];
            bool inside = true;  // away from edges: all eight neighbours alike
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) inside = inside && b[size_t(y + dy) * 64 + size_t(x + dx)] == centre;
            if (!inside) continue;
            ++compared;
            coloured += centre != reflection.clearColor ? 1 : 0;
            const uint32_t got = a[size_t(y) * 64 + size_t(x)];
            // The four channels are compared one by one, and a difference of 1 is allowed for
            // rounding: 0x20 against 0x21 passes, 0x22 does not.
            for (int shift = 0; shift < 32; shift += 8) {
                ASSERT_LE(std::abs(int((got >> shift) & 0xFF) - int((centre >> shift) & 0xFF)), 1)
                    << "at " << x << ", " << y;
            }
        }
    }
    // Without this, two targets holding nothing but the clear colour would agree and the test
    // would pass.
    EXPECT_GT(coloured, 200) << "the mirrored quads are seen";
    EXPECT_GT(compared, 1500);
    // Bind must take the reflection flag back, or later draws would cull the wrong side.
    EXPECT_EQ(ReflectionPassFlag(), 0);
    EXPECT_EQ(reflected->ownerHandle, reflection.GetHandle());
}
