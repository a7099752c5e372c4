#pragma once
// Two texture layers combined in one device pass: layer 2 added, blended by
// its alpha or subtracted, tinted by the layer-2 colour. Combine mode 4 adds
// and blends the result additively (blend mode 2 whatever was stored).
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"

class eTwoPassModelMtl final : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 2;
    int32_t texCoordMode = 0;  // 0 stored/animated, 1 animated/stored, 2 both animated, 3 stored/environment
    int32_t combineMode = 0;   // 0 add, 1 blend, 2 subtract, 3 add, 4 add with additive blending
    eTexCoordGen generators[2];
    uint32_t layerColor = 0xFFFFFFFF;
    eMaterialXboxSettings* settings = nullptr;  // owned

    explicit eTwoPassModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eTwoPassModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eTwoPassModelMtl() override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    void SetUp();
};

// Registers the three model material classes.
void RegisterModelMaterialClasses();
