/*
 * Stores, loads and draws a model with one texture whose coordinates are stored, animated or taken
 * from the environment, chosen by texCoordMode. Construction, reading and copying all run SetUp,
 * which brings the generator, the vertex formats and the pixel program into line with the mode.
 * BeginPass then applies the render states and the coordinate source, Draw hands each item to the
 * shared model draw, and EndPass restores the states. The light-emitting variant wraps the same
 * chunk in one of its own and adds two values.
 */
#include "engine/video/materials/eOnePassModelMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"

using namespace platform;

// ---- eOnePassModelMtl ----

eOnePassModelMtl::eOnePassModelMtl(cBase* owner) : eModelMtl(owner) {
    // The mode is still 0 here, so a new material starts with the formats for stored coordinates.
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eOnePassModelMtl, eModelMtl, TypeId::eOnePassModelMtl);

eOnePassModelMtl::~eOnePassModelMtl() {
    delete generator;
    delete settings;
}

void eOnePassModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eModelMtl::Write(stream);
    textures[0].Write(chunk);
    chunk.WriteInt32(texCoordMode);
    chunk.WriteObject(generator);
    platformchunk::WriteSettings(stream, settings);
    chunk.End();
}

bool eOnePassModelMtl::ReadFields(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "one-pass model material")) return false;
    bool ok = eModelMtl::Read(stream, pool) && textures[0].Read(chunk, pool);
    if (ok) {
        texCoordMode = chunk.ReadInt32();
        // ReadObject works on a cBase pointer, so the member goes through a local. The type passed
        // along makes the cast back valid, and assigning the result even on failure leaves the
        // object with its owner.
        cBase* read = generator;
        ok = chunk.ReadObject(pool, this, &read, eTexCoordGen::GetStaticType());
        generator = static_cast<eTexCoordGen*>(read);
    }
    ok = ok && platformchunk::ReadSettings(stream, pool, this, &settings);
    if (!ok) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

bool eOnePassModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!ReadFields(stream, pool)) return false;
    SetUp();
    return true;
}

void eOnePassModelMtl::CopyFrom(const cBase* other) {
    const eOnePassModelMtl* source = Cast(other);
    if (source == nullptr || source == this) return;  // a copy onto itself would free what it reads
    eModelMtl::CopyFrom(other);
    texCoordMode = source->texCoordMode;
    // The mode is already copied and SetUp comes last, so generator and formats are matched to the
    // new mode.
    CloneGenerator(&generator, source->generator, OwnPool(), this);
    CopySettings(&settings, source->settings, OwnPool(), this);
    SetUp();
}

void eOnePassModelMtl::SetUp() {
    eModelMtl::SetUp();
    MatchGeneratorToMode(&generator, texCoordMode == 1, OwnPool(), this);
    // The mode read from a stream can be any integer; 3 or -1 gives null formats instead of an
    // index past the mode table.
    if (texCoordMode >= 0 && texCoordMode <= 2) {
        eModelVertexFormats& formats = OnePassModelFormats(uint32_t(texCoordMode));
        vertexFormat = &formats.coloured;
        plainVertexFormat = &formats.plain;
    } else {
        vertexFormat = nullptr;
        plainVertexFormat = nullptr;
    }
    pixelShader = &OnePassModelPixelShader();
}

void eOnePassModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    SetModulateStages(pixelShader, eTexture::Cast(textures[0].Get()), camera, scene);
    const uint32_t ticks = GetVideoFrameState().videoClock;
    if ((VideoShaderFlags() & shaderflags::Vertex) != 0) {
        if (texCoordMode == 1 && generator != nullptr) ApplyTextureAnimation(*generator, 0, 0, ticks);
        if (texCoordMode == 2) ApplyEnvironmentMapping(0);
        return;
    }
    // Without vertex shaders the coordinates are made by stage 1 instead of by the vertex program.
    if (texCoordMode == 1 && generator != nullptr) {
        ApplyTextureAnimation(*generator, 0, 1, ticks);
    } else if (texCoordMode == 2) {
        ApplyEnvironmentMapping(1);
    } else {
        // Stored coordinates, or mode 1 without a generator: clears what an earlier animated or
        // environment pass may have left on the stage.
        SetStageState(1, StageState::TextureTransformFlags, 0);
        SetStageState(1, StageState::TexCoordIndex, 0);
    }
}

void eOnePassModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eOnePassModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
                            const cColor& light) {
    DrawModel(item, world, positionScale, flags, light);
}

// ---- eLightEmitModelMtl ----

BRZ_IMPLEMENT_CLASS(eLightEmitModelMtl, eOnePassModelMtl, TypeId::eLightEmitModelMtl);

void eLightEmitModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eOnePassModelMtl::Write(stream);
    chunk.WriteFloat(emissionStrength);
    chunk.WriteUInt32(emissionColor);
    chunk.End();
}

bool eLightEmitModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "light-emitting model material")) return false;
    // ReadFields rather than the base Read, so that SetUp runs once, after both chunks are
    // complete.
    if (!ReadFields(stream, pool)) {
        chunk.Skip();
        return false;
    }
    emissionStrength = chunk.ReadFloat();
    emissionColor = chunk.ReadUInt32();
    if (!chunk.End()) return false;
    SetUp();
    return true;
}

void eLightEmitModelMtl::CopyFrom(const cBase* other) {
    const eLightEmitModelMtl* source = Cast(other);
    if (source == nullptr) return;
    eOnePassModelMtl::CopyFrom(other);
    emissionStrength = source->emissionStrength;
    emissionColor = source->emissionColor;
}
