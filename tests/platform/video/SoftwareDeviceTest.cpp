/*
 * Drives a software video device through its interface and compares what comes back: result codes,
 * locked bytes, decoded texels, surface pixels, PNG files and log text. Tests build a fresh
 * device, usually through TestDevice, then make resources on it and read surfaces back with Read.
 * The device keeps bound state such as render target, depth surface, viewport, scissor, layout and
 * streams, so the order of calls inside a test matters. Resources are reference counted, and many
 * tests end with releases that must balance the gets and creates before them.
 */
#include "platform/video/SoftwareDevice.h"
#include "platform/video/VertexLayout.h"
#include "tests/platform/video/GoldenImage.h"
#include "tests/platform/video/VideoTestSupport.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace platform;
using videotest::LogCapture;
using videotest::Read;
using videotest::TestDevice;
using videotest::Windowed;

namespace {

// The caller owns the one reference that creation hands out. The check is an EXPECT, so a failed
// creation is reported but the helper still returns, with whatever the device left in the pointer.
VideoTexture* MakeTexture(VideoDevice* device, uint32_t w, uint32_t h, uint32_t levels, uint32_t usageBits, VideoFormat format,
                          VideoPool pool) {
    VideoTexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, levels, usageBits, format, pool, &texture), VideoResult::Ok);
    return texture;
}

// GetSurfaceLevel adds a reference and the helper drops it at once, so callers can pass the result
// inline without a release. The pointer is good only while the texture itself is held.
VideoSurface* Level0(VideoTexture* texture) {  // borrowed
    VideoSurface* surface = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), VideoResult::Ok);
    surface->Release();
    return surface;
}

// An 8-bit PNG read back into 0x00RRGGBB words.
std::vector<uint32_t> ReadPng(const std::string& path, uint32_t* outWidth, uint32_t* outHeight) {
    videogolden::Image image;
    // A failed read gives an empty vector and leaves the two sizes untouched, so a caller should
    // check the element count before using either.
    if (!videogolden::ReadPng(path, &image)) return {};
    *outWidth = image.width;
    *outHeight = image.height;
    // Alpha is masked off so that expected values can be written as plain 24-bit colours.
    for (uint32_t& p : image.argb) p &= 0xFFFFFF;
    return image.argb;
}

// The process id in the name keeps test processes that run at the same time from deleting or
// overwriting each other's output.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("brz-video-") + std::to_string(getpid()) + "-" + name)).string();
}

}  // namespace

// Walks the whole chain of three formats and checks each level's pitch, zeroed contents and room
// for a tightly packed write. Block formats store 4 x 4 pixel blocks, 8 bytes each for DXT1 and 16
// for DXT5, so an 8 pixel wide level 0 has two blocks and a pitch of 16 or 32. Below one block the
// pitch stops shrinking.
TEST(SoftwareDevice, TextureLevelsHaveTheirSizesPitchesAndBytes) {
    TestDevice t;
    struct Case { VideoFormat format; uint32_t bitsPerPixel; uint32_t pitches[4]; };
    const Case cases[] = {
        {VideoFormat::Dxt1, 4, {16, 8, 8, 8}},
        {VideoFormat::Dxt5, 8, {32, 16, 16, 16}},
        {VideoFormat::A8R8G8B8, 32, {32, 16, 8, 4}},
    };
    uint32_t quotedBytes[3][4] = {};
    for (size_t f = 0; f < std::size(cases); ++f) {
        const Case& c = cases[f];
        // A level count of 0 asks for the full chain: 8, 4, 2 and 1 pixels wide, hence the four
        // levels asserted next.
        VideoTexture* texture = MakeTexture(t.device, 8, 8, 0, 0, c.format, VideoPool::Managed);
        ASSERT_EQ(texture->GetLevelCount(), 4u);
        for (uint32_t level = 0; level < 4; ++level) {
            VideoSurfaceDesc desc;
            ASSERT_EQ(texture->GetLevelDesc(level, &desc), VideoResult::Ok);
            EXPECT_EQ(desc.width, 8u >> level);
            EXPECT_EQ(desc.format, c.format);
            VideoLockedRect locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), VideoResult::Ok);
            EXPECT_EQ(uint32_t(locked.pitch), c.pitches[level]) << VideoFormatName(c.format) << " level " << level;
            // The loader writes (w x bits / 8) x h bytes straight into the lock: it must fit.
            quotedBytes[f][level] = desc.width * c.bitsPerPixel / 8 * desc.height;
            // Pitch counts bytes per row of blocks in the compressed formats, so the height is
            // rounded up to whole blocks: 8 pixels give 2 rows, and 4, 2 and 1 pixels give 1.
            const uint32_t rows = c.bitsPerPixel == 32 ? desc.height : (desc.height + 3) / 4;
            EXPECT_LE(quotedBytes[f][level], uint32_t(locked.pitch) * rows);
            // Fresh levels must read as zero over the whole lock, since a small level gets fewer
            // bytes from the loader than its block holds and the rest keeps this value.
            for (uint32_t i = 0; i < uint32_t(locked.pitch) * rows; ++i) ASSERT_EQ(static_cast<uint8_t*>(locked.bits)[i], 0);
            EXPECT_EQ(texture->UnlockRect(level), VideoResult::Ok);
        }
        texture->Release();
    }
    EXPECT_EQ(quotedBytes[0][3], 0u);  // 1 x 1 DXT1
    EXPECT_EQ(quotedBytes[0][2], 2u);  // 2 x 2 DXT1
    EXPECT_EQ(quotedBytes[1][2], 4u);  // 2 x 2 DXT5
    EXPECT_EQ(quotedBytes[2][1], 64u); // 4 x 4 A8R8G8B8
}

// A 2 x 2 DXT1 level takes one 8-byte block, but the loader writes only 2 bytes to it. The test
// follows that case through: the six bytes left over stay zero, and the texels are defined by the
// block as a whole.
TEST(SoftwareDevice, AShortWriteIntoABlockLevelDecodesToADefinedBlock) {
    TestDevice t;
    auto* texture = static_cast<SoftwareTexture*>(MakeTexture(t.device, 2, 2, 1, 0, VideoFormat::Dxt1, VideoPool::Managed));
    EXPECT_EQ(texture->Texels(0)[0], 0xFF000000u);  // zeroed blocks: black
    VideoLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
    // Little-endian 0xF800, the block's first 5:6:5 colour, is full red. The index bits stay zero
    // and select that first colour for every pixel, so all four texels come out as 0xFFFF0000.
    const uint8_t red[2] = {0x00, 0xF8};
    std::memcpy(locked.bits, red, 2);
    EXPECT_EQ(texture->Texels(0)[0], 0xFF000000u);  // decoded only at unlock
    ASSERT_EQ(texture->UnlockRect(0), VideoResult::Ok);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texture->Texels(0)[i], 0xFFFF0000u);
    // A second lock has to return the stored DXT1 bytes and not the decoded texels, so the byte
    // written before is still at index 1.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, lockflags::ReadOnly), VideoResult::Ok);
    EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[1], 0xF8);  // the lock keeps showing blocks
    EXPECT_EQ(texture->UnlockRect(0), VideoResult::Ok);
    texture->Release();
}

// Each bad request must fail with a result code, a null output and one log entry, without throwing
// or aborting. The first case would need about 17 GB at 4 bytes a pixel, so it has to be turned
// down before any memory is asked for. An 8 x 8 texture has four levels, which makes five one too
// many.
TEST(SoftwareDevice, RefusedCreationsReturnNullAndKeepTheProcessAlive) {
    TestDevice t;
    LogCapture log;
    struct Case { const char* name; uint32_t w, h, levels, usage; VideoFormat format; VideoPool pool; VideoResult expected; };
    const Case cases[] = {
        {"target 65534 x 65534", 65534, 65534, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default, VideoResult::InvalidCall},
        {"width 0", 0, 4, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed, VideoResult::InvalidCall},
        {"width 4097", 4097, 4, 1, 0, VideoFormat::Dxt1, VideoPool::Managed, VideoResult::InvalidCall},
        {"levels past the chain", 8, 8, 5, 0, VideoFormat::Dxt1, VideoPool::Managed, VideoResult::InvalidCall},
        {"managed target", 8, 8, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Managed, VideoResult::InvalidCall},
        {"target with levels", 8, 8, 2, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default, VideoResult::InvalidCall},
        {"plain X8R8G8B8", 8, 8, 1, 0, VideoFormat::X8R8G8B8, VideoPool::Managed, VideoResult::InvalidCall},
        {"depth format", 8, 8, 1, 0, VideoFormat::D16, VideoPool::Managed, VideoResult::InvalidCall},
        {"dynamic usage", 8, 8, 1, usage::Dynamic, VideoFormat::A8R8G8B8, VideoPool::Default, VideoResult::InvalidCall},
        {"scratch pool", 8, 8, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Scratch, VideoResult::InvalidCall},
    };
    for (const Case& c : cases) {
        // The output starts as a non-null address that is never dereferenced, so the null check
        // below proves that the device cleared it.
        VideoTexture* texture = reinterpret_cast<VideoTexture*>(&log);
        EXPECT_EQ(t.device->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, c.pool, &texture), c.expected) << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
    }
    // One entry per refusal. The count is taken before the refused device creation and reset
    // below, so those cannot add to it.
    EXPECT_EQ(log.Count(), std::size(cases));
    VideoDevice* device = nullptr;
    auto huge = Windowed(100000, 4);
    EXPECT_EQ(t.factory->CreateDevice(0, DeviceKind::Hardware, 1, createflags::HardwareVertexProcessing, &huge, &device),
              VideoResult::InvalidCall);
    // A reset with bad parameters has to be rejected before the current buffers are given up,
    // otherwise the device would be left without a back buffer.
    EXPECT_EQ(t.device->Reset(&huge), VideoResult::InvalidCall);
    EXPECT_NE(t.BackBuffer(), nullptr);  // nothing changed
}

// Plain textures can be locked one whole level at a time, with no nesting. Render targets, the
// depth surface and the back buffer cannot be locked at all.
TEST(SoftwareDevice, LocksOfLevelsTargetsAndDepthFollowTheRules) {
    TestDevice t;
    LogCapture log;
    VideoTexture* texture = MakeTexture(t.device, 8, 8, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed);
    VideoTexture* target = MakeTexture(t.device, 8, 8, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default);
    VideoSurface* depth = nullptr;
    ASSERT_EQ(t.device->GetDepthStencilSurface(&depth), VideoResult::Ok);
    VideoLockedRect locked;
    // Both rectangles lie inside the 8 x 8 level. The partial one is refused, while one that
    // covers the level exactly counts the same as passing null.
    const VideoRect part{0, 0, 4, 4}, whole{0, 0, 8, 8};
    EXPECT_EQ(texture->LockRect(0, &locked, &part, 0), VideoResult::InvalidCall);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, lockflags::Discard), VideoResult::InvalidCall);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), VideoResult::InvalidCall);
    // Nothing is locked yet, because the three calls above were refused, so an unlock has no lock
    // to match.
    EXPECT_EQ(texture->UnlockRect(0), VideoResult::InvalidCall);
    EXPECT_EQ(texture->LockRect(0, &locked, &whole, 0), VideoResult::Ok);
    // The lock taken on the line before is still open, and a texture level, unlike a vertex
    // buffer, does not nest.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), VideoResult::InvalidCall);
    EXPECT_EQ(texture->UnlockRect(0), VideoResult::Ok);
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), VideoResult::InvalidCall);
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), VideoResult::InvalidCall);
    EXPECT_EQ(t.BackBuffer()->LockRect(&locked, nullptr, 0), VideoResult::InvalidCall);
    // The lock that succeeded above had filled this struct, so a null here shows that a refused
    // lock clears the old pointer and does not leave it for the caller to write through.
    EXPECT_EQ(locked.bits, nullptr);
    depth->Release();
    target->Release();
    texture->Release();
}

// Checks the counts that AddRef and Release return and which operations hold a reference: getting
// a level, asking for a container and binding to a stage.
TEST(SoftwareDevice, ReferencesFollowGetsAndBindings) {
    TestDevice t;
    VideoTexture* texture = MakeTexture(t.device, 4, 4, 0, 0, VideoFormat::A8R8G8B8, VideoPool::Managed);
    VideoSurface* level = nullptr;
    // A 4 x 4 texture made with level count 0 has three levels, so index 2 is the last one, 1 x 1.
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), VideoResult::Ok);
    // AddRef returns the new count. The level held by the caller counts toward its texture, which
    // is why a level cannot outlive the memory it belongs to.
    EXPECT_EQ(texture->AddRef(), 3u);  // the texture, its level, this one
    texture->Release();
    VideoTexture* container = nullptr;
    ASSERT_EQ(level->GetContainer(&container), VideoResult::Ok);
    EXPECT_EQ(container, texture);
    container->Release();
    level->Release();
    // The local starts non-null so that the check for null after the failed lookup means
    // something. No reference is taken here.
    VideoTexture* none = texture;
    EXPECT_EQ(t.BackBuffer()->GetContainer(&none), VideoResult::NotFound);
    EXPECT_EQ(none, nullptr);
    // A bound texture survives its last outside reference.
    ASSERT_EQ(t.device->SetTexture(1, texture), VideoResult::Ok);
    // Creation gave one reference and the binding added a second, so dropping the caller's leaves
    // 1, held by the device. From here on the texture lives only through stage 1.
    EXPECT_EQ(texture->Release(), 1u);
    VideoTexture* bound = nullptr;
    EXPECT_EQ(t.device->GetTexture(1, &bound), VideoResult::Ok);
    EXPECT_EQ(bound, texture);
    // Returns the reference that GetTexture added; the binding still keeps the texture alive.
    bound->Release();
    // Unbinding drops the last reference, so neither pointer may be used after this line.
    EXPECT_EQ(t.device->SetTexture(1, nullptr), VideoResult::Ok);
    // No depth surface: NOTFOUND and null.
    TestDevice depthless(Windowed(16, 16, false));
    VideoSurface* depth = t.BackBuffer();
    EXPECT_EQ(depthless.device->GetDepthStencilSurface(&depth), VideoResult::NotFound);
    EXPECT_EQ(depth, nullptr);
}

// The device goes away first while the caller still holds a texture and a buffer. Both must be
// named in the log, and both must stay usable until their own last release.
TEST(SoftwareDevice, ReleasingTheDeviceWithLiveResourcesLogsThem) {
    // Held by pointer so that the device can be destroyed in the middle of the test, ahead of its
    // resources.
    auto t = std::make_unique<TestDevice>();
    LogCapture log;
    VideoTexture* texture = MakeTexture(t->device, 4, 4, 1, 0, VideoFormat::Dxt5, VideoPool::Managed);
    VideoVertexBuffer* buffer = nullptr;
    ASSERT_EQ(t->device->CreateVertexBuffer(48, 0, 0, VideoPool::Default, &buffer), VideoResult::Ok);
    EXPECT_EQ(t->device->SetStreamSource(0, buffer, 0, 24), VideoResult::Ok);
    t.reset();
    // Numbers are given in order of creation. The device's own surfaces come before these two, and
    // the reset test below finds the back buffer in the log as #1.
    EXPECT_TRUE(log.Has("texture #3"));
    EXPECT_TRUE(log.Has("vertex buffer #4"));
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), VideoResult::Ok);  // still usable, then released cleanly
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
    // A count of 0 also shows that the stream binding made above no longer holds the buffer once
    // the device is gone.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

// Locks must stay within the 64 bytes and return pointers into one fixed block of memory, whatever
// the flags, so that offsets from the first lock's address stay valid for the buffer's life.
TEST(SoftwareDevice, BufferLocksStayInsideAndNeverMove) {
    TestDevice t;
    LogCapture log;
    VideoVertexBuffer* buffer = nullptr;
    ASSERT_EQ(t.device->CreateVertexBuffer(64, usage::Dynamic | usage::WriteOnly, 0, VideoPool::Default, &buffer), VideoResult::Ok);
    // The address from this first lock is the reference point for every later pointer comparison.
    void* base = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &base, 0), VideoResult::Ok);
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
    struct Case { uint32_t offset, size, flags; int64_t expectedOffset; };  // -1: refused
    // Size 0 means up to the end, so offset 16 is fine but offset 64 leaves nothing and is
    // refused. 60 + 8 = 68 runs past the end. 0xFFFFFFF0 + 32 wraps to 16 in 32-bit arithmetic, so
    // a plain check of the sum would let it through. Discarding and reading only contradict each
    // other, and flag 0x1 is not accepted.
    const Case cases[] = {
        {0, 64, 0, 0}, {16, 0, 0, 16}, {60, 4, lockflags::NoOverwrite, 60}, {60, 8, 0, -1}, {64, 0, 0, -1},
        {0xFFFFFFF0, 32, 0, -1}, {8, 8, lockflags::NoOverwrite | lockflags::ReadOnly, 8}, {0, 0, lockflags::Discard, 0},
        {0, 0, lockflags::Discard | lockflags::ReadOnly, -1}, {0, 0, 0x1, -1},
    };
    for (const Case& c : cases) {
        // Starts non-null so that a refusal has to clear it, as with the textures above.
        void* data = base;
        const VideoResult result = buffer->Lock(c.offset, c.size, &data, c.flags);
        if (c.expectedOffset < 0) {
            EXPECT_EQ(result, VideoResult::InvalidCall) << c.offset << "+" << c.size;
            EXPECT_EQ(data, nullptr);
        } else {
            EXPECT_EQ(result, VideoResult::Ok) << c.offset << "+" << c.size;
            EXPECT_EQ(data, static_cast<uint8_t*>(base) + c.expectedOffset);
            EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
        }
    }
    // Bytes written near the end through no-overwrite survive a discard lock at 0; locks nest.
    void* tail = nullptr;
    // This lock stays open while the discard lock is taken. The discard may neither move the
    // memory nor wipe it, or the eight 0xAB bytes written through the first pointer would be lost.
    ASSERT_EQ(buffer->Lock(56, 8, &tail, lockflags::NoOverwrite), VideoResult::Ok);
    std::memset(tail, 0xAB, 8);
    void* head = nullptr;
    ASSERT_EQ(buffer->Lock(0, 8, &head, lockflags::Discard), VideoResult::Ok);
    EXPECT_EQ(static_cast<uint8_t*>(head) + 56, tail);
    EXPECT_EQ(static_cast<uint8_t*>(tail)[7], 0xAB);
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
    // Two locks were open, so two unlocks succeed and the third has nothing left to close.
    EXPECT_EQ(buffer->Unlock(), VideoResult::InvalidCall);
    buffer->Release();
    VideoIndexBuffer* indices = nullptr;
    // An empty index buffer, 32-bit indices and an unsupported vertex format code are each refused
    // at creation, so drawing never meets them.
    EXPECT_EQ(t.device->CreateIndexBuffer(0, 0, VideoFormat::Index16, VideoPool::Managed, &indices), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->CreateIndexBuffer(64, 0, VideoFormat::Index32, VideoPool::Managed, &indices), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->CreateVertexBuffer(64, 0, 0x7, VideoPool::Managed, &buffer), VideoResult::InvalidCall);
}

// A vertex layout set explicitly and one derived from a fixed format code occupy the same slot, so
// setting either replaces the other. The test first checks which element lists are accepted and
// how long they are, then how the slot behaves.
TEST(SoftwareDevice, LayoutsAndFixedFormatsShareOneSlot) {
    TestDevice t;
    LogCapture log;
    using E = VideoVertexElement;
    constexpr auto P = DeclUsage::Position, N = DeclUsage::Normal, C = DeclUsage::Color, T = DeclUsage::TexCoord;
    constexpr auto D = DeclMethod::Default;
    const E end = kVertexElementEnd;
    // An element holds stream, byte offset, type, method, usage and usage index, and each list
    // must finish with the end marker.
    const std::vector<std::vector<E>> layouts = {
        {{0, 0, DeclType::Short4, D, P, 0}, {0, 8, DeclType::Short4, D, N, 0}, {1, 0, DeclType::Color, D, C, 0}, end},
        {{0, 0, DeclType::Short4, D, P, 0}, {0, 8, DeclType::Short4, D, N, 0}, end},
        {{0, 0, DeclType::Short4, D, P, 0}, {1, 0, DeclType::Color, D, C, 0}, end},
        {{0, 0, DeclType::Float3, D, P, 0}, {0, 12, DeclType::Float3, D, N, 0}, {0, 24, DeclType::Float2, D, T, 0},
         {1, 0, DeclType::Color, D, C, 0}, end},
        {{0, 0, DeclType::Float3, D, P, 0}, {0, 12, DeclType::Float3, D, N, 0}, {0, 24, DeclType::Float2, D, T, 0}, end},
        {{0, 0, DeclType::Float3, D, P, 0}, {0, 12, DeclType::Color, D, C, 0}, {0, 16, DeclType::Float2, D, T, 0}, end},
    };
    // Bytes used in stream 0 alone. Two Short4 make 8 + 8 = 16, Float3 + Float3 + Float2 make 12 +
    // 12 + 8 = 32, and Float3 + Color + Float2 make 12 + 4 + 8 = 24. A colour in stream 1 adds
    // nothing.
    const uint32_t stream0Bytes[] = {16, 16, 8, 32, 32, 24};
    std::vector<VideoVertexLayout*> made;
    for (size_t i = 0; i < layouts.size(); ++i) {
        VideoVertexLayout* layout = nullptr;
        ASSERT_EQ(t.device->CreateVertexDeclaration(layouts[i].data(), &layout), VideoResult::Ok) << i;
        E read[8];
        // Passed in as the room in the array and returned as the number of elements, end marker
        // included. That is why the span below uses count - 1.
        uint32_t count = 8;
        ASSERT_EQ(layout->GetElements(read, &count), VideoResult::Ok);
        EXPECT_EQ(count, layouts[i].size());
        EXPECT_EQ(LayoutStreamBytes(std::span(read, count - 1), 0), stream0Bytes[i]) << i;
        made.push_back(layout);
    }
    std::vector<E> fixed;
    // FvfElements returns its list without the end marker. Code 322 gives a 24-byte vertex with a
    // colour second, and 0x112 a 32-byte vertex with a normal second.
    ASSERT_TRUE(FvfElements(322, &fixed));
    EXPECT_EQ(LayoutStreamBytes(fixed, 0), 24u);
    EXPECT_EQ(fixed[1].usage, C);
    ASSERT_TRUE(FvfElements(0x112, &fixed));
    EXPECT_EQ(LayoutStreamBytes(fixed, 0), 32u);
    EXPECT_EQ(fixed[1].usage, N);

    // Each list breaks one rule: stream above 1, type Float4, a method other than the default, an
    // unsupported usage, texture coordinate index 4, and the same usage and index twice. The last
    // has 17 elements and no end marker, so the search for the marker must be bounded or it would
    // run off the vector.
    const std::vector<std::vector<E>> refused = {
        {{2, 0, DeclType::Float3, D, P, 0}, end},
        {{0, 0, DeclType::Float4, D, P, 0}, end},
        {{0, 0, DeclType::Float3, DeclMethod(1), P, 0}, end},
        {{0, 0, DeclType::Float3, D, DeclUsage(1), 0}, end},
        {{0, 0, DeclType::Float2, D, T, 4}, end},
        {{0, 0, DeclType::Float3, D, P, 0}, {0, 12, DeclType::Float3, D, P, 0}, end},
        std::vector<E>(17, E{0, 0, DeclType::Float3, D, P, 0}),
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        // A live layout is the starting value, so a refusal must overwrite it with null. It is not
        // released here, because made still owns it.
        VideoVertexLayout* layout = made[0];
        EXPECT_EQ(t.device->CreateVertexDeclaration(refused[i].data(), &layout), VideoResult::InvalidCall) << i;
        EXPECT_EQ(layout, nullptr);
    }

    VideoVertexLayout* current = nullptr;
    ASSERT_EQ(t.device->SetVertexDeclaration(made[0]), VideoResult::Ok);
    ASSERT_EQ(t.device->SetFVF(0), VideoResult::Ok);
    EXPECT_EQ(t.device->GetVertexDeclaration(&current), VideoResult::Ok);
    EXPECT_EQ(current, made[0]);  // zero keeps the layout
    current->Release();
    // A non-zero code replaces the layout set above with one built from the code.
    ASSERT_EQ(t.device->SetFVF(322), VideoResult::Ok);
    EXPECT_EQ(t.device->GetVertexDeclaration(&current), VideoResult::Ok);
    EXPECT_NE(current, made[0]);
    uint32_t count = 8;
    E read[8];
    EXPECT_EQ(current->GetElements(read, &count), VideoResult::Ok);
    // Position, colour and texture coordinate, plus the end marker.
    EXPECT_EQ(count, 4u);
    current->Release();
    uint32_t fvfBits = 0;
    EXPECT_EQ(t.device->GetFVF(&fvfBits), VideoResult::Ok);
    EXPECT_EQ(fvfBits, 322u);
    EXPECT_EQ(t.device->SetFVF(fvf::Xyz), VideoResult::InvalidCall);

    VideoVertexBuffer* buffer = nullptr;
    ASSERT_EQ(t.device->CreateVertexBuffer(96, 0, fvf::Diffuse, VideoPool::Managed, &buffer), VideoResult::Ok);
    // A stride larger than the layout needs is legal; the extra bytes are skipped between
    // vertices.
    EXPECT_EQ(t.device->SetStreamSource(1, buffer, 0, 48), VideoResult::Ok);  // stride past the layout
    // Only streams 0 and 1 exist, matching the limit on layouts. The offset on the next line
    // equals the buffer's 96 bytes, so no vertex could start there.
    EXPECT_EQ(t.device->SetStreamSource(2, buffer, 0, 24), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->SetStreamSource(0, buffer, 96, 24), VideoResult::InvalidCall);
    buffer->Release();
    for (VideoVertexLayout* layout : made) layout->Release();
}

// A clear covers the overlap of its rectangles, the viewport and, when enabled, the scissor.
// Colour, depth and stencil are checked pixel by pixel, so a stray write outside that area fails
// as surely as a missed one inside.
TEST(SoftwareDevice, ClearsTouchOnlyTheirPixelsAndOnlyExistingBuffers) {
    struct Case {
        const char* name;
        bool scissor;
        VideoViewport viewport;
        std::vector<VideoRect> rects;
        VideoRect expected;  // the cleared area
    };
    // Viewports are given as x, y, width, height, but rectangles as left, top, right, bottom. In
    // the third case the viewport at 4, 4 of size 8 x 8 spans 4 to 12, and meeting it with 0, 0,
    // 10, 30 leaves 4, 4, 10, 12.
    const Case cases[] = {
        {"whole viewport", false, {0, 0, 16, 16, 0, 1}, {}, {0, 0, 16, 16}},
        {"rectangle", false, {0, 0, 16, 16, 0, 1}, {{2, 3, 6, 9}}, {2, 3, 6, 9}},
        {"rectangle past the viewport", false, {4, 4, 8, 8, 0, 1}, {{0, 0, 10, 30}}, {4, 4, 10, 12}},
        {"viewport only", false, {4, 4, 8, 8, 0, 1}, {}, {4, 4, 12, 12}},
        {"scissor", true, {0, 0, 16, 16, 0, 1}, {{0, 0, 16, 16}}, {1, 2, 5, 7}},
    };
    for (const Case& c : cases) {
        // A new device per case starts with all its buffers at zero, which the checks outside the
        // cleared area rely on.
        TestDevice t;
        ASSERT_EQ(t.device->SetViewport(&c.viewport), VideoResult::Ok);
        const VideoRect scissor{1, 2, 5, 7};
        EXPECT_EQ(t.device->SetScissorRect(&scissor), VideoResult::Ok);
        // The scissor rectangle is set in every case but enabled only in the last, so the others
        // also show that a disabled scissor has no effect.
        EXPECT_EQ(t.device->SetRenderState(RenderState::ScissorTestEnable, c.scissor ? 1 : 0),
                  VideoResult::Ok);
        // Count and pointer must agree, so an empty list is passed as 0 with null.
        ASSERT_EQ(t.device->Clear(uint32_t(c.rects.size()), c.rects.empty() ? nullptr : c.rects.data(),
                                  clearflags::Target | clearflags::ZBuffer | clearflags::Stencil, 0x80112233, 0.5f, 0x5A),
                  VideoResult::Ok);
        VideoSurface* depth = nullptr;
        EXPECT_EQ(t.device->GetDepthStencilSurface(&depth), VideoResult::Ok);
        const auto colour = Read(t.BackBuffer());
        const auto depthImage = Read(depth);
        depth->Release();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Right and bottom edges are exclusive, so a rectangle from 2 to 6 covers pixels 2
                // to 5.
                const bool inside = x >= c.expected.left && x < c.expected.right && y >= c.expected.top && y < c.expected.bottom;
                ASSERT_EQ(colour.colour[y * 16 + x], inside ? 0x80112233u : 0u) << c.name << " at " << x << ", " << y;
                // 0.5 * 0xFFFFFF is 8388607.5, which rounds up to 0x800000; truncating would give
                // 0x7FFFFF and fail.
                ASSERT_EQ(depthImage.depth[y * 16 + x], inside ? 0x800000u : 0u) << c.name;
                ASSERT_EQ(depthImage.stencil[y * 16 + x], inside ? 0x5A : 0) << c.name;
            }
        }
    }
}

// Asking to clear a buffer that does not exist is not an error, and the buffers that do exist are
// still cleared. Malformed arguments are refused all the same.
TEST(SoftwareDevice, ClearFlagsForAbsentBuffersAreIgnored) {
    // D16 has no stencil bits, so the stencil flag below has nothing to act on. Depth 1.0 becomes
    // the 16-bit maximum, 0xFFFF.
    TestDevice t(Windowed(16, 16, true, VideoFormat::D16));
    ASSERT_EQ(t.device->Clear(0, nullptr, clearflags::ZBuffer | clearflags::Stencil, 0, 1.0f, 0), VideoResult::Ok);
    VideoSurface* depth = nullptr;
    EXPECT_EQ(t.device->GetDepthStencilSurface(&depth), VideoResult::Ok);
    const auto depthImage = Read(depth);
    EXPECT_EQ(depthImage.depth[0], 0xFFFFu);
    EXPECT_TRUE(depthImage.stencil.empty());
    depth->Release();

    VideoTexture* target = MakeTexture(t.device, 16, 16, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default);
    EXPECT_EQ(t.device->SetRenderTarget(0, Level0(target)), VideoResult::Ok);
    // With no depth surface attached, the depth flag in the next clear is ignored and the colour
    // part still runs.
    EXPECT_EQ(t.device->SetDepthStencilSurface(nullptr), VideoResult::Ok);
    ASSERT_EQ(t.device->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF00FF00, 1.0f, 0), VideoResult::Ok);
    // Index 255 is the last pixel of 16 x 16, so the clear reached the far corner.
    EXPECT_EQ(Read(Level0(target)).colour[255], 0xFF00FF00u);
    // The back buffer is bound again first so that the device lets go of the target before its
    // release.
    EXPECT_EQ(t.device->SetRenderTarget(0, t.BackBuffer()), VideoResult::Ok);
    target->Release();
    LogCapture log;
    const VideoRect r{0, 0, 1, 1};
    // Refused in turn: a count without rectangles, rectangles without a count, an unknown flag,
    // and a depth above 1. Depth is still detached here, so 1.5 is rejected for its value even
    // though no buffer would receive it.
    EXPECT_EQ(t.device->Clear(1, nullptr, clearflags::Target, 0, 0, 0), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->Clear(0, &r, clearflags::Target, 0, 0, 0), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->Clear(0, nullptr, 0x8, 0, 0, 0), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->Clear(0, nullptr, clearflags::ZBuffer, 0, 1.5f, 0), VideoResult::InvalidCall);
}

// Binding a target replaces the viewport and scissor with the full size of the new target. Without
// that, values chosen for a larger target could reach beyond a smaller one.
TEST(SoftwareDevice, RenderTargetsResetViewportAndScissor) {
    TestDevice t;
    LogCapture log;
    VideoTexture* target = MakeTexture(t.device, 8, 4, 1, usage::RenderTarget, VideoFormat::X8R8G8B8, VideoPool::Default);
    const VideoViewport small{1, 1, 4, 4, 0.25f, 0.75f};
    ASSERT_EQ(t.device->SetViewport(&small), VideoResult::Ok);
    const VideoRect scissor{2, 2, 40, 40};
    ASSERT_EQ(t.device->SetScissorRect(&scissor), VideoResult::Ok);
    VideoRect stored;
    EXPECT_EQ(t.device->GetScissorRect(&stored), VideoResult::Ok);
    EXPECT_EQ(stored.right, 16);  // clipped to the target
    // The target is 8 x 4, smaller than the 16 x 16 back buffer, and neither the small viewport
    // nor its depth range may carry over.
    ASSERT_EQ(t.device->SetRenderTarget(0, Level0(target)), VideoResult::Ok);
    VideoViewport viewport;
    EXPECT_EQ(t.device->GetViewport(&viewport), VideoResult::Ok);
    EXPECT_EQ(viewport.width, 8u);
    EXPECT_EQ(viewport.height, 4u);
    EXPECT_EQ(viewport.minZ, 0.0f);
    EXPECT_EQ(viewport.maxZ, 1.0f);
    EXPECT_EQ(t.device->GetScissorRect(&stored), VideoResult::Ok);
    EXPECT_EQ(stored.right, 8);
    EXPECT_EQ(stored.bottom, 4);
    // 4 + 8 = 12 runs past the target's width of 8, and unlike a scissor, which is clipped, such a
    // viewport is refused. The second fails because its depth range ends above 1.
    const VideoViewport outside{4, 0, 8, 4, 0, 1}, badDepth{0, 0, 8, 4, 0, 1.5f};
    EXPECT_EQ(t.device->SetViewport(&outside), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->SetViewport(&badDepth), VideoResult::InvalidCall);
    // There is a single target slot, and it can never be empty.
    EXPECT_EQ(t.device->SetRenderTarget(1, t.BackBuffer()), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->SetRenderTarget(0, nullptr), VideoResult::InvalidCall);
    // An X8R8G8B8 target reads alpha 255.
    EXPECT_EQ(t.device->Clear(0, nullptr, clearflags::Target, 0x00123456, 1.0f, 0), VideoResult::Ok);
    EXPECT_EQ(Read(Level0(target)).colour[0], 0xFF123456u);
    EXPECT_EQ(t.device->SetRenderTarget(0, t.BackBuffer()), VideoResult::Ok);
    target->Release();
}

// Copies a pattern at 1:1 and at 2:1, reading back every pixel to fix which source pixel each
// destination pixel takes.
TEST(SoftwareDevice, StretchRectSamplesThePixelUnderEachCentre) {
    TestDevice t;
    LogCapture log;
    VideoTexture* target = MakeTexture(t.device, 8, 8, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default);
    VideoTexture* small = MakeTexture(t.device, 4, 4, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default);
    // Back buffer: pixel (x, y) = alpha x, red y, blue 0x40.
    EXPECT_EQ(t.device->SetRenderTarget(0, t.BackBuffer()), VideoResult::Ok);
    // Clears of one pixel each paint the pattern without any drawing. Alpha holds x and red holds
    // y, so each colour names the position it came from.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const VideoRect r{x, y, x + 1, y + 1};
            EXPECT_EQ(t.device->Clear(1, &r, clearflags::Target, uint32_t(x) << 24 | uint32_t(y) << 16 | 0x40,
                                      1.0f, 0),
                      VideoResult::Ok);
        }
    }
    // An 8 x 8 part copied 1:1, so destination 0, 0 must come from 4, 2 and every other pixel
    // keeps that shift.
    const VideoRect source{4, 2, 12, 10};
    ASSERT_EQ(t.device->StretchRect(t.BackBuffer(), &source, Level0(target), nullptr, TextureFilter::None), VideoResult::Ok);
    const auto exact = Read(Level0(target));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(exact.colour[y * 8 + x], uint32_t(x + 4) << 24 | uint32_t(y + 2) << 16 | 0x40);
    }
    // 2:1: destination pixel i takes source pixel 2i + 1.
    ASSERT_EQ(t.device->StretchRect(Level0(target), nullptr, Level0(small), nullptr, TextureFilter::Point), VideoResult::Ok);
    const auto half = Read(Level0(small));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(half.colour[y * 4 + x], exact.colour[(2 * y + 1) * 8 + 2 * x + 1]);
    }
    VideoSurface* depth = nullptr;
    EXPECT_EQ(t.device->GetDepthStencilSurface(&depth), VideoResult::Ok);
    const VideoRect outside{10, 10, 20, 12};
    // Refused in turn: one surface as both source and destination, a source rectangle whose right
    // edge of 20 passes the 16 pixel width, a depth surface as source, and linear filtering.
    EXPECT_EQ(t.device->StretchRect(Level0(target), nullptr, Level0(target), nullptr, TextureFilter::None), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->StretchRect(t.BackBuffer(), &outside, Level0(target), nullptr, TextureFilter::None), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->StretchRect(depth, nullptr, Level0(target), nullptr, TextureFilter::None), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->StretchRect(t.BackBuffer(), nullptr, Level0(target), nullptr, TextureFilter::Linear), VideoResult::InvalidCall);
    depth->Release();
    small->Release();
    target->Release();
}

// Follows a device from loss, through resets refused while something still holds a reference, to a
// reset that works. Managed contents must survive all of it, while back buffer and render states
// return to their defaults.
TEST(SoftwareDevice, LossThenResetRefusedWhileATargetLivesThenRestored) {
    TestDevice t;
    LogCapture log;
    VideoTexture* managed = MakeTexture(t.device, 4, 4, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed);
    VideoLockedRect locked;
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
    // Word 5 of a 4 x 4 texture is pixel 1, 1. It is read again after the reset.
    static_cast<uint32_t*>(locked.bits)[5] = 0x12345678;
    EXPECT_EQ(managed->UnlockRect(0), VideoResult::Ok);
    VideoTexture* target = MakeTexture(t.device, 8, 8, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default);
    EXPECT_EQ(t.device->Clear(0, nullptr, clearflags::Target, 0xFF0000FF, 1.0f, 0), VideoResult::Ok);
    // Any value other than the default would do; the check after the reset looks for its
    // disappearance.
    EXPECT_EQ(t.device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::Cw)), VideoResult::Ok);

    // The argument is the number of TestCooperativeLevel polls that still answer lost. The third
    // poll below answers that a reset is possible, and that answer holds until one succeeds.
    t.device->InjectLoss(2);
    EXPECT_EQ(t.device->Present(nullptr, nullptr, 0), VideoResult::DeviceLost);
    EXPECT_EQ(t.device->TestCooperativeLevel(), VideoResult::DeviceLost);
    EXPECT_EQ(t.device->Clear(0, nullptr, clearflags::Target, 0xFFFFFFFF, 1.0f, 0), VideoResult::Ok);  // does nothing
    // A lost device accepts drawing and drops it before the usual checks: there is no scene and no
    // layout here, yet the call returns Ok.
    EXPECT_EQ(t.device->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), VideoResult::Ok);
    EXPECT_EQ(t.device->TestCooperativeLevel(), VideoResult::DeviceLost);
    EXPECT_EQ(t.device->TestCooperativeLevel(), VideoResult::DeviceNotReset);
    EXPECT_EQ(t.device->TestCooperativeLevel(), VideoResult::DeviceNotReset);
    // Still the blue from before the loss, which proves that the white clear was skipped.
    EXPECT_EQ(Read(t.BackBuffer()).colour[0], 0xFF0000FFu);

    auto params = Windowed(32, 16);
    // The target lives in the default pool, so it must be released before a reset. The managed
    // texture also lives but does not stand in the way.
    EXPECT_EQ(t.device->Reset(&params), VideoResult::InvalidCall);
    EXPECT_TRUE(log.Has("target texture #"));
    // This get adds a reference that the caller must give back, and it alone blocks the second
    // attempt once the target has gone.
    VideoSurface* heldBackBuffer = nullptr;
    EXPECT_EQ(t.device->GetBackBuffer(0, 0, &heldBackBuffer), VideoResult::Ok);
    target->Release();
    EXPECT_EQ(t.device->Reset(&params), VideoResult::InvalidCall);  // the old back buffer is still referenced
    EXPECT_TRUE(log.Has("colour surface #1"));
    heldBackBuffer->Release();
    // Succeeds only now that no outside reference is left to the target or the old back buffer.
    // The device is usable again from here.
    ASSERT_EQ(t.device->Reset(&params), VideoResult::Ok);
    EXPECT_EQ(t.device->TestCooperativeLevel(), VideoResult::Ok);
    uint32_t cull = 0;
    EXPECT_EQ(t.device->GetRenderState(RenderState::CullMode, &cull), VideoResult::Ok);
    EXPECT_EQ(cull, uint32_t(CullMode::Ccw));
    const auto back = Read(t.BackBuffer());
    EXPECT_EQ(back.width, 32u);
    EXPECT_EQ(back.colour[0], 0u);
    VideoViewport viewport;
    EXPECT_EQ(t.device->GetViewport(&viewport), VideoResult::Ok);
    EXPECT_EQ(viewport.width, 32u);
    EXPECT_EQ(managed->LockRect(0, &locked, nullptr, lockflags::ReadOnly), VideoResult::Ok);
    EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[5], 0x12345678u);
    EXPECT_EQ(managed->UnlockRect(0), VideoResult::Ok);
    managed->Release();
    EXPECT_EQ(t.device->Present(nullptr, nullptr, 0), VideoResult::Ok);
}

// Presents the same back buffer twice, first with the initial ramp and then with a custom one, and
// compares the dumped PNG files. The ramp affects only the frame that goes out, never the stored
// pixels.
TEST(SoftwareDevice, PresentAppliesTheGammaRampAndDumpsFrames) {
    const std::string folder = TempPath("frames");
    std::filesystem::remove_all(folder);
    // The variable is read while the device is being built: it is removed again before the first
    // Present, yet both frames are dumped. Unsetting it keeps later devices in this process from
    // dumping too.
    setenv("BRAZENFALL_DUMP_FRAMES", folder.c_str(), 1);
    TestDevice t(Windowed(4, 2));
    unsetenv("BRAZENFALL_DUMP_FRAMES");
    // Several alpha values are mixed in to show that alpha plays no part in the output colours.
    const uint32_t pixels[8] = {0xFF000000, 0xFFFFFFFF, 0x80FF0000, 0x0000FF00, 0xFF0000FF, 0xFF102030, 0xFF808080, 0xFF7F7F7F};
    for (int i = 0; i < 8; ++i) {
        const VideoRect r{i % 4, i / 4, i % 4 + 1, i / 4 + 1};
        EXPECT_EQ(t.device->Clear(1, &r, clearflags::Target, pixels[i], 1.0f, 0), VideoResult::Ok);
    }
    ASSERT_EQ(t.device->Present(nullptr, nullptr, 0), VideoResult::Ok);
    VideoGammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 0 to 255 over the full 16 bits, since 255 * 257 = 65535. The
        // output takes the high byte of each entry.
        ramp.red[i] = uint16_t((255 - i) * 257);  // inverted red
        ramp.green[i] = uint16_t(i * 128);        // half green
        ramp.blue[i] = 0xFFFF;                    // full blue
    }
    t.device->SetGammaRamp(0, 0, &ramp);
    ASSERT_EQ(t.device->Present(nullptr, nullptr, 0), VideoResult::Ok);
    const std::string last = TempPath("last.png");
    ASSERT_TRUE(t.device->WriteFramePng(last));

    const uint32_t identity[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0x808080, 0x7F7F7F};
    // For 0x102030, red is 255 - 16 = 239 or 0xEF, green is 32 * 128 = 0x1000 with high byte 0x10,
    // and blue is 0xFF, giving 0xEF10FF.
    const uint32_t ramped[8] = {0xFF00FF, 0x007FFF, 0x0000FF, 0xFF7FFF, 0xFF00FF, 0xEF10FF, 0x7F40FF, 0x803FFF};
    uint32_t w = 0, h = 0;
    // Frame numbers start at 1 and go up with each Present, so the first file has the initial ramp
    // and the second the custom one.
    const auto first = ReadPng(folder + "/frame-000001.png", &w, &h);
    const auto second = ReadPng(folder + "/frame-000002.png", &w, &h);
    const auto written = ReadPng(last, &w, &h);
    ASSERT_EQ(first.size(), 8u);
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(first[i], identity[i]) << i;
        EXPECT_EQ(second[i], ramped[i]) << i;
        EXPECT_EQ(written[i], ramped[i]) << i;
    }
    EXPECT_EQ(Read(t.BackBuffer()).colour[2], 0x80FF0000u);  // the back buffer keeps its content and alpha
    const std::string withAlpha = TempPath("alpha.png");
    EXPECT_TRUE(SoftwareDevice::WriteSurfacePng(t.BackBuffer(), withAlpha, true));
    std::filesystem::remove_all(folder);
    std::filesystem::remove(last);
    std::filesystem::remove(withAlpha);
}

// BeginScene and EndScene must alternate, and Present is refused while a scene is open. Drawing
// with no layout set fails and says so in the log.
TEST(SoftwareDevice, SceneBracketAndDisplayMode) {
    TestDevice t;
    LogCapture log;
    EXPECT_EQ(t.device->EndScene(), VideoResult::InvalidCall);
    ASSERT_EQ(t.device->BeginScene(), VideoResult::Ok);
    EXPECT_EQ(t.device->BeginScene(), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->Present(nullptr, nullptr, 0), VideoResult::InvalidCall);
    EXPECT_EQ(t.device->DrawPrimitive(PrimitiveKind::TriangleList, 0, 2), VideoResult::InvalidCall);
    EXPECT_TRUE(log.Has("no vertex layout"));
    EXPECT_EQ(t.device->DrawIndexedPrimitive(PrimitiveKind::TriangleList, 0, 0, 4, 0, 70000), VideoResult::InvalidCall);
    ASSERT_EQ(t.device->EndScene(), VideoResult::Ok);
    VideoDisplayMode mode;
    ASSERT_EQ(t.device->GetDisplayMode(0, &mode), VideoResult::Ok);
    EXPECT_EQ(mode.format, VideoFormat::X8R8G8B8);
    // The display mode belongs to the adapter and does not follow the back buffer, which is 16
    // pixels wide here.
    EXPECT_EQ(mode.width, 640u);
    EXPECT_NE(t.factory->GetAdapterMonitor(0), 0u);
}

// One thread creates, fills and releases resources while the other draws empty scenes and presents
// them. The two share only the device, so its creation and release paths have to allow calls from
// a second thread during a frame.
TEST(SoftwareDevice, ResourcesFilledFromASecondThreadWhileTheFirstPresents) {
    TestDevice t;
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i) {
            VideoTexture* texture = nullptr;
            VideoVertexBuffer* buffer = nullptr;
            if (!Succeeded(t.device->CreateTexture(16, 16, 0, 0, VideoFormat::Dxt1, VideoPool::Managed, &texture))) continue;
            VideoLockedRect locked;
            EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
            // A 16 x 16 DXT1 level has 4 rows of blocks, so the fill covers pitch * 4 = 32 * 4 =
            // 128 bytes, the whole level.
            std::memset(locked.bits, i, size_t(locked.pitch) * 4);
            EXPECT_EQ(texture->UnlockRect(0), VideoResult::Ok);
            // 240 bytes hold ten of the 24-byte vertices that code 322 describes.
            EXPECT_EQ(t.device->CreateVertexBuffer(240, usage::WriteOnly, 322, VideoPool::Managed, &buffer),
                      VideoResult::Ok);
            void* data = nullptr;
            EXPECT_EQ(buffer->Lock(0, 0, &data, 0), VideoResult::Ok);
            std::memset(data, i, 240);
            EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
            texture->Release();
            buffer->Release();
        }
    });
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(t.device->BeginScene(), VideoResult::Ok);
        EXPECT_EQ(t.device->SetRenderState(RenderState::AlphaRef, uint32_t(i)), VideoResult::Ok);
        EXPECT_EQ(t.device->Clear(0, nullptr, clearflags::Target, uint32_t(i), 1.0f, 0), VideoResult::Ok);
        EXPECT_EQ(t.device->EndScene(), VideoResult::Ok);
        EXPECT_EQ(t.device->Present(nullptr, nullptr, 0), VideoResult::Ok);
    }
    // Must come before the device goes out of scope, because the loader uses it by reference; an
    // unjoined std::thread would also end the process when destroyed.
    loader.join();
    EXPECT_EQ(t.device->PresentedFrames(), 50u);
}

// Connects a frame sink through the factory options and checks that a presented frame can be
// copied out of it. The factory and device are made by hand so that the test keeps its own pointer
// to the sink.
TEST(SoftwareDevice, PresentHandsEachFrameToTheSink) {
    auto sink = std::make_shared<HeadlessFrameSink>();
    SoftwareFactoryOptions options;
    options.frameSink = sink;
    VideoFactory* factory = CreateSoftwareFactory(options);
    auto params = Windowed(2, 2);
    params.presentationInterval = presentinterval::One;
    VideoDevice* device = nullptr;
    ASSERT_EQ(factory->CreateDevice(0, DeviceKind::Hardware, 1, createflags::SoftwareVertexProcessing, &params, &device),
              VideoResult::Ok);
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0, number = 0;
    // Before the first Present the sink has nothing to copy and says so by returning false.
    EXPECT_FALSE(sink->CopyFrame(&pixels, &w, &h, &number));
    EXPECT_EQ(device->Clear(0, nullptr, clearflags::Target, 0xFF336699, 1.0f, 0), VideoResult::Ok);
    // Present runs on a thread of its own, and the join guarantees that it has finished before the
    // copy below.
    std::thread presenter([&] { EXPECT_EQ(device->Present(nullptr, nullptr, 0), VideoResult::Ok); });
    presenter.join();
    ASSERT_TRUE(sink->CopyFrame(&pixels, &w, &h, &number));
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(w, 2u);
    // Four pixels for the 2 x 2 frame, with the alpha byte still in place, unlike the PNG
    // comparison above, which masks it off.
    EXPECT_EQ(pixels, std::vector<uint32_t>(4, 0xFF336699));
    device->Release();
    factory->Release();
}
