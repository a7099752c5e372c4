#pragma once
// One weather effect: a cloud of small quads that falls around the camera and
// drifts with the wind. Its particles live in a box of edge depth x 1.4142
// that tiles the world endlessly, so a fixed number of them fills the space
// around any camera; only the part of the box in front of the camera is
// drawn, faded near the camera and at the far end. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeomTemplate.h"

#include <cstdint>

// The visible-particle list of a draw holds this many; a template asking for
// more particles keeps this many.
inline constexpr uint32_t kMaxWeatherParticles = 2000;

class eWeatherEffectTemplate final : public eGeomTemplate {
public:
    static constexpr uint32_t kVersion = 4;

    uint32_t count = 500;           // particles
    float heading = 0.0f;           // fall direction, degrees
    float pitch = -90.0f;           // straight down
    float fallSpeed = 1.0f;         // world units per second
    float size = 0.1f;              // edge of a particle quad
    float nearDistance = 0.0f;      // nearest distance drawn, along the view direction
    float nearFade = 0.0f;          // fade-in distance beyond near
    float depth = 50.0f;            // farthest distance drawn; the box edge is depth x 1.4142
    float farFade = 10.0f;          // fade-out distance before depth
    float windFactor = 1.0f;        // share of the wind applied
    float windVariation = 0.25f;    // percent by which the wind factor may rise each step
    cObjectHandle material;         // eMaterial
    uint8_t streak = 0;             // stretch quads along the relative motion
    float streakScale = 10.0f;
    float streakStart = 2.5f;
    float streakFull = 10.0f;
    float streakLimit = 100.0f;

    explicit eWeatherEffectTemplate(cBase* owner = nullptr) : eGeomTemplate(owner) {}

    BRZ_DECLARE_CLASS(eWeatherEffectTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    // A count above kMaxWeatherParticles reads as that many, with one line.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19

    // The box edge; 0 or less (or NaN) when the depth gives no box.
    float BoxEdge() const { return depth * 1.4142f; }
};

class eWeatherEffect final : public eGeom {
public:
    cArray<cVector3> particles;  // positions inside the tiled box, about its centre

    explicit eWeatherEffect(cBase* owner = nullptr) : eGeom(owner) {}

    BRZ_DECLARE_CLASS(eWeatherEffect);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Places the template's count of particles at random (three Random values
    // each, the generator seeded by the template's id and then put back).
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void CopyFrom(const cBase* other) override;                               // 12
    void Submit(const eSubmitArgs& args) override;                            // 18
    void Draw(const void* item) override;                                     // 19

    // One step: the fall, the wind movement times the step's wind scale, and
    // the wrap into the box. Nothing without a template.
    void Advance(int32_t ticks, const cVector3& windMovement);
    const eWeatherEffectTemplate* GetWeatherTemplate() const;
};
