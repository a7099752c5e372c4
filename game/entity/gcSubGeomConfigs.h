#pragma once
// The entity geometry configurations whose geometry a sub-geometry
// controller drives: each names its controller class and adds nothing to
// the base configuration. Main thread only.
#include "game/entity/gcEntityConfigs.h"

// Shared body of the four kinds: a version-1 chunk around the base chunk.
class gcControlledGeomConfig : public gcEntityGeomConfig {
public:
    explicit gcControlledGeomConfig(cBase* owner = nullptr) : gcEntityGeomConfig(owner) {}

protected:
    void WriteKind(cObjectStream& stream) const;
    bool ReadKind(cObjectStream& stream, cMemPool* pool, const char* className);
};

#define BRZ_CONTROLLED_GEOM_CONFIG(Config)                                                  \
    class Config final : public gcControlledGeomConfig {                                    \
    public:                                                                                 \
        explicit Config(cBase* owner = nullptr) : gcControlledGeomConfig(owner) {}          \
        BRZ_DECLARE_CLASS(Config);                                                          \
        void Write(cObjectStream& stream) const override { WriteKind(stream); }             \
        [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {          \
            return ReadKind(stream, pool, #Config);                                         \
        }                                                                                   \
        cType* GetControllerType() const override;                                          \
    }

BRZ_CONTROLLED_GEOM_CONFIG(gcDynamicModelConfig);
BRZ_CONTROLLED_GEOM_CONFIG(gcGeomTrailConfig);
BRZ_CONTROLLED_GEOM_CONFIG(gcParticleSystemConfig);
BRZ_CONTROLLED_GEOM_CONFIG(gcShadowConfig);

#undef BRZ_CONTROLLED_GEOM_CONFIG
