/*
 * Stores, copies and applies one set of atmosphere settings. Read collects its values in locals
 * and assigns them only once the chunk has proved long enough, so a short chunk leaves the fields
 * declared by this class as they were. Bind hands the sky to one hook shared by all environments
 * and uses bindStamp to do so at most once per frame stamp.
 */
#include "engine/world/eRoomEnvironment.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

namespace {
eSkySubmitHook skySubmit = nullptr;
}

void SetSkySubmitHook(eSkySubmitHook hook) {
    skySubmit = hook;
}

BRZ_IMPLEMENT_CLASS(eRoomEnvironment, cObject, TypeId::eRoomEnvironment);

void eRoomEnvironment::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt8(fogOn);
    chunk.WriteFloat(fogStart);
    chunk.WriteFloat(fogEnd);
    chunk.WriteUInt32(fogColour);
    sky.Write(chunk);
    chunk.WriteUInt8(secondSwitch);
    chunk.WriteInt32(blendTime);
    chunk.End();
}

bool eRoomEnvironment::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Exactly version 2 is read; there is no branch for an older layout.
    if (chunk.version != kVersion) {
        WorldLog("eRoomEnvironment: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const uint8_t on = chunk.ReadBool() ? 1 : 0;
    const float start = chunk.ReadFloat();
    const float end = chunk.ReadFloat();
    const uint32_t colour = chunk.ReadUInt32();
    cObjectHandle readSky;
    const bool skyRead = readSky.Read(chunk, pool);
    const uint8_t second = chunk.ReadBool() ? 1 : 0;
    const int32_t blend = chunk.ReadInt32();
    if (!skyRead || !chunk.IsOk()) {
        WorldLog("eRoomEnvironment: chunk short, skipped");
        chunk.Skip();
        return false;
    }
    fogOn = on;
    fogStart = start;
    fogEnd = end;
    fogColour = colour;
    sky = readSky;
    secondSwitch = second;
    blendTime = blend;
    return chunk.End();
}

void eRoomEnvironment::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(sky, mask, this, callback, context, context2);
}

void eRoomEnvironment::CopyFrom(const cBase* other) {
    const eRoomEnvironment* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    blendTime = source->blendTime;
    fogOn = source->fogOn;
    fogStart = source->fogStart;
    fogEnd = source->fogEnd;
    fogColour = source->fogColour;
    sky = source->sky;
    secondSwitch = source->secondSwitch;
    // Carried over so that a copy of an environment already bound at stamp 7 does not draw the sky
    // again when bound at 7.
    bindStamp = source->bindStamp;
}

void eRoomEnvironment::Bind(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue) {
    if (bindStamp == stamp) return;
    // Marked even when no sky resolves or no hook is set, so a hook installed later in the same
    // frame first takes effect here at the next stamp. A new environment holds stamp 0, so Bind
    // with 0 does nothing on it.
    bindStamp = stamp;
    cObject* drawn = sky.Get();
    if (drawn != nullptr && skySubmit != nullptr) skySubmit(drawn, stamp, camera, frustum, queue);
}

// For example 0x00FF8000 gives red 255/255 = 1.0, green 128/255, about 0.502, and blue 0. The top
// byte is ignored.
void eRoomEnvironment::GetFogColour(float* outRed, float* outGreen, float* outBlue) const {
    *outRed = float((fogColour >> 16) & 0xFFu) / 255.0f;
    *outGreen = float((fogColour >> 8) & 0xFFu) / 255.0f;
    *outBlue = float(fogColour & 0xFFu) / 255.0f;
}
