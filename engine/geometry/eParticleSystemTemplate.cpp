/*
 * Stores a particle system's parameters as one versioned chunk, loads them back and sets up the
 * simulation that instances can share. Write and Read must name the same fields in the same order,
 * since the values are stored without labels. Read gathers everything in a separate parameter set,
 * passes it to FinishRead and then runs Initialise, which sizes the shared particle array from the
 * new values. Initialise also overrides two parameters of a shared system, so it has to run after
 * they are loaded.
 */
#include "engine/geometry/eParticleSystem.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/materials/eMaterial.h"

BRZ_IMPLEMENT_CLASS(eParticleSystemTemplate, eDynamicGeomTemplate, TypeId::eParticleSystemTemplate);

namespace {

// The fourth lane is not stored, so a triple takes three floats in the chunk.
void WriteTriple(cChunkWriter& chunk, const cVector3& v) {
    chunk.WriteFloat(v.x);
    chunk.WriteFloat(v.y);
    chunk.WriteFloat(v.z);
}

// The fourth lane is not in the chunk and stays 0. Separate statements fix the order x, y, z; as
// arguments of one function call the reads could run in another order.
cVector3 ReadTriple(cChunkReader& chunk) {
    cVector3 v{0.0f, 0.0f, 0.0f, 0.0f};
    v.x = chunk.ReadFloat();
    v.y = chunk.ReadFloat();
    v.z = chunk.ReadFloat();
    return v;
}

}  // namespace

cType* eParticleSystemTemplate::GetInstanceType() const { return eParticleSystem::GetStaticType(); }

// Gives null when the handle's object does not cast to eParticleSystemMtl, and
// eParticleSystem::Draw then draws nothing.
eParticleSystemMtl* eParticleSystemTemplate::GetMaterial() const { return eParticleSystemMtl::Cast(material.Get()); }

void eParticleSystemTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base class writes to the stream itself, between Begin and the first field. Read calls
    // the base class at the same point.
    eDynamicGeomTemplate::Write(stream);
    chunk.WriteUInt8(localSpace);
    chunk.WriteUInt8(shared);
    chunk.WriteInt32(maxParticles);
    chunk.WriteInt32(emissionDuration);
    WriteTriple(chunk, emitterSize);
    material.Write(chunk);
    chunk.WriteUInt8(framesAnimated);
    chunk.WriteUInt8(randomStartFrame);
    chunk.WriteInt32(frameColumns);
    chunk.WriteInt32(frameRows);
    chunk.WriteInt32(frameRate);
    chunk.WriteInt32(firstFrame);
    chunk.WriteInt32(lastFrame);
    chunk.WriteInt32(orientation);
    chunk.WriteUInt8(faceMotion);
    chunk.WriteFloat(reservedAngle);
    chunk.WriteFloat(stretchFactor);
    chunk.WriteFloat(minStretch);
    chunk.WriteFloat(maxStretch);
    chunk.WriteInt32(lifetime);
    chunk.WriteFloat(lifetimeVariation);
    chunk.WriteInt32(emissionRate);
    chunk.WriteFloat(emissionJitter);
    chunk.WriteFloat(headingSpread);
    chunk.WriteFloat(pitchSpread);
    chunk.WriteFloat(gravityFactor);
    chunk.WriteFloat(windFactor);
    chunk.WriteFloat(startSpeed);
    chunk.WriteFloat(startSpeedVariation);
    chunk.WriteFloat(endSpeed);
    chunk.WriteFloat(maxSpeed);
    chunk.WriteUInt8(randomStartAngle);
    chunk.WriteFloat(spin);
    chunk.WriteFloat(spinVariation);
    chunk.WriteInt32(spinDirection);
    chunk.WriteInt32(blinkPeriod);
    chunk.WriteInt32(blinkRamp);
    chunk.WriteUInt32(startColour.value);
    chunk.WriteUInt32(endColour.value);
    chunk.WriteFloat(startSize);
    chunk.WriteFloat(startSizeVariation);
    chunk.WriteFloat(endSize);
    // Read expects this value only from version 6 on, and nearDistance at the end only from
    // version 7 on. A further field needs a higher kVersion and a similar test in Read.
    chunk.WriteFloat(aspect);
    chunk.WriteInt32(fadeIn);
    chunk.WriteInt32(fadeOut);
    chunk.WriteUInt8(turbulence);
    WriteTriple(chunk, turbulenceAmplitude);
    chunk.WriteInt32(turbulencePeriod);
    chunk.WriteUInt8(attract);
    chunk.WriteFloat(attraction);
    WriteTriple(chunk, target);
    chunk.WriteFloat(nearDistance);
    chunk.End();
}

// False can mean two things. With a reason set, Initialise has not run; without one, Initialise
// has run and the false comes from FinishRead.
bool eParticleSystemTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eParticleSystemTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kOldestVersion, kVersion, "eParticleSystemTemplate")) return false;
    const uint32_t version = chunk.version;
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Fields a version lacks keep their constructor values; the template's
    // own change only once the whole chunk has been read.
    eParticleParameters p;
    // The flags are numbers, not bools, so each one read is brought to exactly 0 or 1.
    p.localSpace = chunk.ReadBool() ? 1 : 0;
    p.shared = chunk.ReadBool() ? 1 : 0;
    p.maxParticles = chunk.ReadInt32();
    p.emissionDuration = chunk.ReadInt32();
    p.emitterSize = ReadTriple(chunk);
    const char* reason = nullptr;
    // After a damaged reference the position of the next field is unknown, so the remaining fields
    // are not read at all.
    if (!p.material.Read(chunk, pool)) reason = "material reference damaged";
    if (reason == nullptr) {
        p.framesAnimated = chunk.ReadBool() ? 1 : 0;
        p.randomStartFrame = chunk.ReadBool() ? 1 : 0;
        p.frameColumns = chunk.ReadInt32();
        p.frameRows = chunk.ReadInt32();
        p.frameRate = chunk.ReadInt32();
        p.firstFrame = chunk.ReadInt32();
        p.lastFrame = chunk.ReadInt32();
        p.orientation = chunk.ReadInt32();
        p.faceMotion = chunk.ReadBool() ? 1 : 0;
        p.reservedAngle = chunk.ReadFloat();
        p.stretchFactor = chunk.ReadFloat();
        p.minStretch = chunk.ReadFloat();
        p.maxStretch = chunk.ReadFloat();
        p.lifetime = chunk.ReadInt32();
        p.lifetimeVariation = chunk.ReadFloat();
        p.emissionRate = chunk.ReadInt32();
        p.emissionJitter = chunk.ReadFloat();
        p.headingSpread = chunk.ReadFloat();
        p.pitchSpread = chunk.ReadFloat();
        p.gravityFactor = chunk.ReadFloat();
        p.windFactor = chunk.ReadFloat();
        p.startSpeed = chunk.ReadFloat();
        p.startSpeedVariation = chunk.ReadFloat();
        p.endSpeed = chunk.ReadFloat();
        p.maxSpeed = chunk.ReadFloat();
        p.randomStartAngle = chunk.ReadBool() ? 1 : 0;
        p.spin = chunk.ReadFloat();
        p.spinVariation = chunk.ReadFloat();
        p.spinDirection = chunk.ReadInt32();
        p.blinkPeriod = chunk.ReadInt32();
        p.blinkRamp = chunk.ReadInt32();
        p.startColour.value = chunk.ReadUInt32();
        p.endColour.value = chunk.ReadUInt32();
        p.startSize = chunk.ReadFloat();
        p.startSizeVariation = chunk.ReadFloat();
        p.endSize = chunk.ReadFloat();
        // In a chunk older than version 6, fadeIn follows endSize directly. Reading an aspect
        // there would take the bytes of fadeIn and shift every later field.
        if (version >= 6) p.aspect = chunk.ReadFloat();
        p.fadeIn = chunk.ReadInt32();
        p.fadeOut = chunk.ReadInt32();
        p.turbulence = chunk.ReadBool() ? 1 : 0;
        p.turbulenceAmplitude = ReadTriple(chunk);
        p.turbulencePeriod = chunk.ReadInt32();
        p.attract = chunk.ReadBool() ? 1 : 0;
        p.attraction = chunk.ReadFloat();
        p.target = ReadTriple(chunk);
        if (version >= 7) p.nearDistance = chunk.ReadFloat();
        // One test after the last field covers the whole run of reads, so none of the values may
        // be used before it.
        if (!chunk.IsOk()) reason = "parameters cut short";
    }
    // Bounds the count before Initialise allocates that many particles. Zero and negative counts
    // pass, and Initialise turns them into a capacity of 0.
    if (reason == nullptr && p.maxParticles > kMaxStoredParticles) {
        reason = "maximum particles above 65536";
    }
    // Called on failure too, with the reason, so that the chunk is finished in one place.
    const bool ended = FinishRead(chunk, p, reason, "eParticleSystemTemplate");
    if (reason != nullptr) return false;
    negativeRateLogged = false;
    Initialise(pool, 0);
    return ended;
}

// Starts the shared simulation with no live particles. With shared set and maxParticles 200 the
// array gets 200 slots; without shared, or with a count of 0 or less, it gets none.
void eParticleSystemTemplate::Initialise(cMemPool*, uint32_t) {
    const int32_t capacity = shared != 0 && maxParticles > 0 ? maxParticles : 0;
    eParticle zero{};
    // A failed allocation leaves an empty array instead of an error. BuildVertices limits its
    // count to the array's size, so such a system draws nothing.
    if (!sharedParticles.Resize(capacity, zero)) {
        GeometryLog("eParticleSystemTemplate: no block for %d shared particles", capacity);
        sharedParticles.Clear();
    }
    sharedState.count = 0;
    sharedState.time = 0;
    sharedState.emissionMark = 0;
    sharedState.turbulenceTimer = 0;
    sharedState.target = target;
    // This overwrites the template's own parameters, so a later Write stores the forced values,
    // not the loaded ones.
    if (shared != 0) {
        // A shared simulation emits for ever in the system's axes.
        emissionDuration = 0;
        localSpace = 1;
    }
}

// Takes over the source's shared simulation as it stands, with its particles, emitter state,
// radius and frame, where Initialise would start an empty one. Nothing changes when the cast gives
// null.
void eParticleSystemTemplate::CopyFrom(const cBase* other) {
    const eParticleSystemTemplate* source = Cast(other);
    if (source == nullptr) return;
    eEffectGeomTemplate::CopyFrom(source);
    sharedParticles.Assign(source->sharedParticles);
    sharedState = source->sharedState;
    sharedRadius = source->sharedRadius;
    sharedFrame = source->sharedFrame;
}
