/*
 * Keeps a model material with two texture layers: saves, loads and copies its settings, then sets
 * the device up to draw with them. The stored modes are plain numbers, and SetUp turns them into
 * the blend mode, pixel shader and vertex formats, so the constructor, Read and CopyFrom each
 * finish with it. For drawing, BeginPass sets textures, combining and texture coordinates for the
 * whole pass, Draw handles one queue item, and EndPass puts back the render states.
 */
#include "engine/video/materials/eTwoPassModelMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"

using namespace platform;

eTwoPassModelMtl::eTwoPassModelMtl(cBase* owner) : eModelMtl(owner), generators{eTexCoordGen(this), eTexCoordGen(this)} {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eTwoPassModelMtl, eModelMtl, TypeId::eTwoPassModelMtl);

eTwoPassModelMtl::~eTwoPassModelMtl() {
    delete settings;
}

// The order here is the file layout, so Read has to take the parts in the same sequence. Textures
// and numbers go through the chunk, while the base class, generators and settings write to the
// stream inside it; a change to either side needs the other changed too.
void eTwoPassModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eModelMtl::Write(stream);
    textures[0].Write(chunk);
    textures[1].Write(chunk);
    generators[0].Write(stream);
    generators[1].Write(stream);
    chunk.WriteInt32(texCoordMode);
    chunk.WriteInt32(combineMode);
    chunk.WriteUInt32(layerColor);
    platformchunk::WriteSettings(stream, settings);
    chunk.End();
}

bool eTwoPassModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "two-pass model material")) return false;
    // The && chain stops at the first part that fails, so nothing later is read from a wrong
    // position.
    bool ok = eModelMtl::Read(stream, pool) && textures[0].Read(chunk, pool) && textures[1].Read(chunk, pool) &&
              generators[0].Read(stream, pool) && generators[1].Read(stream, pool);
    if (ok) {
        texCoordMode = chunk.ReadInt32();
        combineMode = chunk.ReadInt32();
        layerColor = chunk.ReadUInt32();
        ok = platformchunk::ReadSettings(stream, pool, this, &settings);
    }
    // A failed load skips the rest of the chunk and returns before SetUp, so fields already read
    // keep their new values while the derived shader and formats stay as they were.
    if (!ok) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    SetUp();
    return true;
}

void eTwoPassModelMtl::CopyFrom(const cBase* other) {
    const eTwoPassModelMtl* source = Cast(other);
    if (source == nullptr || source == this) return;  // a copy onto itself would free what it reads
    eModelMtl::CopyFrom(other);
    texCoordMode = source->texCoordMode;
    combineMode = source->combineMode;
    generators[0].Assign(source->generators[0]);
    generators[1].Assign(source->generators[1]);
    layerColor = source->layerColor;
    CopySettings(&settings, source->settings, OwnPool(), this);
    SetUp();
}

void eTwoPassModelMtl::SetUp() {
    // Overwrites whatever blend mode was loaded or copied, and does so before the base SetUp runs:
    // combine mode 4 gives 2, mode 1 gives 0.
    blendMode = combineMode == 4 ? 2 : 0;
    eModelMtl::SetUp();
    pixelShader = &TwoPassModelPixelShader(uint32_t(combineMode));
    // Checked while still signed, so that -1 or 4 ends with null formats instead of being passed
    // on as an index.
    if (texCoordMode >= 0 && texCoordMode <= 3) {
        eModelVertexFormats& formats = TwoPassModelFormats(uint32_t(texCoordMode));
        vertexFormat = &formats.coloured;
        plainVertexFormat = &formats.plain;
    } else {
        vertexFormat = nullptr;
        plainVertexFormat = nullptr;
    }
}

void eTwoPassModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    // Pixel and vertex shader support are tested separately, so the fixed-function combiner can
    // run together with vertex shaders.
    if ((VideoShaderFlags() & shaderflags::Pixel) == 0) {
        SetLayerCombiner(combineMode);
    } else {
        ::SetPixelShader(pixelShader);
    }
    SetStageTexture(eTexture::Cast(textures[0].Get()), 0, camera, scene);
    SetStageTexture(eTexture::Cast(textures[1].Get()), 1, camera, scene);
    // One clock value serves both generators, which keeps the two layers in step within a pass.
    const uint32_t ticks = GetVideoFrameState().videoClock;
    if ((VideoShaderFlags() & shaderflags::Vertex) != 0) {
        if (texCoordMode == 3) ApplyEnvironmentMapping(0);
        if (texCoordMode == 1 || texCoordMode == 2) ApplyTextureAnimation(generators[0], 0, 0, ticks);
        if (texCoordMode == 0 || texCoordMode == 2) ApplyTextureAnimation(generators[1], 1, 1, ticks);
        return;
    }
    if (texCoordMode == 3) {
        SetStageState(0, StageState::TexCoordIndex, 0);
        ApplyEnvironmentMapping(1);
    }
    if (texCoordMode == 1 || texCoordMode == 2) {
        ApplyTextureAnimation(generators[0], 0, 0, ticks);
        // Layer 1 is not animated in this mode, so stage 1 drops any texture transform left from
        // earlier drawing and reads coordinate set 0, the same set as the first layer.
        if (texCoordMode == 1) {
            SetStageState(1, StageState::TextureTransformFlags, 0);
            SetStageState(1, StageState::TexCoordIndex, 0);
        }
    }
    if (texCoordMode == 0 || texCoordMode == 2) {
        ApplyTextureAnimation(generators[1], 1, 1, ticks);
        // The mirror case: only layer 1 is animated, so stage 0 is the one reset.
        if (texCoordMode == 0) {
            SetStageState(0, StageState::TextureTransformFlags, 0);
            SetStageState(0, StageState::TexCoordIndex, 0);
        }
    }
}

void eTwoPassModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eTwoPassModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
                            const cColor& light) {
    DrawModel(item, world, positionScale, flags, light);
    if (item == nullptr || (VideoShaderFlags() & shaderflags::Vertex) == 0) return;
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    float c0[4];
    ExpandColor(layerColor, c0);
    // Fades the layer colour with the item: alpha 255 leaves the fourth component unchanged, 51
    // multiplies it by 0.2. The cast to float comes first because integer division would give 0
    // below 255.
    c0[3] *= float(item->alpha) / 255.0f;
    (void)device->SetPixelShaderConstantF(0, c0, 1);
}

// The returned types are not needed, only the calls. Another model material class needs its own
// line here.
void RegisterModelMaterialClasses() {
    eOnePassModelMtl::GetStaticType();
    eLightEmitModelMtl::GetStaticType();
    eTwoPassModelMtl::GetStaticType();
}
