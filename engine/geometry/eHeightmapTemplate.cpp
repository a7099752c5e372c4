/*
 * Loads, builds, stores and copies one square terrain template. Read takes the chunk fields, makes
 * sure a collision shape exists, then lets ReadVertexData either take stored vertices or call
 * LoadRawHeights, which cuts a window out of the raw file and passes it to BuildPatches.
 * BuildPatches fills the vertices patch by patch, uploads them and copies their heights into the
 * shape, so the patch table and the shader copy must exist before it runs. The vertex record keeps
 * CPU copies beside the device buffer, and ReleaseVertexData frees them together. CopyFrom follows
 * the same path and falls back to the source's copies when no raw file loads.
 */
#include "engine/geometry/eHeightmapTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eMesh.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/video/eVideoDevice.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/os/ProgramFile.h"
#include "platform/video/VideoDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Accepted side lengths of a square raw file, each a power of two plus one. LoadRawHeights ignores
// a file whose derived side is not in this list.
constexpr int32_t kRawSides[] = {33, 65, 129, 257, 513, 1025, 2049};

bool IsAllowedPatchCount(int32_t p) {
    return p == 1 || p == 2 || p == 4 || p == 8 || p == 16;
}

// Both tests are negated so that NaN fails the first one and comes out as -32768; casting it
// directly would be undefined.
int16_t Truncate16(float value) {
    // Unit normals x 16384 and heights 0..128 x 128 stay inside 16 bits; the cast truncates towards zero.
    if (!(value > -32768.0f)) return -32768;
    if (!(value < 32767.0f)) return 32767;
    return int16_t(value);
}

// Writes the float byte by byte, lowest byte first, so the vertex layout does not depend on the
// host's byte order or on the alignment of out.
void PutFloat(uint8_t* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(bits >> (8 * i));
}

float GetFloatLE(const uint8_t* in) {
    const uint32_t bits = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

// Central differences: the height change across two cells gives x and y, and 2 x cellSize gives z.
// With cellSize 4, a left sample of 0.5, a right one of 0.25 and no slope in y, the vector is (32,
// 0, 8), about (0.97, 0, 0.24) once normalised. The outermost ring has no neighbour on one side
// and gets the straight-up normal.
void ComputeHeightmapNormal(float cellSize, int32_t side, int32_t gx, int32_t gy, const float* samples, float out[3]) {
    if (gx < 1 || gy < 1 || gx > side - 2 || gy > side - 2) {
        out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
        return;
    }
    // gy counts upwards while the rows are stored top first, so gy 0 is the last row.
    // BuildPatchVertices uses the same flip, and the two must stay in step.
    auto s = [&](int32_t x, int32_t y) { return samples[(side - y - 1) * side + x]; };
    cVector3 n{(s(gx - 1, gy) - s(gx + 1, gy)) * 128.0f, (s(gx, gy - 1) - s(gx, gy + 1)) * 128.0f, 2.0f * cellSize,
               0.0f};
    n.Normalise();
    out[0] = n.x, out[1] = n.y, out[2] = n.z;
}

// Keeps the name a single file name inside the heightmap folder. The test for two dots looks
// anywhere in the name, so "hill..2" is refused as well.
bool IsPlainRawName(const char* name) {
    return std::strpbrk(name, "/\\:") == nullptr && std::strstr(name, "..") == nullptr;
}

// ---- eHeightmapTemplate ----

BRZ_IMPLEMENT_CLASS(eHeightmapTemplate, eStaticGeomTemplate, TypeId::eHeightmapTemplate);

cType* eHeightmapTemplate::GetInstanceType() const {
    return eHeightmap::GetStaticType();
}

// The template owns both the shape and the vertex record. ReleaseVertexData takes the device lock,
// so destroying a template does too.
eHeightmapTemplate::~eHeightmapTemplate() {
    delete shape;
    shape = nullptr;
    ReleaseVertexData();
}

// The field order here is the order Read expects. The base class writes its own chunk inside this
// one, straight after Begin, so it has to come before the name.
void eHeightmapTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticGeomTemplate::Write(stream);
    rawName.Write(chunk);
    chunk.WriteInt32(originX);
    chunk.WriteInt32(originY);
    chunk.WriteInt32(size);
    chunk.WriteInt32(patchesPerSide);
    chunk.WriteFloat(cellSize);
    texture.Write(chunk);
    chunk.WriteUInt32(uint32_t(patches.GetCount()));
    for (int32_t i = 0; i < patches.GetCount(); ++i) {
        const eHeightmapPatch& p = patches[i];
        chunk.WriteFloat(p.minHeight);
        chunk.WriteFloat(p.maxHeight);
        p.material.Write(chunk);
        p.surface.Write(chunk);
        chunk.WriteUInt32(p.flags);
    }
    chunk.WriteFloat(maxHeight);
    chunk.WriteFloat(minHeight);
    chunk.WriteObject(shape);
    // Vertices present 0: a written template rebuilds from its raw file.
    cChunkWriter vertices;
    vertices.Begin(stream, kVertexDataVersion);
    vertices.WriteUInt8(0);
    vertices.End();
    chunk.End();
}

// Stores the shader form first and the fixed-function form second, each in its own inner chunk, in
// the order ReadVertexData walks them. Without vertex data the count is 0 and both inner chunks
// are empty.
void eHeightmapTemplate::WriteVertexData(cObjectStream& stream) const {
    const uint32_t count = vertexData != nullptr ? vertexData->vertexCount : 0;
    cChunkWriter vertices;
    vertices.Begin(stream, kVertexDataVersion);
    vertices.WriteUInt8(1);
    vertices.WriteUInt32(count);
    for (uint32_t form = 0; form < 2; ++form) {
        const uint8_t* copy = vertexData == nullptr ? nullptr : form == 0 ? vertexData->shaderCopy : vertexData->fixedCopy;
        const uint32_t stride = form == 0 ? kHeightmapShaderVertexSize : kHeightmapFixedVertexSize;
        cChunkWriter inner;
        inner.Begin(stream, 1);
        if (copy != nullptr) {
            inner.WriteBytes(size_t(count) * stride, copy);
        } else {
            // An absent copy is written as zeros, so each inner chunk keeps the length count x
            // stride. For 6400 vertices that is 51200 bytes in the shader form and 307200 in the
            // fixed one.
            for (size_t i = 0; i < size_t(count) * stride; ++i) inner.WriteUInt8(0);
        }
        inner.End();
    }
    vertices.End();
}

bool eHeightmapTemplate::HasValidLayout() const {
    // With P 16 the side is 65 samples: 16 patches of 4 cells, plus the closing vertex. Code that
    // multiplies patchesPerSide or indexes the sample window relies on this having passed.
    return IsAllowedPatchCount(patchesPerSide) && size == 4 * patchesPerSide + 1 && originX >= 0 && originY >= 0;
}

// Fields are assigned as they are read, so a failed read leaves the template partly overwritten.
// The caller has to treat it as unusable rather than as unchanged.
bool eHeightmapTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eHeightmapTemplate", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Every failure after Begin leaves through here, so the reason is logged and the rest of the
    // chunk is skipped before returning.
    auto fail = [&](const char* why) {
        GeometryLog("heightmap template %s: %s, read failed", name.text, why);
        chunk.Skip();
        return false;
    };
    if (chunk.version < 5 || chunk.version > kVersion) return fail("chunk version unknown");
    if (!eStaticGeomTemplate::Read(stream, pool)) return fail("template base unreadable");
    rawName.Read(chunk);
    originX = chunk.ReadInt32();
    originY = chunk.ReadInt32();
    size = chunk.ReadInt32();
    patchesPerSide = chunk.ReadInt32();
    cellSize = chunk.ReadFloat();
    if (!texture.Read(chunk, pool)) return fail("texture reference unreadable");
    if (!chunk.IsOk()) return fail("truncated");
    // Has to come before the patch count is checked: it limits P to 16, so the product below is at
    // most 256 and cannot overflow.
    if (!HasValidLayout()) return fail("size and patches per side break 4 P + 1 with P 1, 2, 4, 8 or 16");
    const uint32_t patchCount = chunk.ReadUInt32();
    if (patchCount != uint32_t(patchesPerSide * patchesPerSide)) return fail("patch count is not P x P");
    // Counts 20 bytes for each patch and compares that with what the stream still holds before
    // anything is allocated. A full table of 256 patches needs 5120 bytes.
    if (uint64_t(patchCount) * 20 > stream.BytesLeft()) return fail("patch table longer than the chunk");
    if (!patches.Resize(int32_t(patchCount))) return fail("no memory for the patches");
    for (uint32_t i = 0; i < patchCount; ++i) {
        eHeightmapPatch& p = patches[int32_t(i)];
        p.minHeight = chunk.ReadFloat();
        p.maxHeight = chunk.ReadFloat();
        if (!p.material.Read(chunk, pool) || !p.surface.Read(chunk, pool)) return fail("patch reference unreadable");
        p.flags = chunk.ReadUInt32();
    }
    maxHeight = chunk.ReadFloat();
    minHeight = chunk.ReadFloat();
    // Version 5 chunks hold no shape object; for them the default shape below steps in.
    if (chunk.version >= 6) {
        cBase* read = shape;
        if (!chunk.ReadObject(pool, this, &read, eHeightmapShape::GetStaticType())) return fail("shape unreadable");
        shape = static_cast<eHeightmapShape*>(read);
    }
    if (!chunk.IsOk()) return fail("truncated");
    // A missing or empty shape becomes a flat one at height 0. This comes before the vertex data
    // because LoadRawHeights, when it succeeds, overwrites the shape's heights with those of the
    // raw file.
    if (shape == nullptr || shape->heights.GetCount() == 0) CreateDefaultShape(pool);
    // A shape that came from the stream has not been through AttachShape, so it receives the
    // template's handle and grid here.
    if (shape != nullptr) shape->Attach(GetHandle(), patchesPerSide, cellSize);
    if (!ReadVertexData(stream, pool)) return fail("vertex data unreadable");
    return chunk.End();
}

// Takes vertices from the stream or rebuilds them from the raw file. LoadRawHeights reports
// nothing back, so a missing raw file does not fail the read: the template then simply has no
// vertices.
bool eHeightmapTemplate::ReadVertexData(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVertexDataVersion, 0)) return false;
    if (chunk.version < kVertexDataVersion) return chunk.Skip();
    const uint8_t present = chunk.ReadUInt8();
    if (present == 0) {
        LoadRawHeights(pool);
        return chunk.End();
    }
    const uint32_t count = chunk.ReadUInt32();
    // Each patch stores its own 5 x 5 vertices, shared edges included: P 16 gives 256 x 25 = 6400.
    // A count of 0 is accepted too and leaves a record without copies or a buffer.
    const uint32_t expected = uint32_t(patchesPerSide * patchesPerSide * 25);
    if (!chunk.IsOk() || (count != 0 && count != expected)) {
        GeometryLog("heightmap template %s: stored vertex count %u is neither 0 nor %u", name.text, count, expected);
        chunk.Skip();
        return false;
    }
    const bool shaderPath = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    ReleaseVertexData();
    cMemPool* renderPool = RenderDataPoolOf(pool);
    void* memory = PoolAllocAligned(sizeof(eVertexBuffer), alignof(eVertexBuffer), renderPool);
    if (memory == nullptr) {
        chunk.Skip();
        return false;
    }
    vertexData = ::new (memory) eVertexBuffer;
    vertexData->vertexCount = count;
    bool ok = true;
    for (uint32_t form = 0; form < 2 && ok; ++form) {
        cChunkReader inner;
        if (!inner.Begin(stream, 1, 0)) {
            ok = false;
            break;
        }
        // Keeps just the form the device path draws with: form 0 when vertex shaders are
        // available, form 1 otherwise. The other one is passed over when its inner chunk ends.
        const bool keep = count > 0 && (form == 0) == shaderPath;
        const size_t bytes = size_t(count) * (form == 0 ? kHeightmapShaderVertexSize : kHeightmapFixedVertexSize);
        if (keep) {
            // The size is checked against the bytes left before allocating, so a short stream
            // cannot cause a large allocation.
            if (bytes > stream.BytesLeft()) {
                ok = false;
            } else {
                uint8_t* copy = static_cast<uint8_t*>(PoolAllocAligned(bytes, 16, renderPool));
                // The pointer goes into the record even when the bytes could not be read, so that
                // ReleaseVertexData frees it on the failure path.
                ok = copy != nullptr && inner.ReadBytes(bytes, copy);
                (form == 0 ? vertexData->shaderCopy : vertexData->fixedCopy) = copy;
            }
        }
        // End is called first and ok tested second; the other way round, a failure would leave the
        // inner chunk open.
        ok = inner.End() && ok;
    }
    if (ok && count > 0) ok = UploadVertexData();
    if (!ok) {
        ReleaseVertexData();
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eHeightmapTemplate::GetFilePath(void*, char* out, size_t capacity) const {
    // With no capacity there is no room even for the terminator, so out is left untouched.
    if (capacity == 0) return;
    out[0] = '\0';
    if (rawName.length == 0 || !IsPlainRawName(rawName.text)) return;
    std::snprintf(out, capacity, "%s/%s.raw", "Heightmaps", rawName.text);
}

bool eHeightmapTemplate::HasFile() const {
    return rawName.length != 0 && IsPlainRawName(rawName.text);
}

// A program at /games/bin/app and the raw name hill give /games/bin/Heightmaps/hill.raw. A program
// path without a slash uses the current folder.
bool eHeightmapTemplate::GetRawFilePath(char* out, size_t capacity) const {
    char relative[256];
    GetFilePath(nullptr, relative, sizeof relative);
    std::string program;
    if (relative[0] == '\0' || !GetProgramFilePath(program)) return false;
    const size_t slash = program.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    // snprintf returns the length the whole path needs, so a path cut short by capacity is
    // reported as false instead of being used.
    return std::snprintf(out, capacity, "%s/%s", folder.c_str(), relative) < int(capacity);
}

// Half the diagonal of a box that stands on height 0 and reaches up to maxHeight. Size 65,
// cellSize 4 and maxHeight 128 give a side of 256 and 0.5 x sqrt(147456) = 192.
float eHeightmapTemplate::GetBoundingRadius() const {
    const float side = float(size - 1) * cellSize;
    return 0.5f * std::sqrt(side * side + side * side + maxHeight * maxHeight);
}

// Reads the template's window of the raw file plus a ring of one sample around it, then rebuilds
// the vertices. Returns before the patch table is resized leave the present patches and vertices
// alone, so a missing or refused file changes nothing.
void eHeightmapTemplate::LoadRawHeights(cMemPool* pool) {
    if (rawName.length == 0) return;
    if (!IsPlainRawName(rawName.text)) {
        GeometryLog("heightmap template %s: raw name \"%s\" refused: it names a path", name.text, rawName.text);
        return;
    }
    if (!HasValidLayout()) return;
    char path[512];
    std::string resolved;
    if (!GetRawFilePath(path, sizeof path) || !ResolvePath(path, PathUse::Read, resolved)) return;
    FileSystem& files = GetFileSystem();
    const FileHandle file = files.Open(resolved.c_str(), OpenMode::Read, 0);
    if (file < 0) return;
    const int64_t bytes = files.Size(file);
    // The side comes from the file length alone, at 4 bytes a sample: 4202500 bytes are 1050625
    // samples, hence 1025.
    const int32_t n = bytes > 0 ? int32_t(std::sqrt(double(bytes / 4))) : 0;
    bool allowed = false;
    for (int32_t side : kRawSides) allowed = allowed || side == n;
    if (!allowed) {
        files.Close(file);
        return;
    }
    rawSize = n;
    // The extra ring gives vertices on the window's edge real neighbours for their normals. Size
    // 65 makes a buffer of 67 x 67.
    const int32_t s = size + 2;
    // Starts at zero, so samples outside the raw file and rows that fail to read count as height
    // 0.
    std::vector<float> samples(size_t(s) * size_t(s), 0.0f);
    std::vector<uint8_t> row(size_t(s) * 4);
    // Clips the columns to the file. With originX 0 the ring column would be -1, so reading starts
    // at raw column 0 and firstColumn becomes 1, leaving buffer column 0 at zero.
    const int32_t firstRaw = originX - 1 < 0 ? 0 : originX - 1;
    const int32_t lastRaw = originX - 1 + s - 1 > n - 1 ? n - 1 : originX - 1 + s - 1;
    if (firstRaw <= lastRaw) {
        const int32_t firstColumn = firstRaw - (originX - 1);
        const size_t span = size_t(lastRaw - firstRaw + 1);
        for (int32_t j = 0; j < s; ++j) {
            // originY counts up from the file's last row. With n 65, size 65 and originY 0, j 0
            // maps to row -1 and is skipped, j 1 to row 0 and j 65 to row 64. The 64-bit sum keeps
            // a large origin from wrapping into the file.
            const int64_t rawRow = int64_t(n) - originY - size - 1 + j;
            if (rawRow < 0 || rawRow >= n) continue;
            const uint64_t offset = (uint64_t(n) * uint64_t(rawRow) + uint64_t(firstRaw)) * 4;
            if (files.ReadAt(file, row.data(), span * 4, offset) != int64_t(span * 4)) continue;
            for (size_t i = 0; i < span; ++i) samples[size_t(j) * s + firstColumn + i] = GetFloatLE(&row[i * 4]);
        }
    }
    files.Close(file);

    const int32_t p = (size - 1) / 4;
    if (!patches.Resize(p * p)) return;
    // From here the old vertices are gone; if an allocation below fails, the template is left
    // without vertex data.
    ReleaseVertexData();
    cMemPool* renderPool = RenderDataPoolOf(pool);
    void* memory = PoolAllocAligned(sizeof(eVertexBuffer), alignof(eVertexBuffer), renderPool);
    if (memory == nullptr) return;
    vertexData = ::new (memory) eVertexBuffer;
    vertexData->vertexCount = uint32_t(p * p * 25);
    // The shader form is built on both device paths, because BuildPatches takes the collision
    // heights from it.
    vertexData->shaderCopy =
        static_cast<uint8_t*>(PoolAllocAligned(size_t(vertexData->vertexCount) * kHeightmapShaderVertexSize, 16, renderPool));
    if (vertexData->shaderCopy == nullptr) {
        ReleaseVertexData();
        return;
    }
    BuildPatches(samples.data(), s, pool);
}

void eHeightmapTemplate::BuildPatches(const float* samples, int32_t side, cMemPool* pool) {
    if (vertexData == nullptr || vertexData->shaderCopy == nullptr) return;
    const int32_t p = patchesPerSide;
    // Heights are clamped to 0..128, so 0 and kFloatMax are starting values that the first vertex
    // can replace.
    maxHeight = 0.0f;
    minHeight = kFloatMax;
    const bool shaderPath = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    // The fixed-function copy is made just for devices without vertex shaders. If it cannot be
    // allocated it stays null, and the vertex loop skips that form.
    if (!shaderPath && vertexData->fixedCopy == nullptr) {
        vertexData->fixedCopy = static_cast<uint8_t*>(PoolAllocAligned(
            size_t(vertexData->vertexCount) * kHeightmapFixedVertexSize, 16, RenderDataPoolOf(pool)));
    }
    for (int32_t y = 0; y < p; ++y) {
        for (int32_t x = 0; x < p; ++x) BuildPatchVertices(x, y, samples, side);
    }
    // The result is not used, so the collision heights below are filled even when no device buffer
    // could be made.
    UploadVertexData();
    AttachShape(pool);
    if (shape == nullptr || !shape->heights.Resize(int32_t(vertexData->vertexCount))) return;
    for (uint32_t i = 0; i < vertexData->vertexCount; ++i) {
        // Offset 6 is the height in the 8-byte vertex. Taking it back from the 16-bit form gives
        // the shape the shader path's precision of 1/128: 100.3 is stored as 12838 and becomes
        // 100.296875.
        shape->heights[int32_t(i)] = float(LoadInt16(vertexData->shaderCopy + i * 8 + 6)) / 128.0f;
    }
}

// Fills the 25 vertices of patch (x, y) and widens the height ranges of both the patch and the
// template. BuildPatches must have reset the template's range first.
void eHeightmapTemplate::BuildPatchVertices(int32_t x, int32_t y, const float* samples, int32_t side) {
    const int32_t p = patchesPerSide;
    eHeightmapPatch& patch = patches[y * p + x];
    patch.minHeight = kFloatMax;
    patch.maxHeight = 0.0f;
    const float c = cellSize;
    // Puts the template's origin at its middle. With P 16 and cellSize 4, patch 0 starts at -128
    // and patch 15 at 112, ending at 128.
    const float offsetX = float(x - p / 2) * 4.0f * c;
    const float offsetY = float(y - p / 2) * 4.0f * c;
    for (int32_t row = 0; row < 5; ++row) {
        for (int32_t column = 0; column < 5; ++column) {
            // The added 1 steps over the ring of extra samples, so gx and gy run from 1 to side -
            // 2 and each vertex gets a computed normal. Column 4 of one patch and column 0 of the
            // next give the same gx, so their shared edge matches.
            const int32_t gx = 4 * x + column + 1;
            const int32_t gy = 4 * y + row + 1;
            const float sample = samples[(side - gy - 1) * side + gx];
            // Clamps the sample to 0..1, with NaN becoming 0. That limits the stored height to 128
            // x 128 = 16384, inside 16 bits.
            const float h = sample > 0.0f ? (sample < 1.0f ? sample : 1.0f) : 0.0f;
            const float height = 128.0f * h;
            patch.minHeight = std::fmin(patch.minHeight, height);
            patch.maxHeight = std::fmax(patch.maxHeight, height);
            minHeight = std::fmin(minHeight, height);
            maxHeight = std::fmax(maxHeight, height);
            float n[3];
            ComputeHeightmapNormal(c, side, gx, gy, samples, n);
            // Patches lie row by row, and so do the vertices within each. With P 16, patch (2, 1),
            // row 3 and column 4 give 18 x 25 + 19 = 469.
            const uint32_t k = uint32_t((y * p + x) * 25 + row * 5 + column);
            uint8_t* v = vertexData->shaderCopy + k * kHeightmapShaderVertexSize;
            StoreInt16(v, Truncate16(n[0] * 16384.0f));
            StoreInt16(v + 2, Truncate16(n[1] * 16384.0f));
            StoreInt16(v + 4, Truncate16(n[2] * 16384.0f));
            StoreInt16(v + 6, Truncate16(height * 128.0f));
            if (vertexData->fixedCopy == nullptr) continue;
            uint8_t* f = vertexData->fixedCopy + size_t(k) * kHeightmapFixedVertexSize;
            // The fields below end at byte 32; clearing first leaves the last 16 bytes zero.
            std::memset(f, 0, kHeightmapFixedVertexSize);
            PutFloat(f, offsetX + float(column) * c);
            PutFloat(f + 4, offsetY + float(row) * c);
            PutFloat(f + 8, height);
            PutFloat(f + 12, n[0]);
            PutFloat(f + 16, n[1]);
            PutFloat(f + 20, n[2]);
            // Orientation code 0's stage-0 coordinate: the texel centres of the patch's texture.
            PutFloat(f + 24, float(column) / 4.0f * 0.9921875f + 0.00390625f);
            // The second coordinate runs against the rows: row 0 gives 255/256 and row 4 gives
            // 1/256.
            PutFloat(f + 28, (1.0f - float(row) / 4.0f) * 0.9921875f + 0.00390625f);
        }
    }
}

// Replaces the device buffer with one filled from the copy the device path uses. Having no
// vertices or no device counts as success, and the CPU copies remain. On false, ReadVertexData and
// CopyFrom drop the whole record.
bool eHeightmapTemplate::UploadVertexData() {
    if (vertexData == nullptr || vertexData->vertexCount == 0) return true;
    const bool shaderPath = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    const uint8_t* copy = shaderPath ? vertexData->shaderCopy : vertexData->fixedCopy;
    if (copy == nullptr) return false;
    const uint32_t bytes =
        vertexData->vertexCount * (shaderPath ? kHeightmapShaderVertexSize : kHeightmapFixedVertexSize);
    VideoLockHold hold;
    if (vertexData->buffer != nullptr) {
        vertexData->buffer->Release();
        vertexData->buffer = nullptr;
    }
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return true;
    void* data = nullptr;
    if (!Succeeded(device->CreateVertexBuffer(bytes, usage::WriteOnly, shaderPath ? 0u : kHeightmapFixedFvf,
                                              VideoPool::Managed, &vertexData->buffer)) ||
        vertexData->buffer == nullptr || !Succeeded(vertexData->buffer->Lock(0, 0, &data, 0))) {
        // Reached also when the buffer was created but could not be locked, so the unfilled buffer
        // is released and not left in the record.
        if (vertexData->buffer != nullptr) vertexData->buffer->Release();
        vertexData->buffer = nullptr;
        return false;
    }
    std::memcpy(data, copy, bytes);
    (void)vertexData->buffer->Unlock();
    return true;
}

void eHeightmapTemplate::AttachShape(cMemPool* pool) {
    if (shape == nullptr) {
        // The shape should live as long as the template, so it comes from the pool that holds the
        // template; the loading pool is used when no owner is found.
        cMemPool* own = cMemPool::FindOwner(this);
        shape = static_cast<eHeightmapShape*>(eHeightmapShape::Create(own != nullptr ? own : pool, this));
    }
    // Repeated for an existing shape as well, since the patch count or cell size may have changed
    // since it was attached.
    if (shape != nullptr) shape->Attach(GetHandle(), patchesPerSide, cellSize);
}

void eHeightmapTemplate::CreateDefaultShape(cMemPool* pool) {
    AttachShape(pool);
    if (shape == nullptr) return;
    const int32_t p = (size - 1) / 4;
    // Cleared first so that every height comes from the fill value and none of the old ones
    // survive the resize.
    shape->heights.Clear();
    (void)shape->heights.Resize(p * p * 25, 0.0f);
}

void eHeightmapTemplate::ReleaseVertexData() {
    if (vertexData == nullptr) return;
    {
        // The lock covers just the buffer's release; the inner scope drops it before the memory is
        // freed.
        VideoLockHold hold;
        if (vertexData->buffer != nullptr) vertexData->buffer->Release();
    }
    MemFree(vertexData->shaderCopy);
    MemFree(vertexData->fixedCopy);
    // The record was built with placement new in pool memory, so it is destroyed by hand and then
    // freed.
    vertexData->~eVertexBuffer();
    MemFree(vertexData);
    vertexData = nullptr;
}

void eHeightmapTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    auto visit = [&](const cObjectHandle& handle) {
        cObject* object = handle.Get();
        if (object == nullptr) return;
        // An object carrying a mark that the mask asks for is reported and not entered; one
        // without is searched for references of its own. The parent is passed on unchanged, so
        // whatever is found deeper is reported under the same parent.
        if ((object->flags & mask & cObject::kReferenceMarks) != 0) {
            if (callback != nullptr) callback(parent, object, context);
        } else {
            object->VisitReferences(mask, parent, callback, context, context2);
        }
    };
    for (int32_t i = 0; i < patches.GetCount(); ++i) {
        visit(patches[i].material);
        visit(patches[i].surface);
    }
    visit(texture);
}

void eHeightmapTemplate::CopyFrom(const cBase* other) {
    const eHeightmapTemplate* source = other != nullptr && other->IsKindOf(GetStaticType())
                                           ? static_cast<const eHeightmapTemplate*>(other)
                                           : nullptr;
    // Null, another type or the template itself leaves everything as it is. The self test matters
    // because the shape and vertices are released below.
    if (source == nullptr || source == this) return;
    eStaticGeomTemplate::CopyFrom(other);
    rawName = source->rawName;
    originX = source->originX, originY = source->originY, rawSize = source->rawSize;
    size = source->size, patchesPerSide = source->patchesPerSide, cellSize = source->cellSize;
    maxHeight = source->maxHeight, minHeight = source->minHeight;
    patches.Assign(source->patches);
    texture = source->texture;
    // The copy owns its shape and vertex data: a clone of the shape, and vertices
    // rebuilt from the raw file, or else its own record filled from the source's.
    delete shape;
    shape = nullptr;
    cMemPool* pool = cMemPool::FindOwner(this);
    if (source->shape != nullptr) {
        shape = static_cast<eHeightmapShape*>(eHeightmapShape::Create(pool, this));
        if (shape != nullptr) {
            shape->CopyFrom(source->shape);
            shape->Attach(GetHandle(), patchesPerSide, cellSize);
        }
    }
    ReleaseVertexData();
    // Runs after the shape is cloned, so heights from the raw file replace the cloned ones when
    // the file loads.
    if (HasFile()) LoadRawHeights(pool);
    // Vertices now present came from the raw file. Otherwise the source's copies are duplicated,
    // provided it has any.
    if (vertexData != nullptr || source->vertexData == nullptr) return;
    const eVertexBuffer& from = *source->vertexData;
    cMemPool* renderPool = RenderDataPoolOf(pool);
    void* memory = PoolAllocAligned(sizeof(eVertexBuffer), alignof(eVertexBuffer), renderPool);
    if (memory == nullptr) return;
    vertexData = ::new (memory) eVertexBuffer;
    vertexData->vertexCount = from.vertexCount;
    auto duplicate = [&](const uint8_t* bytes, uint32_t stride) -> uint8_t* {
        if (bytes == nullptr) return nullptr;
        uint8_t* copy = static_cast<uint8_t*>(PoolAllocAligned(size_t(from.vertexCount) * stride, 16, renderPool));
        if (copy != nullptr) std::memcpy(copy, bytes, size_t(from.vertexCount) * stride);
        return copy;
    };
    vertexData->shaderCopy = duplicate(from.shaderCopy, kHeightmapShaderVertexSize);
    vertexData->fixedCopy = duplicate(from.fixedCopy, kHeightmapFixedVertexSize);
    // If the copy the device path needs could not be allocated, the upload fails and the record is
    // dropped rather than kept half filled.
    if (!UploadVertexData()) ReleaseVertexData();
}

void RegisterHeightmapClasses() {
    eHeightmapShape::GetStaticType();
    eHeightmapTemplate::GetStaticType();
    eHeightmap::GetStaticType();
}
