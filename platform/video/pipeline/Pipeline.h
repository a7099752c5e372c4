#pragma once
// The drawing pipeline: takes complete draws (fetched vertices, a snapshot of
// every state, constant and texture view the pixels need) and runs the vertex
// stage at the call (a large draw in chunks shared with the workers, joined
// before Draw returns). Clipping, set-up and binning into 64x64 tiles run
// on its own workers in batches that start while the caller queues more; tiles
// are rasterised one worker per tile, each tile's commands in submission order:
// the image is identical for any worker count.
// Not thread-safe: the device serialises calls. Texture and target memory named
// by queued work must stay unchanged until Finish returns.
#include "platform/video/pipeline/PipelineTypes.h"
#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/Sampler.h"
#include "platform/video/pipeline/VertexStage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::pipeline {

constexpr int32_t kTileSize = 64;
constexpr int32_t kSubPixelBits = 8;  // positions snap to 1/256 pixel
constexpr int kMaxWorkers = 16;

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct Viewport {
    int32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct ColourTarget {
    uint8_t* bgra = nullptr;
    int32_t width = 0, height = 0, pitchBytes = 0;
};

// D24: 32-bit words, depth in the low 24 bits, the top byte (stencil) kept.
// D16: 16-bit words. D16InWord: 16-bit values in 32-bit words, the top 16 bits
// kept (as D24 handles them). No data: no depth surface, so no depth test.
struct DepthTarget {
    void* data = nullptr;
    DepthFormat format = DepthFormat::D24;
    int32_t width = 0, height = 0, pitchBytes = 0;
};

struct DrawCall {
    PrimitiveType type = PrimitiveType::TriangleList;
    uint32_t primitiveCount = 0;
    std::vector<VertexInput> vertices;
    uint32_t presentMask = InputBit(kInputPosition);
    std::vector<uint32_t> indices;  // into vertices; empty: vertices in order

    std::shared_ptr<const VertexProgram> vertexProgram;  // null: fixed function
    Float4 vertexConstants[kVertexConstantCount];
    FfpVertexState ffp;  // textureTransformFlags also give PROJECTED under a program

    std::shared_ptr<const PixelProgram> pixelProgram;  // null: stage combiner
    Float4 pixelConstants[kPixelConstantCount];
    StageWords stages[kStageCount];
    uint32_t textureFactor = 0xFFFFFFFF;
    TextureView textures[kStageCount];
    SamplerState samplers[kStageCount];

    OutputState output;
    CullMode cullMode = CullMode::Ccw;
    Viewport viewport;
    bool scissorTest = false;
    Rect scissor;
    ColourTarget colour;
    DepthTarget depth;
    std::vector<std::shared_ptr<const void>> keepAlive;  // held until the draw completes
};

// Depth 0..1 (NaN as 0) at the format's precision, rounded to nearest.
uint32_t QuantiseDepth(float z, DepthFormat format);

constexpr uint32_t kClearTarget = 1, kClearDepth = 2, kClearStencil = 4;

// Workers: BRAZENFALL_VIDEO_WORKERS when it holds 1..16, else online cores minus two, within 1..16.
int DefaultWorkerCount();

class Pipeline {
public:
    explicit Pipeline(int workerCount = DefaultWorkerCount());
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Completes queued work, then runs with the given number of workers (clamped to 1..16).
    void SetWorkerCount(int workerCount);
    int WorkerCount() const;

    // Completes queued work, then keeps the hot loops on the SSE2 baseline even
    // where AVX2 runs (the images are the same). Starts as BRAZENFALL_VIDEO_BASELINE says.
    void ForceBaseline(bool baseline);
    bool UsesAvx2() const;

    // False with one log line when nothing is drawn (bad counts or indices,
    // unsupported combiner). Count 0 draws nothing and succeeds.
    [[nodiscard]] bool Draw(const DrawCall& call);
    // Queued like draws; rect is clipped to the target. keepAlive is held until the clear completes.
    void Clear(const ColourTarget& colour, const DepthTarget& depth, const Rect& rect, uint32_t flags,
               uint32_t colourWord, float z, uint8_t stencil, std::vector<std::shared_ptr<const void>> keepAlive = {});
    // Completes all queued work.
    void Finish();
    // Names the work queued so far: WaitFor(ticket) completes it (and perhaps
    // more), returning at once when that is complete. Tickets grow with the queue.
    uint64_t Ticket() const;
    void WaitFor(uint64_t ticket);
    // How often the caller has waited for queued work: calls of Finish and
    // WaitFor, and target changes, that found work of theirs still queued.
    uint64_t CallerWaits() const;

    // Completes queued work, then lets the rectangle path (RectangleQuad in
    // Raster.h) take the draws it recognises, or sends every draw the general
    // way (for tests: the images are the same). Starts enabled.
    void EnableRectanglePath(bool enabled);
    // Textured two-triangle draws set up so far that the rectangle path took,
    // and those it refused (with the path enabled), counted once set up.
    uint64_t RectangleDraws() const;
    uint64_t RectangleRefusals() const;

    void SetLogSink(std::function<void(const std::string&)> sink);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The per-thread floating-point mode of device work: flush-to-zero and
// denormals-are-zero, all exceptions masked, round to nearest.
constexpr uint32_t kDeviceMxcsr = 0x9FC0;

class ScopedDeviceFpMode {
public:
    ScopedDeviceFpMode();
    ~ScopedDeviceFpMode();
    ScopedDeviceFpMode(const ScopedDeviceFpMode&) = delete;
    ScopedDeviceFpMode& operator=(const ScopedDeviceFpMode&) = delete;
private:
    uint32_t saved_;
};

}  // namespace platform::pipeline
