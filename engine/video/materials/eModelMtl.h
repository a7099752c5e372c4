#pragma once
// What every model material shares: the model set-up (c23 decompression
// factors, c24 colour), the per-item model draw (transforms, opacity,
// lighting) and the model vertex programs. Every model program decompresses
// and clips through ModelDecompressAndClip, so programs of different materials
// give bit-identical clip positions for the same vertex. Main thread, inside
// the scene; programs run on the device's draw thread.
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/video/pipeline/VertexStage.h"
#include <cstdint>

// Texture-coordinate source of one layer of a model program.
enum class ModelTexCoord : uint8_t {
    None = 0,         // the layer is not written
    Stored = 1,       // (u, v, 1)
    Animated0 = 2,    // through c14/c15
    Animated1 = 3,    // through c18/c19
    Environment = 4,  // camera-space normal through c14/c15
};

// One vertex after the shared first two steps.
struct ModelVertex {
    platform::pipeline::Float4 position;  // object space, w 1
    platform::pipeline::Float4 normal;    // w 0
    float u = 0.0f, v = 0.0f;
    platform::pipeline::Float4 clip;
    float fog = 0.0f;
};

// Decompress (c23) and clip (c0-c3, fog from c12) one packed model vertex.
ModelVertex ModelDecompressAndClip(const platform::pipeline::VertexInput& input,
                                   const platform::pipeline::ConstantView& constants);
// Step 3: the lit colour, from the vertex colour (coloured formats) or the
// directional light (plain formats).
platform::pipeline::Float4 ModelVertexColour(const ModelVertex& vertex, const platform::pipeline::VertexInput& input,
                                             bool coloured, const platform::pipeline::ConstantView& constants);
// Step 4 for one layer.
platform::pipeline::Float4 ModelTexCoordOf(const ModelVertex& vertex, ModelTexCoord source,
                                           const platform::pipeline::ConstantView& constants);

// A model program: coloured or plain, with up to two texture layers.
class ModelVertexProgram final : public platform::pipeline::VertexProgram {
public:
    constexpr ModelVertexProgram(bool coloured, ModelTexCoord layer0, ModelTexCoord layer1)
        : coloured(coloured), layer0(layer0), layer1(layer1) {}
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;

    bool coloured;
    ModelTexCoord layer0, layer1;
};

// The colour and plain vertex formats of one texture-coordinate choice.
struct eModelVertexFormats {
    eVertexFormat coloured;
    eVertexFormat plain;
};

// The pair of a colour-format program and a plain-format program, on the
// packed model layouts with vertex shaders and the float ones without.
eModelVertexFormats MakeModelFormats(const platform::pipeline::VertexProgram* coloured,
                                     const platform::pipeline::VertexProgram* plain);

// The formats of the one-pass modes 0-2 and the two-pass modes 0-3.
eModelVertexFormats& OnePassModelFormats(uint32_t mode);
eModelVertexFormats& TwoPassModelFormats(uint32_t mode);
// Pixel programs: one-pass; two-pass add (combine 0, 3, 4), blend (1), subtract (2).
ePixelShader& OnePassModelPixelShader();
ePixelShader& TwoPassModelPixelShader(uint32_t combineMode);

// Links every model format and pixel program into the descriptor lists.
void RegisterModelPrograms();
void UnregisterModelPrograms();

// The scale vector of the item's geometry; (1, 1, 1) without one.
cVector3 ItemScaleVector(const eRenderQueueItem* item);

// Packs four floats (red, green, blue, alpha), clamped to 0..1, as a colour word.
uint32_t PackColor(const float rgba[4]);
