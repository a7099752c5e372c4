#pragma once
// Video fixtures: a filter that counts its runs, and sprite and dynamic-buffer
// materials that log their passes and draws into a shared list.
#include "engine/video/eTextureFilter.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/kit/kitClasses.h"

#include <string>
#include <vector>

namespace kit {

class CountingFilter final : public eTextureFilter {
public:
    int applied = 0;
    std::vector<uint32_t> outputs;  // the output handle of each run

    explicit CountingFilter(cBase* owner = nullptr) : eTextureFilter(owner) {}
    BRZ_DECLARE_CLASS(CountingFilter);
    void Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) override;
};

// Lines: "<label> begin", "<label> end", "<label> draw <arguments>".
class RecordingSpriteMtl final : public eSpriteMtl {
public:
    std::vector<std::string>* log = nullptr;
    std::string label = "sprite";

    explicit RecordingSpriteMtl(cBase* owner = nullptr) : eSpriteMtl(owner) {}
    BRZ_DECLARE_CLASS(RecordingSpriteMtl);
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) override;
};

class RecordingParticleMtl final : public eParticleSystemMtl {
public:
    std::vector<std::string>* log = nullptr;
    std::string label = "particles";

    explicit RecordingParticleMtl(cBase* owner = nullptr) : eParticleSystemMtl(owner) {}
    BRZ_DECLARE_CLASS(RecordingParticleMtl);
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) override;
};

class RecordingTrailMtl final : public eGeomTrailMtl {
public:
    std::vector<std::string>* log = nullptr;
    std::string label = "trail";

    explicit RecordingTrailMtl(cBase* owner = nullptr) : eGeomTrailMtl(owner) {}
    BRZ_DECLARE_CLASS(RecordingTrailMtl);
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) override;
};

// "camera" or "null", then "identity" or "other" for the world matrix.
std::string DescribeDraw(const eCamera* camera, const cMatrix4& world);

}  // namespace kit
