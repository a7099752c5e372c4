/*
 * Queues draws and clears in batches and rasterises them tile by tile on worker threads. Draw
 * checks its input, finishes the vertex stage before it returns and leaves set-up jobs in the open
 * batch; Clear leaves a single job. Publish hands a batch to the workers, which bin its primitives
 * by tile and then run the tiles. UseTarget drains the queue when the surfaces change, so queued
 * batches share one tile grid. The caller's side reads its counters without the lock, so these
 * methods belong to one thread at a time.
 */
#include "platform/video/pipeline/Pipeline.h"

#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/pipeline/Raster.h"
#include "platform/video/pipeline/SamplerKernel.h"
#include "platform/video/simd/Cpu.h"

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

// MXCSR controls SSE rounding and exceptions for the current thread only. Entry points that
// calculate take this scope and workers load the same value themselves, so a vertex chunk gives
// the same bits whichever thread runs it.
ScopedDeviceFpMode::ScopedDeviceFpMode() : saved_(_mm_getcsr()) { _mm_setcsr(kDeviceMxcsr); }
ScopedDeviceFpMode::~ScopedDeviceFpMode() { _mm_setcsr(saved_); }

// The environment variable counts only when its whole text is a number from 1 to kMaxWorkers. "0"
// or "4x" is ignored and the processor count decides instead.
int DefaultWorkerCount() {
    if (const char* text = std::getenv("BRAZENFALL_VIDEO_WORKERS")) {
        int value = 0;
        const char* end = text + std::strlen(text);
        const auto result = std::from_chars(text, end, value);
        if (result.ec == std::errc() && result.ptr == end && value >= 1 && value <= kMaxWorkers) {
            return value;
        }
    }
    // Two processors are left for other threads: 8 online give 6 workers, subject to the upper
    // limit. A sysconf failure returns -1, which becomes -3 and so 1 worker.
    const long online = sysconf(_SC_NPROCESSORS_ONLN) - 2;
    return online < 1 ? 1 : (online > kMaxWorkers ? kMaxWorkers : static_cast<int>(online));
}

namespace {

// A tile command is one word: the top bit tells triangle from line and the low 31 bits index the
// job's list of that kind.
constexpr uint32_t kKindShift = 31;
constexpr uint32_t kKindTriangle = 0, kKindLine = 1;
// A batch is handed to the workers once it holds this much; its set-up runs in
// jobs of at most kSetupChunk primitives. At most kBatchRing batches are queued:
// full bins complete before more is queued.
constexpr size_t kBatchPrimitives = 16384;
// Limits draws and clears together, so many tiny draws also reach the workers before the primitive
// limit is met.
constexpr size_t kBatchItems = 64;
constexpr uint32_t kSetupChunk = 2048;
constexpr uint64_t kBatchRing = 8;
// Draws with at least this many vertices run their vertex stage in chunks on the
// workers and the caller together, joined before the call returns.
constexpr size_t kVertexFanOut = 8192;
// A draw of 10000 vertices is split into chunks of 4096, 4096 and 1808.
constexpr size_t kVertexChunk = 4096;

// The 64-bit count keeps the tripling from overflowing for a 32-bit primitive count. Strips and
// fans share the default case: two vertices to start, then one per triangle.
uint64_t VerticesNeeded(PrimitiveType type, uint64_t count) {
    switch (type) {
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::LineList: return count * 2;
    default: return count + 2;
    }
}

// No levels at all is accepted and stands for an unbound texture. Each level present needs pixels,
// a positive size and a pitch that holds a full row of four-byte texels.
bool ValidTexture(const TextureView& t) {
    if (t.levelCount < 0 || t.levelCount > kMaxTextureLevels) return false;
    for (int32_t i = 0; i < t.levelCount; ++i) {
        const TextureLevel& l = t.levels[i];
        if (l.bgra == nullptr || l.width <= 0 || l.height <= 0 || l.pitchBytes < l.width * 4) return false;
    }
    return true;
}

bool FiniteVertex(const VertexOut& v) {
    return IsFinite(v.position.x) && IsFinite(v.position.y) && IsFinite(v.position.z) && IsFinite(v.position.w);
}

// The vertex indices of primitive p.
void PrimitiveVertices(PrimitiveType type, uint32_t p, size_t out[3]) {
    switch (type) {
    // The second vertex is repeated in the third place, so callers may read three entries for a
    // line too.
    case PrimitiveType::LineList: out[0] = 2 * size_t(p); out[1] = out[0] + 1; out[2] = out[1]; break;
    case PrimitiveType::TriangleList: out[0] = 3 * size_t(p); out[1] = out[0] + 1; out[2] = out[0] + 2; break;
    case PrimitiveType::TriangleStrip:
        // Odd triangles swap their first two vertices to keep the first one's winding.
        out[0] = (p & 1) ? p + 1 : p; out[1] = (p & 1) ? p : p + 1; out[2] = size_t(p) + 2; break;
    // Fans keep vertex 0 in every triangle: primitive 2 uses 0, 3 and 4.
    default: out[0] = 0; out[1] = size_t(p) + 1; out[2] = size_t(p) + 2; break;
    }
}

// A draw after its vertex stage, waiting for set-up.
struct QueuedDraw {
    DrawRecord record;
    PrimitiveType type = PrimitiveType::TriangleList;
    CullMode cull = CullMode::None;
    Viewport viewport;
    std::vector<VertexOut> vertices;
    std::vector<uint32_t> indices;  // empty: vertices in order

    // Does no range check; Draw has already refused any index past the vertices.
    const VertexOut& Vertex(size_t i) const { return vertices[indices.empty() ? i : indices[i]]; }
};

// One unit of set-up: primitives [first, first + count) of a draw, or a clear.
// Its commands are sorted by tile over the tile rectangle it touches.
struct SetupJob {
    bool clear = false;
    uint32_t item = 0;  // draw or clear index in the batch
    uint32_t first = 0, count = 0;
    std::vector<TrianglePrim> triangles;
    std::vector<LinePrim> lines;
    int32_t tx0 = 0, ty0 = 0, tx1 = -1, ty1 = -1;  // inclusive; empty when tx1 < tx0
    // The commands of tile i of the rectangle are those from offsets[i] up to, but not including,
    // offsets[i + 1].
    std::vector<uint32_t> offsets;                  // per tile of the rectangle, plus one
    std::vector<uint32_t> commands;
    std::vector<uint32_t> scratch;
};

// The draws and jobs vectors never shrink: drawCount and jobCount say how much is in use, so a
// recycled batch reuses the buffers inside its old entries. Entries past the counts hold stale
// data.
struct Batch {
    std::vector<QueuedDraw> draws;
    size_t drawCount = 0;
    std::vector<ClearRecord> clears;
    std::vector<SetupJob> jobs;
    size_t jobCount = 0;
    size_t primitives = 0;
    // Guarded by the pipeline's mutex once published.
    size_t nextJob = 0, jobsLeft = 0;
    // Tiles that still have to run this batch; the batch is complete when it reaches zero.
    size_t tilesLeft = 0;
};

void SortByTile(SetupJob& job) {
    // These starting values describe an empty rectangle, which stays empty when set-up produced no
    // primitives; RunTile then skips the job.
    job.tx0 = job.ty0 = INT32_MAX;
    job.tx1 = job.ty1 = -1;
    auto grow = [&job](const Rect& r) {
        // Right and bottom edges are exclusive, hence the minus one: a primitive whose right edge
        // is exactly kTileSize stays in tile column 0.
        const int32_t x0 = r.left / kTileSize, x1 = (r.right - 1) / kTileSize;
        const int32_t y0 = r.top / kTileSize, y1 = (r.bottom - 1) / kTileSize;
        job.tx0 = x0 < job.tx0 ? x0 : job.tx0;
        job.ty0 = y0 < job.ty0 ? y0 : job.ty0;
        job.tx1 = x1 > job.tx1 ? x1 : job.tx1;
        job.ty1 = y1 > job.ty1 ? y1 : job.ty1;
    };
    for (const TrianglePrim& t : job.triangles) grow(t.bounds);
    for (const LinePrim& l : job.lines) grow(l.bounds);
    job.commands.clear();
    if (job.tx1 < job.tx0) return;
    const int32_t wx = job.tx1 - job.tx0 + 1;
    const size_t tileCount = static_cast<size_t>(wx) * static_cast<size_t>(job.ty1 - job.ty0 + 1);
    // Counts are gathered one slot up, at i + 1, so that the running sum below turns them into
    // start positions in place.
    job.offsets.assign(tileCount + 1, 0);
    auto each = [&job, wx](const Rect& r, auto&& visit) {
        const int32_t x0 = r.left / kTileSize, x1 = (r.right - 1) / kTileSize;
        const int32_t y0 = r.top / kTileSize, y1 = (r.bottom - 1) / kTileSize;
        for (int32_t ty = y0; ty <= y1; ++ty) {
            for (int32_t tx = x0; tx <= x1; ++tx) visit(static_cast<size_t>((ty - job.ty0) * wx + (tx - job.tx0)));
        }
    };
    // Counting sort by tile, keeping primitive order within each tile (a job holds one kind).
    for (const TrianglePrim& t : job.triangles) each(t.bounds, [&job](size_t i) { ++job.offsets[i + 1]; });
    for (const LinePrim& l : job.lines) each(l.bounds, [&job](size_t i) { ++job.offsets[i + 1]; });
    // Tile counts 2, 0 and 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5: tile 1 is empty and
    // tile 2 owns commands 2 to 4.
    for (size_t i = 0; i < tileCount; ++i) job.offsets[i + 1] += job.offsets[i];
    job.commands.resize(job.offsets[tileCount]);
    // A separate copy of the starts advances while commands are written, because RunTile needs the
    // offsets unchanged.
    job.scratch.assign(job.offsets.begin(), job.offsets.end() - 1);
    // Walking the primitives in order is what keeps submission order inside each tile. One that
    // spans several tiles gets a command in each.
    for (size_t k = 0; k < job.triangles.size(); ++k) {
        each(job.triangles[k].bounds, [&job, k](size_t i) {
            job.commands[job.scratch[i]++] = (kKindTriangle << kKindShift) | static_cast<uint32_t>(k);
        });
    }
    for (size_t k = 0; k < job.lines.size(); ++k) {
        each(job.lines[k].bounds, [&job, k](size_t i) {
            job.commands[job.scratch[i]++] = (kKindLine << kKindShift) | static_cast<uint32_t>(k);
        });
    }
}

}  // namespace

// The caller fills an open batch: each draw's vertex stage runs at the call,
// its set-up becomes jobs. Published batches are worked by the workers: set-up
// jobs in any order (each writes only its own output), then, once a batch's
// set-up is complete, each tile runs that batch's jobs in submission order, one
// worker per tile, batches in order per tile. So the image is the same for any
// worker count.
struct Pipeline::State {
    // The counters keep retired <= completed <= published. A slot is reused only after it is
    // retired, and Publish keeps published - retired below kBatchRing, so the open slot never
    // overlaps a queued batch.
    Batch ring[kBatchRing];
    uint64_t published = 0;  // batches handed to the workers; ring[published % kBatchRing] is open
    uint64_t retired = 0;    // batches recycled by the caller
    uint64_t completed = 0;  // batches every tile has run (guarded by mutex)
    uint64_t callerWaits = 0;
    int32_t tilesX = 0, tilesY = 0;
    std::vector<uint64_t> tileNext;  // next batch per tile (guarded by mutex)
    // Set while a worker owns the tile. With a single owner, a tile's pixels are written by one
    // thread at a time and its batches stay in order.
    std::vector<uint8_t> tileBusy;
    std::vector<int> tileWorker;  // the worker that last ran each tile
    // Compared as identities only and never read through.
    const void* targetKey[2] = {nullptr, nullptr};

    std::function<void(const std::string&)> log;

    // Vertex chunks of the draw being taken (guarded by mutex).
    struct VertexChunk {
        // Points at the caller's own DrawCall. That is sound because RunVertexStage does not
        // return before all chunks are finished.
        const DrawCall* call;
        VertexOut* out;
        size_t first, count;
    };
    std::vector<VertexChunk> vertexChunks;
    // The first counts chunks handed out and the second chunks not yet finished; they differ while
    // chunks are being run.
    size_t nextVertexChunk = 0, vertexChunksLeft = 0;

    int workerCount = 1;
    SampleQuadFn sampleKernel = SampleQuadSse2;
    bool rectanglePath = true;
    // Atomic because workers raise them in RunSetup, outside the mutex.
    std::atomic<uint64_t> rectangleDraws{0}, rectangleRefusals{0};
    std::vector<std::thread> threads;
    std::mutex mutex;
    // Workers sleep on wake and the calling side on done, so finished work does not rouse idle
    // workers.
    std::condition_variable wake, done;
    bool quit = false;

    // Called from Draw alone, so a sink runs on the drawing thread and never on a worker.
    void Log(const std::string& line) {
        if (log) {
            log(line);
        } else {
            std::fprintf(stderr, "video: %s\n", line.c_str());
        }
    }

    // The slot changes with each Publish, so a reference taken earlier then names a queued batch.
    // Take it after MakeRoom.
    Batch& Open() { return ring[published % kBatchRing]; }

    // Writes only its own range of the output, so chunks run side by side without a lock.
    static void RunVertexChunk(const VertexChunk& c) {
        const DrawCall& call = *c.call;
        if (call.vertexProgram) {
            RunVertexProgram(*call.vertexProgram, call.vertexConstants, call.vertices.data() + c.first, c.count,
                             c.out + c.first);
        } else {
            RunFixedFunction(call.ffp, call.vertices.data() + c.first, call.presentMask, c.count, c.out + c.first);
        }
    }

    // The vertex stage of a draw into out. Each vertex's result depends on its
    // own inputs alone, so chunks give the same outputs as one run.
    void RunVertexStage(const DrawCall& call, VertexOut* out) {
        const size_t count = call.vertices.size();
        // A small draw stays on this thread and avoids the cost of the lock and the wake-up.
        if (count < kVertexFanOut) {
            RunVertexChunk({&call, out, 0, count});
            return;
        }
        if (threads.empty()) StartWorkers();
        std::unique_lock<std::mutex> lock(mutex);
        vertexChunks.clear();
        for (size_t first = 0; first < count; first += kVertexChunk) {
            vertexChunks.push_back({&call, out, first, count - first < kVertexChunk ? count - first : kVertexChunk});
        }
        nextVertexChunk = 0;
        vertexChunksLeft = vertexChunks.size();
        wake.notify_all();
        // The caller takes chunks as well, so the draw advances even while all workers are busy
        // with tiles. It need not signal done after its own chunks, as it is the one that would
        // wait.
        while (nextVertexChunk < vertexChunks.size()) {
            const VertexChunk chunk = vertexChunks[nextVertexChunk++];
            lock.unlock();
            RunVertexChunk(chunk);
            lock.lock();
            --vertexChunksLeft;
        }
        // Workers may still be writing the chunks they took; returning earlier would let the
        // caller use or free memory still in use.
        done.wait(lock, [&] { return vertexChunksLeft == 0; });
        vertexChunks.clear();
        nextVertexChunk = 0;
    }

    // Runs outside the lock: the batch's draws are only read, and the lists written belong to this
    // job alone.
    void RunSetup(Batch& batch, SetupJob& job, VertexSetupCache& cache) {
        job.triangles.clear();
        job.lines.clear();
        if (job.clear) {
            // A clear has no binned commands. RunTile tests the clear flag before this empty
            // rectangle, so the clear still reaches each tile.
            job.tx0 = 0;
            job.tx1 = -1;
            return;
        }
        const QueuedDraw& q = batch.draws[job.item];
        const bool cached = q.type != PrimitiveType::LineList && q.vertices.size() <= kMaxCachedVertices;
        const uint32_t groups = q.record.sampleMask | (q.record.vertexFog ? kValueGroupFog : 0u);
        // The cache belongs to the worker and may hold vertices of another draw, so each job
        // starts it afresh.
        if (cached) cache.Reset(q.vertices.size());
        // Primitives with non-finite positions were counted and logged when the
        // draw was queued: here their set-up's refusal is dropped.
        for (uint32_t p = job.first; p < job.first + job.count; ++p) {
            size_t v[3];
            PrimitiveVertices(q.type, p, v);
            if (q.type == PrimitiveType::LineList) {
                (void)SetupLine(q.Vertex(v[0]), q.Vertex(v[1]), q.viewport, q.record.clip, job.item,
                                &job.lines);
            } else if (cached) {
                uint32_t index[3];
                // PrimitiveVertices gives positions in the index list. The cache is keyed by real
                // vertex numbers, so these are looked up first.
                for (int i = 0; i < 3; ++i) index[i] = q.indices.empty() ? uint32_t(v[i]) : q.indices[v[i]];
                (void)SetupTriangleCached(q.vertices.data(), index, &cache, q.cull, q.viewport, q.record.clip,
                                          job.item, &job.triangles, groups);
            } else {
                (void)SetupTriangle(q.Vertex(v[0]), q.Vertex(v[1]), q.Vertex(v[2]), q.cull, q.viewport,
                                    q.record.clip, job.item, &job.triangles, groups);
            }
        }
        // A job that starts at 0 with two primitives is a complete two-triangle draw, since larger
        // draws fill their first job further. Other draws are not tried and count as neither taken
        // nor refused.
        if (q.record.rectangleSpan != nullptr && q.record.sampleMask != 0 && q.type != PrimitiveType::LineList &&
            job.first == 0 && job.count == 2) {
            const bool taken =
                job.triangles.size() == 2 && RectangleQuad(job.triangles[0], job.triangles[1], q.record);
            // Both triangles get the same mark, so the two halves never take different paths.
            for (TrianglePrim& t : job.triangles) t.rectangle = taken;
            (taken ? rectangleDraws : rectangleRefusals).fetch_add(1, std::memory_order_relaxed);
        }
        SortByTile(job);
    }

    // Reads the batch without the lock: TakeTile and the worker loop let a tile in only when no
    // set-up job is left, and nothing writes the batch again before it is retired.
    void RunTile(const Batch& batch, uint32_t tile) {
        const int32_t tx = static_cast<int32_t>(tile % static_cast<uint32_t>(tilesX));
        const int32_t ty = static_cast<int32_t>(tile / static_cast<uint32_t>(tilesX));
        const Rect rect{tx * kTileSize, ty * kTileSize, (tx + 1) * kTileSize, (ty + 1) * kTileSize};
        TileDepthBounds bounds;  // triangles wholly behind the stored depths are skipped
        for (size_t j = 0; j < batch.jobCount; ++j) {
            const SetupJob& job = batch.jobs[j];
            if (job.clear) {
                if (RunClear(batch.clears[job.item], rect)) bounds.Forget();
                continue;
            }
            if (tx < job.tx0 || tx > job.tx1 || ty < job.ty0 || ty > job.ty1) continue;
            // Must stay the same row-by-row numbering that SortByTile uses, relative to the job's
            // own rectangle.
            const size_t local = static_cast<size_t>((ty - job.ty0) * (job.tx1 - job.tx0 + 1) + (tx - job.tx0));
            const DrawRecord& record = batch.draws[job.item].record;
            for (uint32_t k = job.offsets[local]; k < job.offsets[local + 1]; ++k) {
                const uint32_t command = job.commands[k];
                const uint32_t index = command & ((1u << kKindShift) - 1);
                if ((command >> kKindShift) == kKindTriangle) {
                    const TrianglePrim& prim = job.triangles[index];
                    if (!bounds.Hidden(prim, record, rect)) {
                        RasteriseTriangle(prim, record, rect);
                        bounds.Drawn(prim, record, rect);
                    }
                } else {
                    RasteriseLine(job.lines[index], record, rect);
                    // Lines are not passed to Drawn, so the remembered depth bounds no longer
                    // describe the tile once one has been drawn.
                    bounds.Forget();
                }
            }
        }
    }

    // Under the lock: a tile whose next batch is set up, preferring one this
    // worker ran last (its target bytes are likely still in this core's cache).
    bool TakeTile(int worker, uint32_t* outTile) {
        // Remembers the first ready tile last run by another worker and keeps looking for one of
        // this worker's own; the remembered tile is used only if none is found.
        const size_t count = tileNext.size();
        size_t other = count;
        for (size_t t = 0; t < count; ++t) {
            if (tileBusy[t] || tileNext[t] >= published || ring[tileNext[t] % kBatchRing].jobsLeft != 0) continue;
            if (tileWorker[t] != worker) {
                if (other == count) other = t;
                continue;
            }
            other = t;
            break;
        }
        if (other == count) return false;
        tileBusy[other] = 1;
        tileWorker[other] = worker;
        *outTile = static_cast<uint32_t>(other);
        return true;
    }

    bool TakeJob(Batch** outBatch, SetupJob** outJob) {
        // Searches from the oldest unfinished batch, because tiles cannot move past a batch whose
        // set-up is incomplete.
        for (uint64_t b = completed; b < published; ++b) {
            Batch& batch = ring[b % kBatchRing];
            if (batch.nextJob < batch.jobCount) {
                *outBatch = &batch;
                *outJob = &batch.jobs[batch.nextJob++];
                return true;
            }
        }
        return false;
    }

    // The order of the branches is the priority: vertex chunks first, as a caller is blocked on
    // them, then tiles, then set-up. Quit is looked at last, so a worker leaves only when it finds
    // nothing to do.
    void WorkerLoop(int worker) {
        _mm_setcsr(kDeviceMxcsr);
        // Kept for the life of the thread, so its storage serves job after job.
        VertexSetupCache cache;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            uint32_t tile = 0;
            Batch* batch = nullptr;
            SetupJob* job = nullptr;
            if (nextVertexChunk < vertexChunks.size()) {
                const VertexChunk chunk = vertexChunks[nextVertexChunk++];
                lock.unlock();
                RunVertexChunk(chunk);
                lock.lock();
                if (--vertexChunksLeft == 0) done.notify_all();
            } else if (TakeTile(worker, &tile)) {
                // Runs this tile through every batch that is ready for it.
                while (tileNext[tile] < published && ring[tileNext[tile] % kBatchRing].jobsLeft == 0) {
                    const uint64_t b = tileNext[tile];
                    Batch& ready = ring[b % kBatchRing];
                    // The lock is dropped for the drawing itself; the busy mark keeps other
                    // workers off this tile meanwhile.
                    lock.unlock();
                    RunTile(ready, tile);
                    lock.lock();
                    ++tileNext[tile];
                    if (--ready.tilesLeft == 0) {
                        // A plain assignment is enough: every tile runs its batches in order, so
                        // the last tile of batch b always finishes before the last tile of batch b
                        // + 1.
                        completed = b + 1;
                        done.notify_all();
                    }
                }
                // No wake-up is needed here. The loop found, under this same lock, that the tile
                // has no batch ready, and whatever makes one ready signals by itself.
                tileBusy[tile] = 0;
            } else if (TakeJob(&batch, &job)) {
                lock.unlock();
                RunSetup(*batch, *job, cache);
                lock.lock();
                // The last set-up job makes the batch's tiles available, which sleeping workers
                // have to be told.
                if (--batch->jobsLeft == 0) wake.notify_all();
            } else if (quit) {
                return;
            } else {
                // Needs no condition of its own: after any wake-up, spurious or not, the loop
                // looks at all kinds of work again.
                wake.wait(lock);
            }
        }
    }

    // Called only when no threads exist, so the flag is reset without the lock; the reset lets
    // workers run again after StopWorkers.
    void StartWorkers() {
        quit = false;
        for (int i = 0; i < workerCount; ++i) threads.emplace_back([this, i] { WorkerLoop(i); });
    }

    void StopWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the lock, so a worker cannot miss it between its last look and its wait.
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }

    // Recycles completed batches on this thread, so held references drop here.
    void Retire(uint64_t upTo) {
        for (; retired < upTo; ++retired) {
            Batch& b = ring[retired % kBatchRing];
            for (size_t i = 0; i < b.drawCount; ++i) {
                // The draw entry itself stays for its vertex and index buffers, so the references
                // it holds are released by hand. Clears are erased whole and release theirs that
                // way.
                b.draws[i].record.keepAlive.clear();
                b.draws[i].record.pixelProgram.reset();
            }
            b.drawCount = 0;
            b.clears.clear();
            b.jobCount = 0;
            b.primitives = 0;
        }
    }

    void Publish() {
        Batch& open = Open();
        // An empty batch is not published, so the published count may stay as it was.
        if (open.jobCount == 0) return;
        if (threads.empty()) StartWorkers();
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The counters and the published count change under one lock, so no worker sees the
            // batch half prepared.
            open.nextJob = 0;
            open.jobsLeft = open.jobCount;
            // Relies on UseTarget having laid out the tile grid before anything was queued.
            open.tilesLeft = tileNext.size();
            ++published;
        }
        wake.notify_all();
        // The next open slot must be free.
        if (published - retired >= kBatchRing) {
            std::unique_lock<std::mutex> lock(mutex);
            // With 8 published and none retired, the next open slot would be 8 % 8 = 0, still in
            // use by batch 0. The caller waits until at least one batch is complete.
            done.wait(lock, [&] { return completed > retired; });
            const uint64_t upTo = completed;
            lock.unlock();
            // Done after unlocking, since dropping the last reference to a resource can run
            // arbitrary destructors.
            Retire(upTo);
        }
    }

    // Room in the open batch for one more item of this many primitives.
    void MakeRoom(size_t primitives) {
        Batch& open = Open();
        // An empty batch takes an item of any size: a draw of 20000 primitives is queued alone,
        // and the next item then publishes it.
        if (open.jobCount != 0 &&
            (open.primitives + primitives > kBatchPrimitives || open.drawCount + open.clears.size() >= kBatchItems)) {
            Publish();
        }
    }

    // The reference holds only until the next AddJob, which may move the vector. A reused entry
    // keeps its old values, so the caller must set every field that its kind of job reads.
    SetupJob& AddJob(Batch& b) {
        if (b.jobCount == b.jobs.size()) b.jobs.emplace_back();
        return b.jobs[b.jobCount++];
    }

    // Completes the batches before the ticket (all of them for UINT64_MAX).
    void WaitFor(uint64_t ticket) {
        // With 5 published, work in the open batch carries ticket 6. Waiting for 6 publishes that
        // batch and waits for 6 complete; if the open batch is empty, the count stays at 5 and so
        // does the target.
        if (ticket > published) Publish();
        const uint64_t upTo = ticket < published ? ticket : published;
        if (upTo <= retired) return;
        // Counts waits asked for on batches not yet retired, even if the workers are already done.
        // The wait for a free slot in Publish is not included.
        ++callerWaits;
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return completed >= upTo; });
        }
        Retire(upTo);
    }

    void Finish() { WaitFor(UINT64_MAX); }

    // Makes the queue target this colour and depth surface.
    void UseTarget(const ColourTarget& colour, const DepthTarget& depth) {
        if (targetKey[0] == colour.bgra && targetKey[1] == depth.data && !tileNext.empty()) return;
        // Queued batches count down the tiles of the old grid, so they must all finish before the
        // grid is replaced.
        Finish();
        targetKey[0] = colour.bgra;
        targetKey[1] = depth.data;
        const int32_t w = colour.width > depth.width ? colour.width : depth.width;
        const int32_t h = colour.height > depth.height ? colour.height : depth.height;
        // Rounds up, so a partly covered tile at the right or bottom edge is included.
        tilesX = (w + kTileSize - 1) / kTileSize;
        tilesY = (h + kTileSize - 1) / kTileSize;
        std::lock_guard<std::mutex> lock(mutex);
        // Earlier batches are all complete here, so every tile starts at the next batch to be
        // published.
        tileNext.assign(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY), published);
        tileBusy.assign(tileNext.size(), 0);
        tileWorker.assign(tileNext.size(), -1);
    }
};

// No thread is started here; the first published batch or large vertex stage does that.
Pipeline::Pipeline(int workerCount) : state_(std::make_unique<State>()) {
    state_->sampleKernel = ChooseSampleQuad(simd::BaselineForced());
    state_->workerCount = workerCount < 1 ? 1 : (workerCount > kMaxWorkers ? kMaxWorkers : workerCount);
}

Pipeline::~Pipeline() {
    // Finish comes first, as it publishes the open batch, which the workers must still be there to
    // run.
    Finish();
    state_->StopWorkers();
}

// The old threads are joined here, and the new number starts with the next work that needs
// workers.
void Pipeline::SetWorkerCount(int workerCount) {
    Finish();
    state_->StopWorkers();
    state_->workerCount = workerCount < 1 ? 1 : (workerCount > kMaxWorkers ? kMaxWorkers : workerCount);
}

int Pipeline::WorkerCount() const { return state_->workerCount; }

void Pipeline::ForceBaseline(bool baseline) {
    Finish();
    // Affects later draws: each draw record carries the kernel chosen when it was queued.
    state_->sampleKernel = ChooseSampleQuad(baseline);
}

bool Pipeline::UsesAvx2() const { return state_->sampleKernel == SampleQuadAvx2; }

void Pipeline::EnableRectanglePath(bool enabled) {
    Finish();
    state_->rectanglePath = enabled;
}

// Counted during set-up, so the figure covers all draws made so far only after Finish.
uint64_t Pipeline::RectangleDraws() const { return state_->rectangleDraws.load(std::memory_order_relaxed); }

uint64_t Pipeline::RectangleRefusals() const { return state_->rectangleRefusals.load(std::memory_order_relaxed); }

void Pipeline::SetLogSink(std::function<void(const std::string&)> sink) { state_->log = std::move(sink); }

void Pipeline::Finish() {
    ScopedDeviceFpMode mode;
    state_->Finish();
}

// One more than the published count names the batch now open, so the ticket covers everything
// queued up to this call.
uint64_t Pipeline::Ticket() const { return state_->published + 1; }

void Pipeline::WaitFor(uint64_t ticket) {
    ScopedDeviceFpMode mode;
    state_->WaitFor(ticket);
}

uint64_t Pipeline::CallerWaits() const { return state_->callerWaits; }

// Only queues the clear. The references in keepAlive are held until its batch is retired, which
// keeps the surfaces' memory valid for the workers.
void Pipeline::Clear(const ColourTarget& colour, const DepthTarget& depth, const Rect& rect, uint32_t flags,
                     uint32_t colourWord, float z, uint8_t stencil, std::vector<std::shared_ptr<const void>> keepAlive) {
    ScopedDeviceFpMode mode;
    State& s = *state_;
    if (colour.bgra == nullptr && depth.data == nullptr) return;
    s.UseTarget(colour, depth);
    ClearRecord c;
    c.colour = colour;
    c.depth = depth;
    const int32_t w = colour.width > depth.width ? colour.width : depth.width;
    const int32_t h = colour.height > depth.height ? colour.height : depth.height;
    // Clamped to the larger of the two surfaces in each direction; a rectangle that ends up empty
    // queues nothing.
    c.rect = {rect.left > 0 ? rect.left : 0, rect.top > 0 ? rect.top : 0, rect.right < w ? rect.right : w,
              rect.bottom < h ? rect.bottom : h};
    if (c.rect.left >= c.rect.right || c.rect.top >= c.rect.bottom) return;
    c.flags = flags;
    // The word is 0xAARRGGBB and the target stores blue first: 0x80FF4020 becomes the bytes 20,
    // 40, FF, 80.
    c.bgra[0] = static_cast<uint8_t>(colourWord);
    c.bgra[1] = static_cast<uint8_t>(colourWord >> 8);
    c.bgra[2] = static_cast<uint8_t>(colourWord >> 16);
    c.bgra[3] = static_cast<uint8_t>(colourWord >> 24);
    c.depthValue = QuantiseDepth(z, depth.format);
    c.stencil = stencil;
    c.keepAlive = std::move(keepAlive);
    // MakeRoom may publish the open batch, so it has to run before Open is called.
    s.MakeRoom(1);
    Batch& b = s.Open();
    b.clears.push_back(std::move(c));
    SetupJob& job = s.AddJob(b);
    job.clear = true;
    job.item = static_cast<uint32_t>(b.clears.size() - 1);
    job.count = 0;
    b.primitives += 1;
}

// Returns false with a log line when the draw is refused, in which case nothing is queued. True
// also covers draws with nothing to do, such as no primitives or an empty clip.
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
    // Checks just the indices the primitives will use; surplus ones are never read, so they do not
    // cause a refusal.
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

    // Built on the stack, so a refusal further down leaves the open batch as it was.
    DrawRecord d;
    d.program = call.pixelProgram != nullptr;
    if (d.program) {
        d.pixelProgram = call.pixelProgram;
        d.sampleMask = call.pixelProgram->TextureReadMask() & 0xF;
        // Copied by value, because the caller may change its constants before a worker draws with
        // them.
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
    d.sampleKernel = s.sampleKernel;
    for (int i = 0; i < kStageCount; ++i) {
        d.samplers[i] = call.samplers[i];
        if (d.samplers[i].maxAnisotropy < 1) d.samplers[i].maxAnisotropy = 1;
        if (d.samplers[i].maxAnisotropy > kMaxAnisotropyLimit) d.samplers[i].maxAnisotropy = kMaxAnisotropyLimit;
        // Only stages whose texture is read are checked. A malformed view leaves the stage with
        // the default, unbound one, and the draw goes on.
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
    d.colour = call.colour;
    d.depth = call.depth;
    if (d.depth.data != nullptr && (d.depth.width <= 0 || d.depth.height <= 0 ||
                                    d.depth.pitchBytes < d.depth.width * (d.depth.format == DepthFormat::D16 ? 2 : 4))) {
        s.Log("draw: depth surface malformed, drawn without depth");
        d.depth = DepthTarget{};
    }
    d.keepAlive = call.keepAlive;
    // Comes after the fields above are filled in, as the span functions are chosen from a key made
    // of this record.
    const PixelKey key = MakePixelKey(d);
    d.triangleSpan = TriangleSpanFor(key);
    // Left null when the path is off, which is the test RunSetup uses to skip the rectangle
    // attempt.
    if (s.rectanglePath) d.rectangleSpan = RectangleSpanFor(key);

    // An 800x600 viewport on a 640x480 target is cut to 640x480, and a scissor from 100 to 200
    // both ways then leaves 100 to 200.
    Rect clip{call.viewport.x, call.viewport.y, call.viewport.x + call.viewport.width,
              call.viewport.y + call.viewport.height};
    auto intersect = [&clip](const Rect& r) {
        clip = {clip.left > r.left ? clip.left : r.left, clip.top > r.top ? clip.top : r.top,
                clip.right < r.right ? clip.right : r.right, clip.bottom < r.bottom ? clip.bottom : r.bottom};
    };
    intersect({0, 0, call.colour.width, call.colour.height});
    if (call.scissorTest) intersect(call.scissor);
    d.clip = clip;
    // Returns before UseTarget, so a draw with nothing visible does not force the queue to drain
    // for a new target.
    if (clip.left >= clip.right || clip.top >= clip.bottom) return true;

    s.UseTarget(call.colour, call.depth);
    s.MakeRoom(call.primitiveCount);
    Batch& batch = s.Open();
    if (batch.drawCount == batch.draws.size()) batch.draws.emplace_back();
    const uint32_t drawIndex = static_cast<uint32_t>(batch.drawCount++);
    // Stays valid through this call, because nothing below adds a draw or publishes the batch.
    QueuedDraw& q = batch.draws[drawIndex];
    q.record = std::move(d);
    q.type = call.type;
    q.cull = call.cullMode;
    q.viewport = call.viewport;
    q.indices.assign(call.indices.begin(), call.indices.end());

    // Vertex work at the call: on this thread, or for a large draw in chunks with the workers.
    q.vertices.resize(call.vertices.size());
    s.RunVertexStage(call, q.vertices.data());
    // A cheap pass over all vertices comes first; primitives are examined one by one only when
    // some position is not finite.
    bool allFinite = true;
    for (const VertexOut& v : q.vertices) allFinite = allFinite && FiniteVertex(v);
    if (!allFinite) {
        size_t dropped = 0;
        const int corners = call.type == PrimitiveType::LineList ? 2 : 3;
        for (uint32_t p = 0; p < call.primitiveCount; ++p) {
            size_t v[3];
            PrimitiveVertices(call.type, p, v);
            bool finite = true;
            for (int i = 0; i < corners; ++i) finite = finite && FiniteVertex(q.Vertex(v[i]));
            if (!finite) ++dropped;
        }
        s.Log("draw: " + std::to_string(dropped) + " primitives with non-finite positions dropped");
    }

    // Set-up and binning run on the workers, in jobs of kSetupChunk primitives.
    for (uint32_t first = 0; first < call.primitiveCount; first += kSetupChunk) {
        SetupJob& job = s.AddJob(batch);
        job.clear = false;
        job.item = drawIndex;
        job.first = first;
        job.count = call.primitiveCount - first < kSetupChunk ? call.primitiveCount - first : kSetupChunk;
    }
    // The batch may now be over its limit, but it stays open: the next item, or a wait, publishes
    // it.
    batch.primitives += call.primitiveCount;
    return true;
}

}  // namespace platform::pipeline
