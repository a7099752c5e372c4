/*
 * Checks the resources that live and die with the video device: the ring of holders, dynamic
 * vertex caches, shaders and vertex formats, heightmap buffers, and the default vertex buffer with
 * its batches. Descriptors are registered before the device starts, since start-up creates their
 * shaders. Most tests then clear the recorded device calls, act, and compare the new lines or the
 * engine's state. Where the written bytes or lock flags matter, an in-memory buffer takes the
 * place of the default one and must be swapped out again before teardown. The last test draws a
 * whole frame and checks its pixels.
 */
#include "engine/video/eVideoResources.h"

#include "engine/video/eVideoRegisterInit.h"
#include "engine/world/eConfigBase.h"
#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/VertexStage.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/TempFolder.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace platform;
using namespace videokit;

namespace {

// ---- Ring fixtures ----

class FakeHolder final : public eIVideoRegisterInit {
public:
    // Keeps the name and log pointers as given, so both must outlive the holder.
    FakeHolder(const char* name, bool fails, std::vector<std::string>* log) : name(name), fails(fails), log(log) {}
    bool CreateResources() override {
        // The call is logged before the result is returned, so a failing holder shows up in the
        // log too.
        log->push_back(std::string("create ") + name);
        return !fails;
    }
    void ReleaseResources() override { log->push_back(std::string("release ") + name); }
    const char* GetName() const override { return name; }
    void OnEndFrame() override { log->push_back(std::string("end ") + name); }

private:
    const char* name;
    bool fails;
    std::vector<std::string>* log;
};

// A vertex buffer in memory that records its locks.
class RecordingBuffer final : public VideoVertexBuffer {
public:
    struct LockCall { uint32_t offset, size, flags; };
    explicit RecordingBuffer(uint32_t length) : bytes(length) {}
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero frees nothing; the storage belongs to the fixture's optional.
    uint32_t Release() override { return --refs; }  // owned by the test
    ResourceKind GetKind() const override { return ResourceKind::VertexBuffer; }
    uint32_t GetCreationNumber() const override { return 999; }
    VideoResult Lock(uint32_t offset, uint32_t size, void** outData, uint32_t flags) override {
        // Recorded before the range check, so a refused request leaves an entry too. A test that
        // finds no new entry knows the engine never asked.
        locks.push_back({offset, size, flags});
        // The sum is taken in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits
        // and pass.
        if (uint64_t(offset) + size > bytes.size()) return VideoResult::InvalidCall;
        *outData = bytes.data() + offset;
        return VideoResult::Ok;
    }
    VideoResult Unlock() override {
        ++unlocks;
        return VideoResult::Ok;
    }
    VideoResult GetDesc(VideoBufferDesc*) override { return VideoResult::InvalidCall; }

    std::vector<uint8_t> bytes;
    std::vector<LockCall> locks;
    uint32_t unlocks = 0;
    uint32_t refs = 1;
};

// ---- Descriptor fixtures ----

class PassThroughProgram final : public pipeline::VertexProgram {
public:
    // Names the input slots that Run reads; the two have to be kept in step.
    uint32_t InputMask() const override {
        return pipeline::InputBit(pipeline::kInputPosition) | pipeline::InputBit(pipeline::kInputColour) |
               pipeline::InputBit(pipeline::kInputTexCoord0);
    }
    void Run(const pipeline::VertexInput* inputs, size_t count, const pipeline::ConstantView&,
             pipeline::VertexProgramOutput* outputs) const override {
        for (size_t i = 0; i < count; ++i) {
            // Position, colour and texture coordinate go through unchanged, with no constants
            // used, so what is drawn depends on the vertex data alone.
            outputs[i].oPos = inputs[i].slot[pipeline::kInputPosition];
            outputs[i].oD0 = inputs[i].slot[pipeline::kInputColour];
            outputs[i].oT[0] = inputs[i].slot[pipeline::kInputTexCoord0];
        }
    }
};

class DiffuseProgram final : public pipeline::PixelProgram {
public:
    // No texture is read, so nothing has to be bound for drawing.
    uint32_t TextureReadMask() const override { return 0; }
    void Run(const pipeline::PixelQuad& quad, pipeline::Float4 out[4]) const override {
        // A quad is four pixels shaded together, one per lane; each gets its interpolated vertex
        // colour.
        for (int lane = 0; lane < 4; ++lane) out[lane] = quad.v0[lane];
    }
};

// The dynamic vertex: position, colour, one texture coordinate, 24 bytes.
const VideoVertexElement kDynamicElements[] = {
    {0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
    {0, 12, DeclType::Color, DeclMethod::Default, DeclUsage::Color, 0},
    {0, 16, DeclType::Float2, DeclMethod::Default, DeclUsage::TexCoord, 0},
    kVertexElementEnd,
};

// Descriptors keep plain pointers to these programs, so they live at namespace scope and outlast
// each fixture.
const PassThroughProgram kPassThrough;
const DiffuseProgram kDiffuse;

// A resource as the recording device names it.
std::string IdOf(const VideoResource* resource) {
    // Room for '#', ten digits and the terminator, which is 12 characters for the largest 32-bit
    // number.
    char text[16];
    std::snprintf(text, sizeof text, "#%u", resource->GetCreationNumber());
    return text;
}

}  // namespace

class Resources : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        vertexFormat.byteCode = &kPassThrough;
        vertexFormat.shaderElements = kDynamicElements;
        vertexFormat.fixedElements = kDynamicElements;
        pixelShader.byteCode = &kDiffuse;
        // Registration has to come before StartWindowed, which the tests call themselves; this
        // also lets them set options or a configuration first.
        RegisterVertexFormat(&vertexFormat);
        RegisterPixelShader(&pixelShader);
    }
    void TearDown() override {
        // The descriptors stay registered until the base teardown is through, and leave before the
        // fixture that holds them is destroyed.
        VideoTest::TearDown();
        UnregisterVertexFormat(&vertexFormat);
        UnregisterPixelShader(&pixelShader);
    }
    // Puts a recording buffer in place of the default buffer; the real one is released.
    RecordingBuffer* SwapDefaultBuffer() {
        // Needs a started device, because the capacity and the buffer to replace come from it. The
        // entry then points into this fixture, so RestoreDefaultBuffer must run before the test
        // ends.
        eDynamicVertexBuffer& entry = GetDynamicVertexBuffer();
        swapped.emplace(entry.capacity * kDynamicVertexSize);
        entry.buffer->Release();
        entry.buffer = &*swapped;
        return &*swapped;
    }
    void RestoreDefaultBuffer() {
        VideoVertexBuffer* real = nullptr;
        // A buffer of one vertex is enough, as it only gives the engine a real object to release
        // later. It is made on the software device directly.
        ASSERT_TRUE(Succeeded(Software()->CreateVertexBuffer(kDynamicVertexSize, 0, 0, VideoPool::Default, &real)));
        GetDynamicVertexBuffer().buffer = real;
    }
    std::vector<std::string> DrawLines(size_t from) {
        std::vector<std::string> draws;
        // Looks only at lines recorded since the given position, so earlier draws don't count.
        for (const std::string& line : LinesFrom(from)) {
            if (line.starts_with("Draw")) draws.push_back(line);
        }
        return draws;
    }

    eVertexFormat vertexFormat;
    ePixelShader pixelShader;
    // Empty until the swap, since the size depends on the capacity chosen at device start.
    std::optional<RecordingBuffer> swapped;
};

// ---- Ring ----

TEST(eVideoRegisterRing, WalksInOrderAndStopsAtFailure) {
    std::vector<std::string> log;
    FakeHolder first("first", false, &log), failing("failing", true, &log), last("last", false, &log);
    eVideoRegisterRing ring;
    // An empty ring counts as success.
    EXPECT_TRUE(VideoCreateResources(ring));
    ring.Link(&first);
    ring.Link(&failing);
    ring.Link(&last);
    ring.Link(&first);  // already linked: stays where it is
    // Creation stops at the failing holder, so "last" is not created. The release and frame end
    // walks still visit all three, so a holder must cope with a release that had no creation
    // before it.
    EXPECT_FALSE(VideoCreateResources(ring));
    VideoReleaseResources(ring);
    VideoEndFrameResources(ring);
    EXPECT_EQ(log, (std::vector<std::string>{"create first", "create failing", "release first", "release failing",
                                             "release last", "end first", "end failing", "end last"}));
    ring.Unlink(&first);
    // Unlinking the head moves it to the next holder; unlinking the last one empties the ring.
    EXPECT_EQ(ring.head, &failing);
    ring.Unlink(&failing);
    ring.Unlink(&last);
    EXPECT_EQ(ring.head, nullptr);
}

TEST_F(Resources, ProgramRingHoldsTheSixHoldersInOrder) {
    std::vector<std::string> names;
    const eIVideoRegisterInit* at = GetVideoRegisterRing().head;
    ASSERT_NE(at, nullptr);
    // The ring is circular and starts and ends at the head, so the test has to come after the
    // first step; a plain while loop would stop at once.
    do {
        names.push_back(at->GetName());
        at = at->next;
    } while (at != GetVideoRegisterRing().head);
    EXPECT_EQ(names, (std::vector<std::string>{"eDynamicVertCacheInit", "eHeightmapTemplateDataInit", "ePixelShaderInit",
                                               "eRenderTargetInit", "eVertexBufferInit", "eVertexShaderInit"}));
}

// ---- Dynamic vertex caches ----

TEST_F(Resources, CacheHandsOutExactlyItsCapacity) {
    eConfigBase config;
    // The configuration takes effect simply by existing, and must be filled in before the device
    // starts because the capacity is settled then.
    config.dynamicVertexCount = 100;
    StartWindowed();
    EXPECT_EQ(DynamicVertCacheCapacity(), 100u);
    EXPECT_EQ(DynamicVertCacheVertexSize(), 16u);
    EXPECT_EQ(GetDynamicVertCache(1).buffers[0], nullptr) << "only cache 0 with shaders";
    uint32_t handle = 0;
    ASSERT_NE(DynamicVertCacheLock(0, 60, &handle), nullptr);
    EXPECT_EQ(GetDynamicVertCache(0).buffers[0]->Unlock(), VideoResult::Ok);
    // The upper 16 bits hold the buffer number plus one, the lower 16 the first vertex. The first
    // lock gives 1 << 16 | 0 = 65536, the second, behind 60 vertices, 65596.
    EXPECT_EQ(handle, 1u << 16 | 0);
    ASSERT_NE(DynamicVertCacheLock(0, 40, &handle), nullptr);
    EXPECT_EQ(GetDynamicVertCache(0).buffers[0]->Unlock(), VideoResult::Ok);
    EXPECT_EQ(handle, 1u << 16 | 60);
    EXPECT_EQ(DynamicVertCacheLock(0, 1, &handle), nullptr);
    // A refused lock sets the handle to 0. That can't be mistaken for a real one, whose upper half
    // starts at 1.
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(GetDynamicVertCache(0).used, 100);
    // 90 + 11 = 101 goes past the 100 vertices, although the start lies inside.
    EXPECT_EQ(DynamicVertCacheLockRange(0, 90, 11), nullptr);
    EXPECT_EQ(DynamicVertCacheLock(1, 1, &handle), nullptr);

    const uint32_t parity = DynamicVertCacheParity();
    VideoEndFrame(20);
    // The frame end switches to the other buffer and starts it empty, so the next handle has 2 in
    // its upper half and the lock lands in buffers[1].
    EXPECT_EQ(DynamicVertCacheParity(), parity ^ 1);
    EXPECT_EQ(GetDynamicVertCache(0).used, 0);
    ASSERT_NE(DynamicVertCacheLock(0, 100, &handle), nullptr);
    EXPECT_EQ(handle, 2u << 16);
    EXPECT_EQ(GetDynamicVertCache(0).buffers[1]->Unlock(), VideoResult::Ok);
}

TEST_F(Resources, ConfiguredCapacityOutsideSixteenBitsBecomes65536) {
    // Zero, one above the limit and far above it all fall back to 65536, the number of vertices
    // that 16-bit indices can reach.
    for (uint32_t configured : {0u, 65537u, 1000000u}) {
        eConfigBase config;
        config.dynamicVertexCount = configured;
        config.bufferSize = configured;
        StartWindowed();
        EXPECT_EQ(DynamicVertCacheCapacity(), 65536u) << configured;
        EXPECT_EQ(GetDynamicVertexBuffer().capacity, 65536u) << configured;
        // Each round needs a fresh device, as the capacity is read only at start.
        VideoReleaseDevice();
    }
}

TEST_F(Resources, FixedFunctionMakesCacheOneAndNoShaders) {
    // Fixed-function mode has to be chosen before the start. It doubles the cache vertex from 16
    // to 32 bytes, fills cache 1 and leaves the shaders out.
    SetOptions("/ffp");
    StartWindowed();
    EXPECT_EQ(DynamicVertCacheVertexSize(), 32u);
    EXPECT_NE(GetDynamicVertCache(1).buffers[0], nullptr);
    EXPECT_NE(GetDynamicVertCache(1).buffers[1], nullptr);
    EXPECT_TRUE(Recording()->Lines("CreateVertexShader").empty());
    EXPECT_TRUE(Recording()->Lines("CreatePixelShader").empty());
    EXPECT_EQ(vertexFormat.vertexShader, nullptr);
    // Even without shaders the vertex format needs a declaration to describe its layout.
    EXPECT_NE(vertexFormat.declaration, nullptr);
    const std::vector<std::string> created = Recording()->Lines("CreateVertexBuffer");
    EXPECT_TRUE(Contains(created, "0x200, 0x112, SYSTEMMEM")) << "cache 0 in system memory";
    EXPECT_EQ(GetDynamicVertexBuffer().fvf, 322u);
}

TEST_F(Resources, ShadersAreCreatedBoundAndReleasedWithTheDevice) {
    StartWindowed();
    EXPECT_EQ(Recording()->Lines("CreateVertexShader").size(), 1u);
    EXPECT_EQ(Recording()->Lines("CreatePixelShader").size(), 1u);
    ASSERT_NE(vertexFormat.vertexShader, nullptr);
    ASSERT_NE(pixelShader.shader, nullptr);
    const std::string vertexId = IdOf(vertexFormat.vertexShader);
    const std::string pixelId = IdOf(pixelShader.shader);

    Recording()->ClearLines();
    SetVertexFormat(&vertexFormat);
    SetPixelShader(&pixelShader);
    // The repeated call must not reach the device, which is why exactly one line is expected
    // below.
    SetPixelShader(&pixelShader);
    EXPECT_THAT(Recording()->Lines("SetVertexShader"), testing::ElementsAre("SetVertexShader(" + vertexId + ") = OK"));
    EXPECT_THAT(Recording()->Lines("SetPixelShader"), testing::ElementsAre("SetPixelShader(" + pixelId + ") = OK"));
    VideoVertexShader* onDevice = nullptr;
    ASSERT_TRUE(Succeeded(Software()->GetVertexShader(&onDevice)));
    EXPECT_EQ(onDevice, vertexFormat.vertexShader) << "the software device runs the descriptor's program";
    // The getter added a reference; keeping it would spoil the reference counts checked at the
    // end.
    if (onDevice) onDevice->Release();

    VideoEndFrame(20);
    SetPixelShader(&pixelShader);
    // One line from before the frame end plus one after it: the same shader is sent again.
    EXPECT_EQ(Recording()->Lines("SetPixelShader").size(), 2u) << "frame end forgets the current pixel shader";

    // Hold one reference of our own: it is the last once the engine has let go.
    VideoVertexShader* vertexShader = vertexFormat.vertexShader;
    VideoPixelShader* shader = pixelShader.shader;
    vertexShader->AddRef();
    shader->AddRef();
    VideoReleaseDevice();
    // The descriptors are cleared along with the device, so a later start can't pick up stale
    // pointers.
    EXPECT_EQ(vertexFormat.vertexShader, nullptr);
    EXPECT_EQ(pixelShader.shader, nullptr);
    EXPECT_EQ(vertexFormat.declaration, nullptr);
    EXPECT_EQ(vertexShader->Release(), 0u);
    EXPECT_EQ(shader->Release(), 0u);
}

TEST_F(Resources, VertexFormatIsSetAgainAfterFrameEndAndReset) {
    StartWindowed();
    Recording()->ClearLines();
    SetVertexFormat(&vertexFormat);
    SetVertexFormat(&vertexFormat);
    // Two calls, one line: the second finds the format already current.
    EXPECT_EQ(Recording()->Lines("SetVertexDeclaration").size(), 1u);
    ASSERT_TRUE(VideoResetDevice(nullptr, 640, 480, false, true, false));
    VideoEndFrame(20);
    Recording()->ClearLines();
    SetVertexFormat(&vertexFormat);
    EXPECT_EQ(Recording()->Lines("SetVertexDeclaration").size(), 1u);
    EXPECT_EQ(Recording()->Lines("SetVertexShader").size(), 1u);
}

TEST_F(Resources, FirstVertexFormatAfterAResetSetsTheNewDeclaration) {
    StartWindowed();
    SetVertexFormat(&vertexFormat);
    SetPixelShader(&pixelShader);
    // No frame end follows this reset, so the reset itself has to forget the current format and
    // shader.
    ASSERT_TRUE(VideoResetDevice(nullptr, 800, 600, false, true, false));
    Recording()->ClearLines();
    SetVertexFormat(&vertexFormat);
    SetPixelShader(&pixelShader);
    // Read after the reset, so the expected line names the declaration the descriptor holds now
    // and not an earlier one.
    const std::string declarationId = IdOf(vertexFormat.declaration);
    EXPECT_THAT(Recording()->Lines("SetVertexDeclaration"),
                testing::ElementsAre("SetVertexDeclaration(" + declarationId + ") = OK"));
    EXPECT_EQ(Recording()->Lines("SetVertexShader").size(), 1u);
    EXPECT_EQ(Recording()->Lines("SetPixelShader").size(), 1u);
}

TEST_F(Resources, FixedLayoutOfTheDynamicStreamForgetsTheFormat) {
    SetOptions("/ffp");
    StartWindowed();
    SetVertexFormat(&vertexFormat);
    // With the fixed layout the dynamic stream sets its own vertex layout on the device. If the
    // format still counted as current, the next SetVertexFormat would be skipped and drawing would
    // use the wrong layout.
    SetDynamicStream(0);
    Recording()->ClearLines();
    SetVertexFormat(&vertexFormat);
    EXPECT_EQ(Recording()->Lines("SetVertexDeclaration").size(), 1u);
}

// ---- Heightmap buffers ----

TEST_F(Resources, HeightmapStripAndColours) {
    StartWindowed();
    eHeightmapTemplateData& data = GetHeightmapTemplateData();
    ASSERT_NE(data.strip, nullptr);
    void* bytes = nullptr;
    // A size of 0 locks the whole buffer.
    ASSERT_TRUE(Succeeded(data.strip->Lock(0, 0, &bytes, 0)));
    std::vector<uint16_t> indices(kHeightmapStripIndices);
    std::memcpy(indices.data(), bytes, kHeightmapStripIndices * 2);
    EXPECT_EQ(data.strip->Unlock(), VideoResult::Ok);
    // The strip zigzags through a grid 5 vertices wide: 5, 0, 6, 1 up to 9, 4 covers the first
    // row. The 4 and 10 that follow repeat their neighbours, giving triangles without area that
    // lead to the second row at 10, 5, 11.
    const std::vector<uint16_t> head = {5, 0, 6, 1, 7, 2, 8, 3, 9, 4, 4, 10, 10, 5, 11};
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 15), head);
    // A row takes 10 indices plus 2 for the link, so the fourth starts at 36 with 20, 15 and ends
    // at 44 and 45 with the pair 24, 19.
    EXPECT_EQ(indices[44], 24);
    EXPECT_EQ(indices[45], 19);
    ASSERT_TRUE(Succeeded(data.colorStream->Lock(0, 0, &bytes, 0)));
    uint32_t colours[kHeightmapColorCount];
    std::memcpy(colours, bytes, sizeof colours);
    EXPECT_EQ(data.colorStream->Unlock(), VideoResult::Ok);
    // The top byte is the vertex number within its block of 25, the rest is white. Colour 24 is
    // 0x18FFFFFF, 25 starts over at 0x00FFFFFF, and 6399 = 255 * 25 + 24 gives 0x18FFFFFF again.
    for (uint32_t i : {0u, 24u, 25u, 6399u}) EXPECT_EQ(colours[i], (i % 25) << 24 | 0xFFFFFFu) << i;
}

TEST_F(Resources, HeightmapBufferThatCannotBeMadeStaysNull) {
    record.testSwitch->FailCall("CreateIndexBuffer", 1, VideoResult::OutOfVideoMemory);
    StartWindowed();
    // Start-up goes on without the strip and still makes the colour stream, so users of the strip
    // must check it for null.
    EXPECT_EQ(GetHeightmapTemplateData().strip, nullptr);
    EXPECT_NE(GetHeightmapTemplateData().colorStream, nullptr);
}

TEST_F(Resources, HeightmapTemplateSequenceUnderTheLock) {
    StartWindowed();
    // Held until the end of the test, so creating, filling and releasing all happen under the one
    // lock.
    VideoLockHold hold;
    VideoVertexBuffer* buffer = nullptr;
    ASSERT_TRUE(Succeeded(GetVideoDeviceState().device->CreateVertexBuffer(400, usage::WriteOnly, 0, VideoPool::Managed,
                                                                           &buffer)));
    void* data = nullptr;
    ASSERT_TRUE(Succeeded(buffer->Lock(0, 0, &data, 0)));
    std::memset(data, 0xAB, 400);
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
    buffer->Release();
}

// ---- Default buffer and batches ----

TEST_F(Resources, QuadIndexBufferContents) {
    StartWindowed();
    void* bytes = nullptr;
    ASSERT_TRUE(Succeeded(QuadIndexBuffer()->Lock(0, 0, &bytes, 0)));
    std::vector<uint16_t> indices(kQuadIndexQuads * 6);
    std::memcpy(indices.data(), bytes, indices.size() * 2);
    EXPECT_EQ(QuadIndexBuffer()->Unlock(), VideoResult::Ok);
    for (uint32_t q : {0u, 1u, 2047u}) {
        // Each quad takes four vertices and six indices. Quad 1 gives 4, 5, 6, 7, 6, 5; quad 2047
        // ends the range with vertices up to 8191.
        const uint16_t b = uint16_t(4 * q);
        EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6 * q, indices.begin() + 6 * q + 6),
                  (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2),
                                         uint16_t(b + 1)}))
            << q;
    }
}

TEST_F(Resources, DefaultBufferRestartsWithDiscardWhenARequestEndsAtCapacity) {
    eConfigBase config;
    config.bufferSize = 100;
    StartWindowed();
    RecordingBuffer* buffer = SwapDefaultBuffer();
    const uint32_t locks = DynamicVertexBufferLockCount();
    // Starts at a value no lock here returns, so the 0 below must have been written by the call.
    uint32_t first = 99;
    ASSERT_NE(DynamicVertexBufferLock(0, 60, &first), nullptr);
    EXPECT_EQ(first, 0u);
    // 60 + 40 ends exactly at the capacity of 100, and that already restarts the buffer: the lock
    // goes to offset 0 with Discard, and the next free vertex is 40.
    ASSERT_NE(DynamicVertexBufferLock(0, 40, &first), nullptr);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(GetDynamicVertexBuffer().nextVertex, 40u);
    ASSERT_EQ(buffer->locks.size(), 2u);
    EXPECT_EQ(buffer->locks[0].flags, lockflags::NoOverwrite);
    EXPECT_EQ(buffer->locks[1].flags, lockflags::Discard);
    EXPECT_EQ(buffer->locks[1].offset, 0u);
    EXPECT_EQ(DynamicVertexBufferLockCount(), locks + 2);

    // More than the whole buffer is refused: the batch reports it.
    eDynamicVertBatch batch;
    EXPECT_FALSE(batch.Begin(101));
    EXPECT_EQ(batch.first, 0u);
    EXPECT_EQ(batch.frameStamp, 0u);
    // Still two locks: the request for 101 vertices was turned down before it reached the buffer.
    EXPECT_EQ(buffer->locks.size(), 2u);

    VideoEndFrame(20);
    EXPECT_EQ(GetDynamicVertexBuffer().nextVertex, 0u);
    // The frame end locks a single vertex with Discard, so the new frame begins with fresh memory
    // and at vertex 0.
    EXPECT_EQ(buffer->locks.back().flags, lockflags::Discard);
    EXPECT_EQ(buffer->locks.back().size, kDynamicVertexSize);
    RestoreDefaultBuffer();
}

TEST_F(Resources, BatchesDrawByKindAndCount) {
    StartWindowed();
    // The stats are the first four frame counters; in these rows the second counts triangles, the
    // third lines and the fourth vertices.
    struct Case { uint32_t kind, count; const char* draw; uint32_t stats[4]; };
    // Left-over vertices are neither drawn nor counted. 6 quad vertices make one quad, so 4
    // vertices and 2 triangles; 7 list vertices make 2 triangles from 6; 5 line vertices make 2
    // lines from 4. Strips and fans give count - 2 triangles and use every vertex.
    const Case cases[] = {
        {batchkind::Quads, 6, "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)", {0, 2, 0, 4}},
        {batchkind::TriangleList, 7, "DrawPrimitive(4, 0, 2)", {0, 2, 0, 6}},
        {batchkind::TriangleStrip, 5, "DrawPrimitive(5, 0, 3)", {0, 3, 0, 5}},
        {batchkind::TriangleFan, 4, "DrawPrimitive(6, 0, 2)", {0, 2, 0, 4}},
        {batchkind::LineList, 5, "DrawPrimitive(2, 0, 2)", {0, 0, 2, 4}},
    };
    for (const Case& c : cases) {
        // The counters add up over draws, so each case starts from zero.
        std::fill(FrameStatistics(), FrameStatistics() + kFrameStatisticCount, 0u);
        eDynamicVertBatch batch;
        batch.SetFromPacked(uint16_t(c.kind), uint16_t(c.count), 0, 1);
        const size_t from = Recording()->Lines().size();
        batch.Draw();
        const std::vector<std::string> draws = DrawLines(from);
        ASSERT_EQ(draws.size(), 1u) << c.kind;
        EXPECT_THAT(draws[0], testing::StartsWith(c.draw));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(FrameStatistics()[i], c.stats[i]) << "kind " << c.kind << " counter " << i;
    }
}

TEST_F(Resources, TooFewVerticesDrawNothingForEveryKind) {
    StartWindowed();
    for (uint32_t kind = 0; kind < 5; ++kind) {
        // These counts are where an unsigned count - 2 would wrap to a huge number of primitives,
        // so the batch has to stop before it draws or counts.
        for (uint16_t count : {uint16_t(0), uint16_t(1)}) {
            std::fill(FrameStatistics(), FrameStatistics() + kFrameStatisticCount, 0u);
            eDynamicVertBatch batch;
            batch.SetFromPacked(uint16_t(kind), count, 0, 1);
            const size_t from = Recording()->Lines().size();
            batch.Draw();
            EXPECT_TRUE(DrawLines(from).empty()) << kind << " " << count;
            for (uint32_t i = 0; i < kFrameStatisticCount; ++i) EXPECT_EQ(FrameStatistics()[i], 0u);
        }
    }
    eDynamicVertBatch strip;
    // Two vertices are the edge for a strip: 2 - 2 = 0 triangles, so no draw call either.
    strip.SetFromPacked(batchkind::TriangleStrip, 2, 0, 1);
    const size_t from = Recording()->Lines().size();
    strip.Draw();
    EXPECT_TRUE(DrawLines(from).empty());
}

TEST_F(Resources, LongQuadListsDrawInRunsOfTheIndexBuffer) {
    StartWindowed();
    const size_t from = Recording()->Lines().size();
    // The index buffer covers 2048 quads, so 3000 split into 2048 and 952. The second run reuses
    // the same indices with base vertex 8192 and draws 952 * 4 = 3808 vertices as 1904 triangles.
    // The counters hold the sum of both.
    VideoDrawQuads(0, 3000);
    const std::vector<std::string> draws = DrawLines(from);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_THAT(draws[0], testing::StartsWith("DrawIndexedPrimitive(4, 0, 0, 8192, 0, 4096)"));
    EXPECT_THAT(draws[1], testing::StartsWith("DrawIndexedPrimitive(4, 8192, 0, 3808, 0, 1904)"));
    EXPECT_EQ(FrameStatistics()[framestat::DynamicTriangles], 6000u);
    EXPECT_EQ(FrameStatistics()[framestat::DynamicVertices], 12000u);
}

TEST_F(Resources, ScreenQuadWritesFourCornersAndDrawsOneQuad) {
    StartWindowed();
    // The swap lets the test read the written vertices straight from memory.
    RecordingBuffer* buffer = SwapDefaultBuffer();
    const float texRect[4] = {0.0f, 0.25f, 1.0f, 0.75f};
    const size_t from = Recording()->Lines().size();
    const uint32_t locks = DynamicVertexBufferLockCount();
    DrawScreenQuad(-1.0f, -2.0f, 3.0f, 4.0f, texRect, 0x80FF0000u);
    EXPECT_EQ(DynamicVertexBufferLockCount(), locks) << "the unlock takes its lock back";
    EXPECT_EQ(buffer->unlocks, 1u);
    // Mirrors the 24-byte dynamic vertex: position at 0, colour at 12, texture coordinate at 16.
    struct Vertex { float x, y, z; uint32_t colour; float u, v; };
    Vertex v[4];
    std::memcpy(v, buffer->bytes.data(), sizeof v);
    // Each row is x, z, u, v. The corners come in the order the quad indices expect, low z first,
    // and the low edge takes the larger v (0.75), so the top of the texture lies at the high z.
    const float expected[4][5] = {{-1, -2, 0, 0.75f}, {3, -2, 1, 0.75f}, {-1, 4, 0, 0.25f}, {3, 4, 1, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, 0.0f);
        EXPECT_EQ(v[i].z, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].colour, 0x80FF0000u);
    }
    const std::vector<std::string> draws = DrawLines(from);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_THAT(draws[0], testing::StartsWith("DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)"));
    RestoreDefaultBuffer();
}

// ---- A screen quad frame through the software device ----
// BRZ_UPDATE_GOLDEN=1 writes the frame to tests/golden/ for review instead of
// comparing it.

namespace {

// Screen quads lie in the x-z plane: x and z become the clip position, and
// the colour carries the texture coordinates in red and green.
class ScreenQuadProgram final : public pipeline::VertexProgram {
public:
    uint32_t InputMask() const override {
        return pipeline::InputBit(pipeline::kInputPosition) | pipeline::InputBit(pipeline::kInputColour) |
               pipeline::InputBit(pipeline::kInputTexCoord0);
    }
    void Run(const pipeline::VertexInput* inputs, size_t count, const pipeline::ConstantView&,
             pipeline::VertexProgramOutput* outputs) const override {
        for (size_t i = 0; i < count; ++i) {
            const pipeline::Float4& p = inputs[i].slot[pipeline::kInputPosition];
            const pipeline::Float4& t = inputs[i].slot[pipeline::kInputTexCoord0];
            // A w of 1 leaves the position unchanged by the perspective division, so x and z are
            // screen coordinates from -1 to 1.
            outputs[i].oPos = {p.x, p.z, 0.5f, 1.0f};
            // Blue comes from the vertex colour, so texture coordinates and colour can both be
            // read from a single pixel.
            outputs[i].oD0 = {t.x, t.y, inputs[i].slot[pipeline::kInputColour].z, 1.0f};
        }
    }
};

}  // namespace

TEST_F(VideoTest, HeadlessStartUpDrawsAScreenQuadFrame) {
    kit::TempFolder folder;
    kit::ScopedEnvironment environment;
    // Set before start-up, so the configuration folder is a temporary one and SDL opens no real
    // window.
    environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    environment.Set("SDL_VIDEODRIVER", "dummy");
    const ScreenQuadProgram screenProgram;
    const DiffuseProgram diffuse;
    eVertexFormat format;
    format.byteCode = &screenProgram;
    format.shaderElements = kDynamicElements;
    format.fixedElements = kDynamicElements;
    ePixelShader shader;
    shader.byteCode = &diffuse;
    // Both descriptors are locals, so they are registered before start-up and unregistered by hand
    // at the end.
    RegisterVertexFormat(&format);
    RegisterPixelShader(&shader);

    SetOptions("/windowed /width 64 /height 48");
    ASSERT_TRUE(VideoStartUp(nullptr, NullWindowProc));
    // The expected pixels come from the two programs above, which run only when both shader kinds
    // are in use.
    ASSERT_EQ(VideoShaderFlags(), shaderflags::Vertex | shaderflags::Pixel);
    const float texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    VideoBeginScene();
    VideoClear(true, true, 0xFF202020u, 1.0f, nullptr);
    SetVertexFormat(&format);
    SetPixelShader(&shader);
    DrawScreenQuad(-0.75f, -0.5f, 0.5f, 0.75f, texRect, 0xFF0000FFu);
    VideoEndScene();
    VideoPresent();

    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
    ASSERT_EQ(width, 64u);
    ASSERT_EQ(height, 48u);
    // The quad covers x 8..47 and y 6..35, the clear colour the rest; its top
    // left corner has u = v = 0 (pure blue), its bottom right u = v = 1.
    auto at = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * 64 + x] & 0xFFFFFFu; };
    // The edges follow from the clip coordinates: x from (1 - 0.75) / 2 * 64 = 8 to 1.5 / 2 * 64 =
    // 48, y from 0.25 / 2 * 48 = 6 to 1.5 / 2 * 48 = 36, with the ends exclusive. These four
    // probes lie one pixel outside each side.
    EXPECT_EQ(at(7, 20), 0x202020u);
    EXPECT_EQ(at(48, 20), 0x202020u);
    EXPECT_EQ(at(20, 5), 0x202020u);
    EXPECT_EQ(at(20, 36), 0x202020u);
    EXPECT_EQ(at(8, 6), 0x0000FFu);
    // The last pixel is one step short of the corner: u = 39 / 40 gives about 248 and v = 29 / 30
    // about 246, both above 0xF0 = 240 but not 255.
    EXPECT_GT(at(47, 35) >> 16, 0xF0u);
    EXPECT_GT((at(47, 35) >> 8) & 0xFF, 0xF0u);

    ExpectFrameMatchesGolden(folder / "frame.png", "video_screen_quad.png");
    // The device goes first, so its shaders are released while the descriptors are still
    // registered.
    VideoReleaseDevice();
    UnregisterVertexFormat(&format);
    UnregisterPixelShader(&shader);
}
