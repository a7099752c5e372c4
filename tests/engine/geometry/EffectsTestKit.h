#pragma once
// Fixtures of the effect tests: recording materials of the sprite,
// dynamic-buffer (particle) and weather families, the default dynamic
// buffer's vertices read back, the geometry log's lines, and a queue with
// cameras in its table as the frame's viewports put them there.
#include "cCore/cMatrix4.h"
#include "cCore/cMemPool.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitWorld.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/materials/eMaterial.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace effectskit {

struct MaterialDraw {
    eCamera* camera = nullptr;
    cMatrix4 world;
    uint32_t colour = 0;        // sprites
    float values[5] = {};       // in the order the family's Draw takes them
    uint32_t nextVertex = 0;    // the default dynamic buffer's next vertex at the draw
};

// Each records its draws and counts its pass ends.
class RecordingSpriteMtl final : public eSpriteMtl {
public:
    std::vector<MaterialDraw> draws;
    int endPasses = 0;
    explicit RecordingSpriteMtl(cBase* owner = nullptr) : eSpriteMtl(owner) {}
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override { ++endPasses; }
    void CopyFrom(const cBase*) override {}
    void Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) override;
};

class RecordingParticleMtl final : public eParticleSystemMtl {
public:
    std::vector<MaterialDraw> draws;
    explicit RecordingParticleMtl(cBase* owner = nullptr) : eParticleSystemMtl(owner) {}
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
    void CopyFrom(const cBase*) override {}
    void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) override;
};

class RecordingWeatherMtl final : public eWeatherEffectMtl {
public:
    std::vector<MaterialDraw> draws;
    explicit RecordingWeatherMtl(cBase* owner = nullptr) : eWeatherEffectMtl(owner) {}
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
    void CopyFrom(const cBase*) override {}
    void Draw(eCamera* camera, const cMatrix4& world, float opacity, float value1, float value2, float nearDistance,
              float farDistance) override;
};

struct DynamicVertex {
    float position[3];
    uint32_t colour;
    float uv[2];
};
// count vertices of the default dynamic buffer from first.
std::vector<DynamicVertex> ReadDynamicVertices(uint32_t first, uint32_t count);
// The vertices of every indexed draw the recording device logged from line
// fromLine on, in order.
std::vector<DynamicVertex> DrawnVertices(size_t fromLine);

// The geometry layer's lines while it lives.
class GeometryLogLines {
public:
    GeometryLogLines();
    ~GeometryLogLines();
    std::vector<std::string> lines;
};

// A factory with a group of geometry templates in a pool of its own, so that
// references to its templates read in that pool resolve to them.
class TemplateObjects {
public:
    TemplateObjects();
    ~TemplateObjects();
    TemplateObjects(const TemplateObjects&) = delete;
    TemplateObjects& operator=(const TemplateObjects&) = delete;

    cMemPool* Pool() { return &pool; }
    // A registered template of the group making kit::TemplateGeom instances.
    kit::FakeGeomTemplate* AddTemplate();
    // A registered template of the given class.
    template <class T>
    T* Add() {
        return static_cast<T*>(AddOfType(T::GetStaticType()));
    }
    // An object of class T in the pool, in no group; the caller deletes it.
    template <class T>
    T* Make() {
        return static_cast<T*>(CreateInPool<T>(&pool, factory));
    }

private:
    cObject* AddOfType(cType* type);
    cDynamicMemPool pool;
    kit::TestFactory* factory = nullptr;
    uint32_t nextId = 1;
};

// A queue for the pass mask with each camera in its table, as the frame's
// viewports add them.
std::unique_ptr<eRenderQueue> QueueWithCameras(const std::vector<eCamera*>& cameras, uint16_t passMask = 0xFF);

}  // namespace effectskit
