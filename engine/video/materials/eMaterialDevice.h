#pragma once
// Device-state operations every material's passes and draws share: culling
// under the reflection flag, transforms, the fixed-function colour and light
// set-ups, texture animation and environment mapping on both vertex paths,
// the modulate combiner, the model light factors, the six vertex element
// lists and the shared vertex-program register map. Main thread, inside the
// scene.
#include "platform/video/VideoDevice.h"
#include <cstdint>

class cBase;
class cMemPool;
class eTexCoordGen;
class eTexture;
class eCamera;
class eScene;
struct cMatrix4;
struct ePixelShader;
struct cVector3;

// Set while a reflection texture's queue is flushed: swaps the culled winding.
uint8_t& ReflectionPassFlag();

// Scale the light colour given to model draws.
struct eModelLightFactors {
    float ambient = 0.3f;
    float directional = 7.0f;
};
eModelLightFactors& ModelLightFactors();

// One texture stage state on the device; nothing without a device.
void SetStageState(uint32_t stage, platform::StageState state, uint32_t value);
// 0: none; 1: back faces (CW, CCW under the reflection flag); 2: front faces.
void SetCullMode(uint32_t mode);
// The matrix in one static device buffer; the next call overwrites it.
const platform::VideoMatrix* ToDeviceMatrix(const cMatrix4& matrix);
// Only without vertex shaders.
void SetWorldTransform(const cMatrix4& matrix);
// Fixed-function lighting with the vertex colour as material.
void SetFixedFunctionColour(uint32_t textureFactor, uint32_t emissive);
void SetFixedFunctionLight(uint32_t textureFactor, uint32_t lightColor, uint32_t emissive, const cVector3& direction);

// With a device: one vertex-program register, or a matrix transposed into
// four registers from start.
void SetVertexConstant(uint32_t start, float x, float y, float z, float w);
void SetVertexConstantTransposed(uint32_t start, const cMatrix4& matrix);

// Texture animation of a layer (0 or 1) on stage at the video clock: c14-c17
// or c18-c21 with vertex shaders, else the stage's texture transform.
void ApplyTextureAnimation(const eTexCoordGen& generator, uint32_t layer, uint32_t stage, uint32_t ticks);
// A stage without animation (fixed function only).
void DisableTextureAnimation(uint32_t stage);
// Environment mapping: c14 and c15 with vertex shaders, else the stage's
// matrix with camera-space normals as coordinates.
void ApplyEnvironmentMapping(uint32_t stage);

// The modulate combiner's three stages (fixed function) and its texture
// placement: stage 1 without pixel shaders (stage 0 unbound), stage 0 with.
void SetModulateCombiner();
void BindModulateTexture(eTexture* texture, const eCamera* camera, eScene* scene);
// The usual one-texture stages: the modulate combiner without pixel shaders,
// else the pixel shader; the texture placed as BindModulateTexture places it.
void SetModulateStages(const ePixelShader* shader, eTexture* texture, const eCamera* camera, eScene* scene);
// Animation of a one-texture layer by an owned generator in mode 1: c14-c17
// with vertex shaders, else stage 1's transform; other modes (or no
// generator) leave stage 1 untransformed. TEXCOORDINDEX 0 without shaders.
void AnimateModulateLayer(int32_t texCoordMode, const eTexCoordGen* generator);

// Stage 0 colour and alpha op of DIFFUSE and TFACTOR, stage 1 off.
void SetTextureFactorCombiner(platform::TextureOp op);

// The two-layer combiner (fixed function): stage 0 diffuse x texture, stage 1
// adds (combine modes 0, 3, 4), blends by texture alpha (1) or subtracts (2)
// its texture, keeping the current alpha; stage 2 off.
void SetLayerCombiner(int32_t combineMode);

// Keeps an owned generator in step with a texture-coordinate mode: created in
// pool with owner when wanted and missing, deleted when not wanted.
void MatchGeneratorToMode(eTexCoordGen** generator, bool wanted, cMemPool* pool, cBase* owner);
// Replaces *slot (deleting it) with a copy of source made in pool; null when
// source is null.
void CloneGenerator(eTexCoordGen** slot, const eTexCoordGen* source, cMemPool* pool, cBase* owner);

// Colour u32 (bytes blue, green, red, alpha) to four floats red, green, blue, alpha.
void ExpandColor(uint32_t color, float out[4]);

// Vertex-program constant registers shared by all programs.
namespace vsreg {
inline constexpr uint32_t WorldViewProjection = 0, WorldView = 4, WorldViewUnscaled = 8, Fog = 12,
                          Light = 13,  // dynamic light: view-space position, reach
                          TextureMatrix0 = 14, TextureMatrix1 = 18, Zero = 22, MaterialBlock = 23,
                          Refraction = 25,      // (eta, eta squared, 0, 0)
                          HeightmapColor = 25,  // the heightmap materials' colour
                          Opacity = 28, LightDirection = 29, LightColor = 30, AmbientEmissive = 31,
                          Width = 33,       // silhouette width
                          Projection = 34,  // c34-c37: the camera's projection
                          PatchPlace = 55,  // (offset x, offset y, patch size, scale)
                          PatchOrientation = 56,  // c56-c57: rows of the orientation table
                          PatchAmbient = 58, PatchOpacity = 59,
                          EffectPlane = 60, EffectFade = 61;
}

// The six element lists (each ends with the end marker).
namespace vertexlayout {
extern const platform::VideoVertexElement kPackedModelColored[4];
extern const platform::VideoVertexElement kPackedModelPlain[3];
extern const platform::VideoVertexElement kPackedHeightmap[3];
extern const platform::VideoVertexElement kFloatModelColored[5];
extern const platform::VideoVertexElement kFloatModelPlain[4];
extern const platform::VideoVertexElement kDynamic[4];
}  // namespace vertexlayout
