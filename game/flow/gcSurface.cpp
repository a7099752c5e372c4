/*
 * Stores, reads, visits and copies an engine surface together with its events, each method
 * handling the base part first and then the events in enum order.
 */
#include "game/flow/gcSurface.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcSurface, eSurface, TypeId::gcSurface);

namespace {

// The first version that stores each event.
constexpr uint32_t kSince[gcSurface::EventCount] = {2, 3, 4, 4, 5};

}  // namespace

gcSurface::~gcSurface() {
    // The statements go while the surface and its base part are still whole.
    for (gcEvent& event : events) event.list.Clear();
}

void gcSurface::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eSurface::Write(stream);
    for (const gcEvent& event : events) event.Write(stream);
    chunk.End();
}

bool gcSurface::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcSurface");
    if (!eSurface::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < EventCount; ++i) {
        // Version 3 data reads events 0 and 1, whose entries are 2 and 3, and leaves the other
        // three as they were. After one failure no further event is read.
        if (version >= kSince[i]) ok = ok && events[i].Read(stream, pool);
    }
    return chunk.End() && ok && !stream.IsFailed();
}

void gcSurface::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                void* context2) {
    eSurface::VisitReferences(mask, parent, callback, context, context2);
    // The events get this surface as their parent, not the parent passed in.
    for (gcEvent& event : events) event.VisitReferences(mask, this, callback, context, context2);
}

void gcSurface::CopyFrom(const cBase* other) {
    const gcSurface* source = Cast(other);
    if (source == nullptr || source == this) return;
    eSurface::CopyFrom(source);
    // Only the statement list is assigned, so each event keeps its own owner and name.
    for (uint32_t i = 0; i < EventCount; ++i) events[i].list.Assign(source->events[i].list);
}
