#pragma once
// Vertex stage: the fixed-function transform and lighting, and the interface of
// native vertex programs. Both turn fetched inputs into VertexOut. Pure
// functions of their arguments; run at the draw call (a large draw in parts, on several threads).
#include "platform/video/pipeline/PipelineTypes.h"

#include <cstddef>
#include <cstdint>

namespace platform::pipeline {

enum VertexInputSlot : uint32_t {
    kInputPosition = 0, kInputNormal = 1, kInputColour = 2, kInputTexCoord0 = 3, kInputSlotCount = 7
};
constexpr uint32_t InputBit(uint32_t slot) { return 1u << slot; }

// One fetched vertex: every input expanded to four floats. Which slots the
// layout supplies is a per-draw mask beside the array.
struct VertexInput {
    Float4 slot[kInputSlotCount];
};

struct Material {
    Float4 diffuse{1, 1, 1, 1};
    Float4 ambient{0, 0, 0, 0};
    Float4 emissive{0, 0, 0, 0};
};

struct Light {
    bool enabled = false;
    LightType type = LightType::Directional;
    Float4 diffuse{1, 1, 1, 0};
    Float4 position;   // world space (point light)
    Float4 direction{0, 0, 1, 0};  // world space (directional light)
    float range = 0.0f;
    float attenuation0 = 1.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
};

struct FfpVertexState {
    Matrix4 world, view, projection;
    Matrix4 texture[kStageCount];
    bool lighting = true;
    bool colourVertex = true;
    bool normalizeNormals = false;
    MaterialSource diffuseSource = MaterialSource::Color1;
    MaterialSource ambientSource = MaterialSource::Material;
    MaterialSource emissiveSource = MaterialSource::Material;
    uint32_t ambientWord = 0;  // AMBIENT render state, 0xAARRGGBB
    Material material;
    Light light0;
    uint32_t texCoordIndex[kStageCount] = {0, 1, 2, 3};
    uint32_t textureTransformFlags[kStageCount] = {0, 0, 0, 0};
};

// The component a stage divides by after interpolation, or -1: the fixed-function
// path divides by the last counted component, a program's by w.
int ProjectedDivideComponent(uint32_t textureTransformFlags, bool vertexProgram);

void RunFixedFunction(const FfpVertexState& state, const VertexInput* inputs, uint32_t presentMask,
                      size_t count, VertexOut* outputs);

// Relative constant addressing: the float address rounds to nearest (floor(a + 0.5)),
// NaN and values beyond the integer range count as outside.
int32_t ConstantAddress(float address);

// c0-c95 as a program reads them; reads outside 0..95 give (0, 0, 0, 0).
class ConstantView {
public:
    explicit ConstantView(const Float4* constants) : constants_(constants) {}
    Float4 Read(int32_t index) const;
    Float4 ReadRelative(int32_t base, float address) const;  // c[base + a]
private:
    const Float4* constants_;
};

struct VertexProgramOutput {
    Float4 oPos;
    Float4 oD0{0, 0, 0, 1};
    Float4 oT[kStageCount] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    float oFog = 1.0f;
};

// A native vertex program. Outputs arrive holding the defaults; the program
// writes what it writes. It must not keep pointers past Run. Each vertex is
// computed from its own inputs: a large draw calls Run on parts of its vertices,
// from several threads at once.
class VertexProgram {
public:
    virtual ~VertexProgram() = default;
    virtual uint32_t InputMask() const = 0;  // InputBit(slot) of what it reads
    virtual bool WritesFog() const { return false; }
    virtual void Run(const VertexInput* inputs, size_t count, const ConstantView& constants,
                     VertexProgramOutput* outputs) const = 0;
};

// Runs a program and converts its outputs (oD0 saturated, oFog clamped).
void RunVertexProgram(const VertexProgram& program, const Float4* constants, const VertexInput* inputs,
                      size_t count, VertexOut* outputs);

}  // namespace platform::pipeline
