#pragma once
// The lights of a level's precomputed lighting: loadable resources, one class
// per kind (point, spot, rectangular surface, sky, sun), never drawn. Each
// answers what an offline lighting computation asks of a light: how many
// samples to take, where one sample comes from and what colour it brings to
// a surface point with a given normal. Random draws are Random () / 2^32 from
// the game's deterministic generator. Main thread only.
#include "cCore/cColor.h"
#include "cCore/cObject.h"
#include "cCore/cTransform.h"

#include <cstdint>

// One sample: the surface point, the unit direction from it towards the
// light and the distance to the light (-1 for a light at infinity).
struct eStaticLightSample {
    cVector3 point;
    cVector3 direction;
    float distance = -1.0f;
};

class eStaticLight : public cObject {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 3;  // one more word after the colour

    float intensity = 1.0f;
    cColor colour{0xFFFFFFFFu};
    cTransform transform;  // rows 0 right, 1 forward, 2 up; the position

    explicit eStaticLight(cBase* owner = nullptr) : cObject(owner) { transform.SetIdentity(); }

    BRZ_DECLARE_CLASS(eStaticLight);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The colour (red, green, blue in x, y, z) the sample brings to a point
    // with the unit normal; all zero when the light does not reach it.
    virtual void Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                            const cVector3& lightNormal) const = 0;                                    // 19
    // The sample for the surface point; the surface light also gives its facing normal.
    virtual void Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) = 0;  // 20
    virtual int32_t GetSampleCount() const;                                                            // 21

protected:
    // Opens a kind's chunk of exactly version and reads the light's chunk
    // inside it; false (with the kind's chunk skipped and one line) otherwise.
    [[nodiscard]] bool OpenKindChunk(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool, uint32_t version,
                                     const char* className);
    // The distance sample towards the world point at from q.
    static void SampleTowards(eStaticLightSample& out, const cVector3& q, const cVector3& at);
    // c x factor x intensity.
    void ScaledColour(cVector3& out, float factor) const;
    // The point light's falloff: c x (100 / (pi d^2)) x I x w; zero when w <= 0
    // or the distance is not above 0 (a point on the light).
    void PointIlluminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample) const;
    // Light from infinity, without falloff: c x I x w; zero when w <= 0.
    void DistantIlluminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample) const;
};

class eStaticPointLight final : public eStaticLight {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eStaticPointLight(cBase* owner = nullptr) : eStaticLight(owner) {}

    BRZ_DECLARE_CLASS(eStaticPointLight);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                    const cVector3& lightNormal) const override;
    void Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) override;
};

class eStaticSpotLight final : public eStaticLight {
public:
    static constexpr uint32_t kVersion = 1;

    float coneAngle = 90.0f;  // full angle of the cone, degrees

    explicit eStaticSpotLight(cBase* owner = nullptr) : eStaticLight(owner) {}

    BRZ_DECLARE_CLASS(eStaticSpotLight);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // The point light's colour, for points strictly inside the cone.
    void Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                    const cVector3& lightNormal) const override;
    void Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) override;
};

// A width x height rectangle in the light's right/up plane, facing its forward axis.
class eStaticSurfaceLight final : public eStaticLight {
public:
    static constexpr uint32_t kVersion = 1;

    float width = 1.0f;
    float height = 1.0f;

    explicit eStaticSurfaceLight(cBase* owner = nullptr) : eStaticLight(owner) {}

    BRZ_DECLARE_CLASS(eStaticSurfaceLight);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                    const cVector3& lightNormal) const override;
    // A random point of the rectangle (two draws); the light normal is the forward axis.
    void Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) override;
};

// Light from the whole sky within the spread around the zenith, without falloff.
class eStaticSkyLight final : public eStaticLight {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr int32_t kSampleCount = 8;

    float spread = 180.0f;  // degrees

    explicit eStaticSkyLight(cBase* owner = nullptr) : eStaticLight(owner) {}

    BRZ_DECLARE_CLASS(eStaticSkyLight);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                    const cVector3& lightNormal) const override;
    // Stratified by one program-wide counter: eight samples cover the four
    // heading quadrants with two elevation bands each, the upper band first.
    void Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) override;
    int32_t GetSampleCount() const override;

    // The program-wide stratum counter back to 0 (tests).
    static void ResetStratification();
};

// Parallel light from the heading and pitch, without falloff.
class eStaticSunLight final : public eStaticLight {
public:
    static constexpr uint32_t kVersion = 2;

    float heading = 0.0f;  // degrees
    float pitch = 0.0f;
    cObjectHandle linkedObject;

    explicit eStaticSunLight(cBase* owner = nullptr) : eStaticLight(owner) {}

    BRZ_DECLARE_CLASS(eStaticSunLight);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    void Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                    const cVector3& lightNormal) const override;
    void Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) override;
};
