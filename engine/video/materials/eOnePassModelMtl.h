#pragma once
// One-texture model materials: stored, animated or environment-mapped texture
// coordinates, drawn through the model draw. The light-emitting material only
// stores two more values. The generator exists exactly while the mode is 1;
// only the set-up creates and deletes it.
#include "engine/video/materials/eMaterial.h"

class eTexCoordGen;

class eOnePassModelMtl : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 5;
    int32_t texCoordMode = 0;  // 0 stored, 1 animated, 2 environment
    eTexCoordGen* generator = nullptr;           // owned
    eMaterialXboxSettings* settings = nullptr;   // owned

    explicit eOnePassModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eOnePassModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eOnePassModelMtl() override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    void SetUp();

protected:
    // The chunk without the set-up, for the light-emitting material.
    [[nodiscard]] bool ReadFields(cObjectStream& stream, cMemPool* pool);
};

class eLightEmitModelMtl final : public eOnePassModelMtl {
public:
    static constexpr uint32_t kVersion = 3;
    float emissionStrength = 1.0f;
    uint32_t emissionColor = 0xFFFFFFFF;

    explicit eLightEmitModelMtl(cBase* owner = nullptr) : eOnePassModelMtl(owner) {}
    BRZ_DECLARE_CLASS(eLightEmitModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
};
