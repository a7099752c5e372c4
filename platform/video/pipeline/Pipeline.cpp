#include "platform/video/pipeline/Pipeline.h"

#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/pipeline/Raster.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>
#include <xmmintrin.h>

namespace platform::pipeline {

ScopedDeviceFpMode::ScopedDeviceFpMode() : saved_(_mm_getcsr()) { _mm_setcsr(kDeviceMxcsr); }
ScopedDeviceFpMode::~ScopedDeviceFpMode() { _mm_setcsr(saved_); }

int DefaultWorkerCount() {
    if (const char* text = std::getenv("BRAZENFALL_VIDEO_WORKERS")) {
        int value = 0;
        const char* end = text + std::strlen(text);
        const auto result = std::from_chars(text, end, value);
        if (result.ec == std::errc() && result.ptr == end && value >= 1 && value <= kMaxWorkers) {
            return value;
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN) - 2;
    return online < 1 ? 1 : (online > kMaxWorkers ? kMaxWorkers : static_cast<int>(online));
}

namespace {

constexpr uint32_t kKindShift = 30;
constexpr uint32_t kKindTriangle = 0, kKindLine = 1, kKindClear = 2;
constexpr size_t kMaxQueuedPrimitives = 1u << 18;  // full bins complete before more is queued
constexpr size_t kMaxQueuedDraws = 4096;

uint64_t VerticesNeeded(PrimitiveType type, uint64_t count) {
    switch (type) {
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::LineList: return count * 2;
    default: return count + 2;
    }
}

bool ValidTexture(const TextureView& t) {
    if (t.levelCount < 0 || t.levelCount > kMaxTextureLevels) return false;
    for (int32_t i = 0; i < t.levelCount; ++i) {
        const TextureLevel& l = t.levels[i];
        if (l.bgra == nullptr || l.width <= 0 || l.height <= 0 || l.pitchBytes < l.width * 4) return false;
    }
    return true;
}

}  // namespace

struct Pipeline::State {
    // Queue of the current target; rebuilt when the target changes.
    std::vector<DrawRecord> draws;
    std::vector<TrianglePrim> triangles;
    std::vector<LinePrim> lines;
    std::vector<ClearRecord> clears;
    std::vector<std::vector<uint32_t>> tiles;
    int32_t tilesX = 0, tilesY = 0;
    const void* targetKey[2] = {nullptr, nullptr};
    size_t queued = 0;

    std::function<void(const std::string&)> log;

    // Workers.
    int workerCount = 1;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    uint64_t generation = 0;
    bool quit = false;
    int busy = 0;
    std::vector<uint32_t> active;
    std::atomic<size_t> next{0};

    void Log(const std::string& line) {
        if (log) {
            log(line);
        } else {
            std::fprintf(stderr, "video: %s\n", line.c_str());
        }
    }

    void RunTile(uint32_t tile) {
        const int32_t tx = static_cast<int32_t>(tile % static_cast<uint32_t>(tilesX));
        const int32_t ty = static_cast<int32_t>(tile / static_cast<uint32_t>(tilesX));
        const Rect rect{tx * kTileSize, ty * kTileSize, (tx + 1) * kTileSize, (ty + 1) * kTileSize};
        for (const uint32_t command : tiles[tile]) {
            const uint32_t index = command & ((1u << kKindShift) - 1);
            switch (command >> kKindShift) {
            case kKindTriangle: RasteriseTriangle(triangles[index], draws[triangles[index].draw], rect); break;
            case kKindLine: RasteriseLine(lines[index], draws[lines[index].draw], rect); break;
            default: RunClear(clears[index], rect); break;
            }
        }
    }

    void WorkerLoop() {
        _mm_setcsr(kDeviceMxcsr);
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quit || generation != seen; });
            if (quit) return;
            seen = generation;
            lock.unlock();
            for (size_t i = next.fetch_add(1); i < active.size(); i = next.fetch_add(1)) {
                RunTile(active[i]);
            }
            lock.lock();
            if (--busy == 0) done.notify_all();
        }
    }

    void StartWorkers() {
        quit = false;
        for (int i = 0; i < workerCount; ++i) threads.emplace_back([this] { WorkerLoop(); });
    }

    void StopWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }

    void Bin(const Rect& bounds, uint32_t command) {
        const int32_t x0 = bounds.left / kTileSize, x1 = (bounds.right - 1) / kTileSize;
        const int32_t y0 = bounds.top / kTileSize, y1 = (bounds.bottom - 1) / kTileSize;
        for (int32_t ty = y0; ty <= y1; ++ty) {
            for (int32_t tx = x0; tx <= x1; ++tx) tiles[static_cast<size_t>(ty * tilesX + tx)].push_back(command);
        }
        ++queued;
    }

    void Finish() {
        if (queued == 0) return;
        active.clear();
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (!tiles[i].empty()) active.push_back(static_cast<uint32_t>(i));
        }
        if (threads.empty()) StartWorkers();
        {
            std::unique_lock<std::mutex> lock(mutex);
            next.store(0);
            busy = workerCount;
            ++generation;
            wake.notify_all();
            done.wait(lock, [&] { return busy == 0; });
        }
        draws.clear();
        triangles.clear();
        lines.clear();
        clears.clear();
        for (std::vector<uint32_t>& t : tiles) t.clear();
        queued = 0;
    }

    // Makes the queue target this colour and depth surface.
    void UseTarget(const ColourTarget& colour, const DepthTarget& depth) {
        if (targetKey[0] == colour.bgra && targetKey[1] == depth.data && !tiles.empty()) return;
        Finish();
        targetKey[0] = colour.bgra;
        targetKey[1] = depth.data;
        const int32_t w = colour.width > depth.width ? colour.width : depth.width;
        const int32_t h = colour.height > depth.height ? colour.height : depth.height;
        tilesX = (w + kTileSize - 1) / kTileSize;
        tilesY = (h + kTileSize - 1) / kTileSize;
        tiles.assign(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY), {});
    }
};

Pipeline::Pipeline(int workerCount) : state_(std::make_unique<State>()) {
    state_->workerCount = workerCount < 1 ? 1 : (workerCount > kMaxWorkers ? kMaxWorkers : workerCount);
}

Pipeline::~Pipeline() {
    Finish();
    state_->StopWorkers();
}

void Pipeline::SetWorkerCount(int workerCount) {
    Finish();
    state_->StopWorkers();
    state_->workerCount = workerCount < 1 ? 1 : (workerCount > kMaxWorkers ? kMaxWorkers : workerCount);
}

int Pipeline::WorkerCount() const { return state_->workerCount; }

void Pipeline::SetLogSink(std::function<void(const std::string&)> sink) { state_->log = std::move(sink); }

void Pipeline::Finish() {
    ScopedDeviceFpMode mode;
    state_->Finish();
}

void Pipeline::Clear(const ColourTarget& colour, const DepthTarget& depth, const Rect& rect, uint32_t flags,
                     uint32_t colourWord, float z, uint8_t stencil) {
    ScopedDeviceFpMode mode;
    State& s = *state_;
    if (colour.bgra == nullptr && depth.data == nullptr) return;
    s.UseTarget(colour, depth);
    if (s.clears.size() >= kMaxQueuedPrimitives) s.Finish();
    ClearRecord c;
    c.colour = colour;
    c.depth = depth;
    const int32_t w = colour.width > depth.width ? colour.width : depth.width;
    const int32_t h = colour.height > depth.height ? colour.height : depth.height;
    c.rect = {rect.left > 0 ? rect.left : 0, rect.top > 0 ? rect.top : 0, rect.right < w ? rect.right : w,
              rect.bottom < h ? rect.bottom : h};
    if (c.rect.left >= c.rect.right || c.rect.top >= c.rect.bottom) return;
    c.flags = flags;
    c.bgra[0] = static_cast<uint8_t>(colourWord);
    c.bgra[1] = static_cast<uint8_t>(colourWord >> 8);
    c.bgra[2] = static_cast<uint8_t>(colourWord >> 16);
    c.bgra[3] = static_cast<uint8_t>(colourWord >> 24);
    c.depthValue = QuantiseDepth(z, depth.format);
    c.stencil = stencil;
    s.clears.push_back(c);
    s.Bin(c.rect, (kKindClear << kKindShift) | static_cast<uint32_t>(s.clears.size() - 1));
}

bool Pipeline::Draw(const DrawCall& call) {
    ScopedDeviceFpMode mode;
    State& s = *state_;
    if (call.primitiveCount == 0) return true;
    const uint64_t needed = VerticesNeeded(call.type, call.primitiveCount);
    const size_t given = call.indices.empty() ? call.vertices.size() : call.indices.size();
    if (needed > given) {
        s.Log("draw refused: " + std::to_string(call.primitiveCount) + " primitives need " + std::to_string(needed) +
              " vertices, " + std::to_string(given) + " given");
        return false;
    }
    for (size_t i = 0; i < needed && !call.indices.empty(); ++i) {
        if (call.indices[i] >= call.vertices.size()) {
            s.Log("draw refused: index " + std::to_string(call.indices[i]) + " past " +
                  std::to_string(call.vertices.size()) + " vertices");
            return false;
        }
    }
    if (call.colour.bgra == nullptr || call.colour.width <= 0 || call.colour.height <= 0 ||
        call.colour.pitchBytes < call.colour.width * 4) {
        s.Log("draw refused: no colour target");
        return false;
    }

    DrawRecord d;
    d.program = call.pixelProgram != nullptr;
    if (d.program) {
        d.pixelProgram = call.pixelProgram;
        d.sampleMask = call.pixelProgram->TextureReadMask() & 0xF;
        std::memcpy(d.pixelConstants, call.pixelConstants, sizeof d.pixelConstants);
    } else {
        std::string reason;
        if (!MakeCombiner(call.stages, &d.combiner, &reason)) {
            s.Log("draw dropped: " + reason);
            return false;
        }
        d.sampleMask = d.combiner.textureMask;
    }
    d.textureFactor = ColourFromWord(call.textureFactor);
    for (int i = 0; i < kStageCount; ++i) {
        d.samplers[i] = call.samplers[i];
        if (d.samplers[i].maxAnisotropy < 1) d.samplers[i].maxAnisotropy = 1;
        if (d.samplers[i].maxAnisotropy > kMaxAnisotropyLimit) d.samplers[i].maxAnisotropy = kMaxAnisotropyLimit;
        if ((d.sampleMask & (1u << i)) != 0) {
            if (ValidTexture(call.textures[i])) {
                d.textures[i] = call.textures[i];
            } else {
                s.Log("stage " + std::to_string(i) + " texture view malformed: read as unbound");
            }
        }
        d.divide[i] = ProjectedDivideComponent(call.ffp.textureTransformFlags[i], call.vertexProgram != nullptr);
    }
    d.output = call.output;
    d.vertexFog = call.vertexProgram != nullptr && call.vertexProgram->WritesFog();
    for (int k = 0; k < 6; ++k) d.valueIndex[d.valueCount++] = static_cast<uint8_t>(k);
    for (int i = 0; i < kStageCount; ++i) {
        if ((d.sampleMask & (1u << i)) == 0) continue;
        for (int k = 0; k < 4; ++k) d.valueIndex[d.valueCount++] = static_cast<uint8_t>(6 + 4 * i + k);
    }
    if (d.vertexFog) d.valueIndex[d.valueCount++] = 22;
    d.colour = call.colour;
    d.depth = call.depth;
    if (d.depth.data != nullptr && (d.depth.width <= 0 || d.depth.height <= 0 ||
                                    d.depth.pitchBytes < d.depth.width * (d.depth.format == DepthFormat::D16 ? 2 : 4))) {
        s.Log("draw: depth surface malformed, drawn without depth");
        d.depth = DepthTarget{};
    }
    d.keepAlive = call.keepAlive;

    Rect clip{call.viewport.x, call.viewport.y, call.viewport.x + call.viewport.width,
              call.viewport.y + call.viewport.height};
    auto intersect = [&clip](const Rect& r) {
        clip = {clip.left > r.left ? clip.left : r.left, clip.top > r.top ? clip.top : r.top,
                clip.right < r.right ? clip.right : r.right, clip.bottom < r.bottom ? clip.bottom : r.bottom};
    };
    intersect({0, 0, call.colour.width, call.colour.height});
    if (call.scissorTest) intersect(call.scissor);
    d.clip = clip;
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

    // Vertex work, on this thread.
    std::vector<VertexOut> out(call.vertices.size());
    if (call.vertexProgram) {
        RunVertexProgram(*call.vertexProgram, call.vertexConstants, call.vertices.data(), call.vertices.size(),
                         out.data());
    } else {
        RunFixedFunction(call.ffp, call.vertices.data(), call.presentMask, call.vertices.size(), out.data());
    }

    s.UseTarget(call.colour, call.depth);
    if (s.draws.size() >= kMaxQueuedDraws || s.queued + needed > kMaxQueuedPrimitives) s.Finish();
    const uint32_t drawIndex = static_cast<uint32_t>(s.draws.size());
    s.draws.push_back(std::move(d));
    const DrawRecord& record = s.draws.back();

    auto vertex = [&](size_t i) -> const VertexOut& {
        return out[call.indices.empty() ? i : call.indices[i]];
    };
    size_t dropped = 0;
    for (uint32_t p = 0; p < call.primitiveCount; ++p) {
        if (call.type == PrimitiveType::LineList) {
            const size_t first = s.lines.size();
            if (!SetupLine(vertex(2 * p), vertex(2 * p + 1), call.viewport, record.clip, drawIndex, &s.lines)) {
                ++dropped;
            }
            for (size_t i = first; i < s.lines.size(); ++i) {
                s.Bin(s.lines[i].bounds, (kKindLine << kKindShift) | static_cast<uint32_t>(i));
            }
            continue;
        }
        size_t a, b, c;
        if (call.type == PrimitiveType::TriangleList) {
            a = 3 * p; b = a + 1; c = a + 2;
        } else if (call.type == PrimitiveType::TriangleStrip) {
            // Odd triangles swap their first two vertices to keep the first one's winding.
            a = (p & 1) ? p + 1 : p; b = (p & 1) ? p : p + 1; c = p + 2;
        } else {
            a = 0; b = p + 1; c = p + 2;
        }
        const size_t first = s.triangles.size();
        if (!SetupTriangle(vertex(a), vertex(b), vertex(c), call.cullMode, call.viewport, record.clip, drawIndex,
                           &s.triangles)) {
            ++dropped;
        }
        for (size_t i = first; i < s.triangles.size(); ++i) {
            s.Bin(s.triangles[i].bounds, (kKindTriangle << kKindShift) | static_cast<uint32_t>(i));
        }
    }
    if (dropped != 0) {
        s.Log("draw: " + std::to_string(dropped) + " primitives with non-finite positions dropped");
    }
    return true;
}

}  // namespace platform::pipeline
