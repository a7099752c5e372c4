/*
 * Provides a material for helper geometry and the pixel program that outputs its interpolated
 * colour. The constructor builds a render-state list, BeginPass applies it and EndPass restores
 * it, so the two calls must come in pairs. Other materials borrow the same pixel shader descriptor
 * through GeomHelperPixelShader.
 */
#include "engine/video/materials/eGeomHelperMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/video/VideoDevice.h"
#include "platform/video/pipeline/PixelStage.h"

namespace {

// Result = the interpolated diffuse colour.
class DiffuseProgram final : public platform::pipeline::PixelProgram {
public:
    uint32_t TextureReadMask() const override { return 0; }
    void Run(const platform::pipeline::PixelQuad& quad, platform::pipeline::Float4 out[4]) const override {
        for (int i = 0; i < 4; ++i) out[i] = quad.v0[i];
    }
};

const DiffuseProgram kDiffuseProgram;

}  // namespace

// The local static is built on the first call, so callers in other files can use it even during
// their own static initialisation, and they all get the same address.
ePixelShader& GeomHelperPixelShader() {
    static ePixelShader shader{&kDiffuseProgram, nullptr, nullptr};
    return shader;
}

eGeomHelperMtl::eGeomHelperMtl(cBase* owner) : eMaterial(owner) {
    using namespace platform;
    // In the material's own pool; the stored blend mode never reaches it.
    renderStates = eRenderStateList::Create(cMemPool::FindOwner(this), 1, 1, 0, uint32_t(CompareFunc::LessEqual),
                                            uint32_t(BlendFactor::SrcAlpha), uint32_t(BlendFactor::InvSrcAlpha),
                                            uint32_t(BlendOp::Add));
}

BRZ_IMPLEMENT_CLASS(eGeomHelperMtl, eMaterial, TypeId::eGeomHelperMtl);

void eGeomHelperMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eMaterial::Write(stream);
    chunk.End();
}

bool eGeomHelperMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "helper material")) return false;
    if (!eMaterial::Read(stream, pool)) {
        // The base read may have stopped anywhere inside the chunk, so the rest is skipped before
        // the failure is reported.
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eGeomHelperMtl::CopyFrom(const cBase* other) {
    if (eGeomHelperMtl::Cast(other) == nullptr) return;
    eMaterial::CopyFrom(other);
}

void eGeomHelperMtl::BeginPass(eCamera*, eScene*) {
    if (renderStates != nullptr) renderStates->Apply();
    // Comes after the state list, so blending is on whatever the list holds.
    VideoSetAlphaBlend(true);
    if ((VideoShaderFlags() & shaderflags::Pixel) != 0) SetPixelShader(&GeomHelperPixelShader());
}

void eGeomHelperMtl::EndPass() {
    // Helper geometry may change the fill mode while it draws; resetting it keeps a wireframe mode
    // from leaking into later passes.
    if (platform::VideoDevice* device = GetVideoDeviceState().device) {
        (void)device->SetRenderState(platform::RenderState::FillMode, uint32_t(platform::FillMode::Solid));
    }
    if (renderStates != nullptr) renderStates->Restore();
}
