/*
 * Keeps one colour per vertex in system memory beside a device buffer for the same values.
 * Creation fills both with white; loading creates a record of the stored size, overwrites its
 * colours and uploads again, because a change to the colours reaches the device only through an
 * upload. A failure while creating or loading frees the whole record, so the caller is left with
 * null.
 */
#include "engine/geometry/eVertexColorStream.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eMesh.h"
#include "engine/video/eVideoDevice.h"

#include <cstring>
#include <new>

using namespace platform;

eVertexColorStream* eVertexColorStream::Create(cMemPool* pool, uint32_t count) {
    cMemPool* dataPool = RenderDataPoolOf(pool);
    void* memory = PoolAllocAligned(sizeof(eVertexColorStream), alignof(eVertexColorStream), dataPool);
    if (memory == nullptr) {
        return nullptr;
    }
    // The initialiser leaves colours and buffer null, so Release can undo a record at whatever
    // stage creation stops.
    eVertexColorStream* record = ::new (memory) eVertexColorStream{};
    record->count = count;
    if (count > 0) {
        record->colours = static_cast<uint32_t*>(PoolAllocAligned(size_t(count) * 4, 4, dataPool));
        if (record->colours == nullptr) {
            Release(record);
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i) record->colours[i] = 0xFFFFFFFFu;
        VideoLockHold hold;
        // Without a device no buffer is made and Upload then reports success, so the record can
        // still be loaded and saved.
        if (VideoDevice* device = GetVideoDeviceState().device) {
            if (!Succeeded(device->CreateVertexBuffer(count * 4, usage::WriteOnly, 0, VideoPool::Managed,
                                                      &record->buffer)) ||
                record->buffer == nullptr) {
                // Cleared first so that Release does not call into a buffer whose creation failed.
                record->buffer = nullptr;
                Release(record);
                return nullptr;
            }
        }
    }
    if (!record->Upload()) {
        Release(record);
        return nullptr;
    }
    return record;
}

bool eVertexColorStream::Upload() {
    if (buffer == nullptr || count == 0) {
        return true;
    }
    VideoLockHold hold;
    void* data = nullptr;
    if (!Succeeded(buffer->Lock(0, 0, &data, 0)) || data == nullptr) {
        return false;
    }
    std::memcpy(data, colours, size_t(count) * 4);
    (void)buffer->Unlock();
    return true;
}

void eVertexColorStream::Release(eVertexColorStream*& record) {
    if (record == nullptr) {
        return;
    }
    if (record->buffer != nullptr) {
        VideoLockHold hold;
        record->buffer->Release();
        record->buffer = nullptr;
    }
    MemFree(record->colours);
    MemFree(record);
    record = nullptr;
}

bool eVertexColorStream::ReadChunk(cObjectStream& stream, cMemPool* pool, eVertexColorStream** out) {
    eGeomReadScope scope("eVertexColorStream", stream);
    *out = nullptr;
    cChunkReader chunk;
    if (!chunk.Begin(stream, kChunkVersion, 0)) {
        return false;
    }
    if (chunk.version == 0) {
        return chunk.Skip();
    }
    if (chunk.ReadUInt8() == 0) {
        return chunk.End();
    }
    const uint32_t count = chunk.ReadUInt32();
    // Checked before Create so that a damaged count cannot ask for a huge allocation: 1000 colours
    // need 4000 bytes in the chunk.
    if (!CountFits(chunk, count, 4)) {
        GeometryLog("eVertexColorStream: colour count %u beyond the chunk", count);
        chunk.Skip();
        return false;
    }
    eVertexColorStream* record = Create(pool, count);
    if (record == nullptr) {
        chunk.Skip();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) record->colours[i] = chunk.ReadUInt32();
    // Create has uploaded only white, so the colours just read need an upload of their own; a
    // chunk that ran short is caught first and its colours never reach the device.
    if (!chunk.IsOk() || !record->Upload()) {
        Release(record);
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) {  // a broken end marker: the caller fails and must not be left the colours
        Release(record);
        return false;
    }
    *out = record;
    return true;
}

void eVertexColorStream::WriteChunk(cObjectStream& stream, const eVertexColorStream* record) {
    cChunkWriter chunk;
    chunk.Begin(stream, kChunkVersion);
    // Null is stored as a lone 0 byte, while a record without colours is stored as 1 and a count
    // of 0, and so reads back as a record, not as null.
    chunk.WriteUInt8(record != nullptr ? 1 : 0);
    if (record != nullptr) {
        chunk.WriteUInt32(record->count);
        for (uint32_t i = 0; i < record->count; ++i) chunk.WriteUInt32(record->colours[i]);
    }
    chunk.End();
}
