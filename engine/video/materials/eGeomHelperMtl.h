#pragma once
// The plain material of helper geometry that brings its own vertices and
// colours: untextured, alpha-blended by source alpha, depth-tested, drawn with
// the vertex colour alone. The geometry sets its transforms and draws itself.
#include "engine/video/materials/eMaterial.h"

struct ePixelShader;

class eGeomHelperMtl final : public eMaterial {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eGeomHelperMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eGeomHelperMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
};

// The helper pixel program's descriptor (result = the diffuse colour). The
// start-up links it into the descriptor list once the device's program calls
// are installed (RegisterPixelShader).
ePixelShader& GeomHelperPixelShader();
