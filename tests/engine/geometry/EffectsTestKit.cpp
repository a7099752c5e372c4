/*
 * Implements the helpers that let effect tests see what was drawn: materials that store their draw
 * arguments, and readers of the default dynamic vertex buffer. A recorded draw also notes the
 * buffer's next vertex, which a test can pass to ReadDynamicVertices to fetch the geometry written
 * after that draw. The log collector and the template pool change shared state or own objects, so
 * their destructors matter as much as their constructors.
 */
#include "tests/engine/geometry/EffectsTestKit.h"

#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/video/VideoTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace effectskit {

namespace {
uint32_t NextVertex() { return GetDynamicVertexBuffer().nextVertex; }
}  // namespace

void RecordingSpriteMtl::Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) {
    MaterialDraw draw;
    draw.camera = camera;
    draw.world = world;
    draw.colour = color.value;
    draw.values[0] = opacity;
    draw.nextVertex = NextVertex();
    draws.push_back(draw);
}

// Scale comes first here, so opacity is in values[1], not values[0] as for sprites.
void RecordingParticleMtl::Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    MaterialDraw draw;
    draw.camera = camera;
    draw.world = world;
    draw.values[0] = scale;
    draw.values[1] = opacity;
    draw.nextVertex = NextVertex();
    draws.push_back(draw);
}

void RecordingWeatherMtl::Draw(eCamera* camera, const cMatrix4& world, float opacity, float value1, float value2,
                               float nearDistance, float farDistance) {
    MaterialDraw draw;
    draw.camera = camera;
    draw.world = world;
    const float values[5] = {opacity, value1, value2, nearDistance, farDistance};
    std::memcpy(draw.values, values, sizeof values);
    draw.nextVertex = NextVertex();
    draws.push_back(draw);
}

std::vector<DynamicVertex> ReadDynamicVertices(uint32_t first, uint32_t count) {
    std::vector<DynamicVertex> vertices(count);
    // Returns before the buffer is touched, so an empty run needs no buffer.
    if (count == 0) return vertices;
    void* data = nullptr;
    platform::VideoVertexBuffer* buffer = GetDynamicVertexBuffer().buffer;
    EXPECT_NE(buffer, nullptr);
    // EXPECT_NE only records the failure and carries on, so this return keeps the null pointer
    // from being used.
    if (buffer == nullptr) return {};
    // Lock takes bytes: with 24-byte vertices, first 4 and count 2 lock 48 bytes from offset 96.
    EXPECT_EQ(buffer->Lock(first * kDynamicVertexSize, count * kDynamicVertexSize, &data, 0),
              platform::VideoResult::Ok);
    static_assert(sizeof(DynamicVertex) == kDynamicVertexSize);
    std::memcpy(vertices.data(), data, count * kDynamicVertexSize);
    EXPECT_EQ(buffer->Unlock(), platform::VideoResult::Ok);
    return vertices;
}

// The vertices are read when this is called, not when they were drawn, so call it before later
// drawing reuses the buffer.
std::vector<DynamicVertex> DrawnVertices(size_t fromLine) {
    std::vector<DynamicVertex> vertices;
    for (const std::string& line : videokit::LinesFrom(fromLine)) {
        int32_t base = 0;
        uint32_t kind = 0, minimum = 0, count = 0;
        // Only lines that yield all four numbers count. A base of 8 and a count of 4 read vertices
        // 8 to 11.
        if (std::sscanf(line.c_str(), "DrawIndexedPrimitive(%u, %d, %u, %u", &kind, &base, &minimum, &count) == 4) {
            const std::vector<DynamicVertex> run = ReadDynamicVertices(uint32_t(base), count);
            vertices.insert(vertices.end(), run.begin(), run.end());
        }
    }
    return vertices;
}

GeometryLogLines::GeometryLogLines() {
    SetGeometryLogSink([this](const std::string& line) { lines.push_back(line); });
}

// Sets an empty sink, not the previous one, so two collectors must not overlap. Without this the
// sink would keep a pointer to a dead object.
GeometryLogLines::~GeometryLogLines() { SetGeometryLogSink({}); }

TemplateObjects::TemplateObjects() : pool("effect templates", 1 << 20, 0) {
    kit::RegisterKitClasses();
    RegisterGeomTemplateClasses();
    factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
    // The plain group's place holds the templates.
    delete factory->groups[1];
    factory->groups[1] = static_cast<cGroup*>(CreateInPool<eGeomTemplateGroup>(&pool, factory));
}

// The factory lives in the pool, and members are destroyed after this body, so the pool is still
// there for the delete.
TemplateObjects::~TemplateObjects() { delete factory; }

cObject* TemplateObjects::AddOfType(cType* type) {
    // The counter gives each template its own id within the group.
    const cGUID id{0x7E, nextId++};
    return factory->groups[1]->CreateItem(type, &id, &pool, false, false);
}

kit::FakeGeomTemplate* TemplateObjects::AddTemplate() { return Add<kit::FakeGeomTemplate>(); }

std::unique_ptr<eRenderQueue> QueueWithCameras(const std::vector<eCamera*>& cameras, uint16_t passMask) {
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(passMask, nullptr);
    for (eCamera* camera : cameras) EXPECT_TRUE(queue->AddCamera(camera));
    return queue;
}

}  // namespace effectskit
