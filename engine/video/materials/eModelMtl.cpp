/*
 * Draws models with one- and two-texture materials, and holds the vertex and pixel programs those
 * materials use. SetUp lays out the constants that unpack vertices, DrawModel writes the matrices,
 * opacity and light for each item, and the vertex programs read both by register number. Writer
 * and reader must therefore agree on the vsreg map. Without vertex shaders DrawModel uses the
 * world transform and fixed-function lighting instead. The program and format tables are
 * file-scope objects handed out by reference and linked into the resource lists by address.
 */
#include "engine/video/materials/eModelMtl.h"

#include "engine/video/eSceneGeom.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMatrix4.h"
#include "cCore/cVector3.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eMaterialPrograms_Local.h"
#include "platform/video/pipeline/PixelStage.h"

using platform::pipeline::ConstantView;
using platform::pipeline::Float4;
using platform::pipeline::VertexInput;

using namespace materialmath;

namespace {

namespace pl = platform::pipeline;

platform::VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

// Rows 0-2 of m scaled by the scale vector's components.
cMatrix4 ScaledRows(const cMatrix4& m, const cVector3& scale) {
    cMatrix4 out = m;
    // Row 3, the translation, is left out, so the scale acts in object space and does not shift
    // the model's place in the world.
    for (int c = 0; c < 4; ++c) {
        out.m[0][c] *= scale.x;
        out.m[1][c] *= scale.y;
        out.m[2][c] *= scale.z;
    }
    return out;
}

// ---- Pixel programs ----

// result = texture 0 x diffuse.
class OnePassPixelProgram final : public pl::PixelProgram {
public:
    // One bit for each texture read: 1 is texture 0 alone, and the two-pass programs return 3 for
    // textures 0 and 1.
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const pl::PixelQuad& quad, Float4 out[4]) const override {
        for (int i = 0; i < 4; ++i) out[i] = Mul(quad.t[0][i], quad.v0[i]);
    }
};

// The two-pass combiners; c0 is the layer-2 colour, alpha t0.a x diffuse.a throughout.
class TwoPassPixelProgram final : public pl::PixelProgram {
public:
    enum Kind { Add, Blend, Subtract };
    explicit constexpr TwoPassPixelProgram(Kind kind) : kind(kind) {}
    uint32_t TextureReadMask() const override { return 3; }
    void Run(const pl::PixelQuad& quad, Float4 out[4]) const override {
        const Float4& c0 = quad.constants[0];
        for (int i = 0; i < 4; ++i) {
            const Float4 base = Mul(quad.t[0][i], quad.v0[i]);
            // The layer's alpha becomes texture 1 alpha x c0 alpha, which is the weight used by
            // Add and Blend.
            const Float4 layer = Mul(quad.t[1][i], c0);
            Float4 r = base;
            // Take base 0.6, layer 0.4 and a weight of 0.5. Add gives 0.6 + 0.4 x 0.5 = 0.8, and
            // Blend gives 0.6 - 0.2 x 0.5 = 0.5. Subtract weighs by c0's alpha alone and ignores
            // the texture's; with c0.w 0.5 it gives 0.4. Results are not clamped here, so Add can
            // exceed 1 and Subtract can fall below 0.
            switch (kind) {
            case Add:
                r.x = base.x + layer.x * layer.w;
                r.y = base.y + layer.y * layer.w;
                r.z = base.z + layer.z * layer.w;
                break;
            case Blend:
                r.x = base.x + (layer.x - base.x) * layer.w;
                r.y = base.y + (layer.y - base.y) * layer.w;
                r.z = base.z + (layer.z - base.z) * layer.w;
                break;
            case Subtract:
                r.x = base.x - layer.x * c0.w;
                r.y = base.y - layer.y * c0.w;
                r.z = base.z - layer.z * c0.w;
                break;
            }
            r.w = base.w;
            out[i] = r;
        }
    }
    Kind kind;
};

const OnePassPixelProgram kOnePassPixel;
const TwoPassPixelProgram kTwoPassAdd(TwoPassPixelProgram::Add);
const TwoPassPixelProgram kTwoPassBlend(TwoPassPixelProgram::Blend);
const TwoPassPixelProgram kTwoPassSubtract(TwoPassPixelProgram::Subtract);

// ---- Vertex programs by texture-coordinate choice ----

using T = ModelTexCoord;
// The first index is the texture-coordinate mode: 0 stored, 1 animated, 2 environment. The second
// puts the coloured program before the plain one, the order MakeFormats relies on.
const ModelVertexProgram kOnePassPrograms[3][2] = {
    {{true, T::Stored, T::None}, {false, T::Stored, T::None}},
    {{true, T::Animated0, T::None}, {false, T::Animated0, T::None}},
    {{true, T::Environment, T::None}, {false, T::Environment, T::None}},
};
// Mode 0 animates layer 1, mode 1 layer 0, mode 2 both, and mode 3 gives layer 1 environment
// mapping. Environment is never paired with Animated0, because both take their matrix from c14 and
// c15.
const ModelVertexProgram kTwoPassPrograms[4][2] = {
    {{true, T::Stored, T::Animated1}, {false, T::Stored, T::Animated1}},
    {{true, T::Animated0, T::Stored}, {false, T::Animated0, T::Stored}},
    {{true, T::Animated0, T::Animated1}, {false, T::Animated0, T::Animated1}},
    {{true, T::Stored, T::Environment}, {false, T::Stored, T::Environment}},
};

eModelVertexFormats MakeFormats(const ModelVertexProgram programs[2]) {
    return MakeModelFormats(&programs[0], &programs[1]);
}

// MakeModelFormats only stores the addresses of programs and element lists, so building these at
// start-up does not depend on the order in which files initialise.
eModelVertexFormats onePassFormats[3] = {MakeFormats(kOnePassPrograms[0]), MakeFormats(kOnePassPrograms[1]),
                                         MakeFormats(kOnePassPrograms[2])};
eModelVertexFormats twoPassFormats[4] = {MakeFormats(kTwoPassPrograms[0]), MakeFormats(kTwoPassPrograms[1]),
                                         MakeFormats(kTwoPassPrograms[2]), MakeFormats(kTwoPassPrograms[3])};
ePixelShader onePassPixelShader{&kOnePassPixel, nullptr, nullptr};
ePixelShader twoPassPixelShaders[3] = {{&kTwoPassAdd, nullptr, nullptr},
                                       {&kTwoPassBlend, nullptr, nullptr},
                                       {&kTwoPassSubtract, nullptr, nullptr}};

}  // namespace

// ---- Program steps ----

eModelVertexFormats MakeModelFormats(const pl::VertexProgram* coloured, const pl::VertexProgram* plain) {
    // The packed lists go with the vertex program, which can unpack them; the float lists serve
    // the fixed-function path.
    return {MakeVertexFormat(coloured, vertexlayout::kPackedModelColored, vertexlayout::kFloatModelColored),
            MakeVertexFormat(plain, vertexlayout::kPackedModelPlain, vertexlayout::kFloatModelPlain)};
}

// Scales the packed shorts by the factors SetUp prepares: x for position, y for the normal and z
// for texture coordinates. The position's w is replaced by 1 because the stored one holds u. The
// normal is not normalised again, so its length depends on the data.
ModelVertex ModelDecompressAndClip(const VertexInput& input, const ConstantView& constants) {
    const Float4 factors = constants.Read(vsreg::MaterialBlock);
    const Float4& p = input.slot[pl::kInputPosition];
    const Float4& n = input.slot[pl::kInputNormal];
    ModelVertex out;
    out.position = {p.x * factors.x, p.y * factors.x, p.z * factors.x, 1.0f};
    out.u = p.w * factors.z;
    out.normal = {n.x * factors.y, n.y * factors.y, n.z * factors.y, 0.0f};
    out.v = n.w * factors.z;
    out.clip = {Dot4(out.position, constants.Read(0)), Dot4(out.position, constants.Read(1)),
                Dot4(out.position, constants.Read(2)), Dot4(out.position, constants.Read(3))};
    const Float4 fog = constants.Read(vsreg::Fog);
    // Fog is linear in clip-space z: the register's x is the slope and y the offset.
    out.fog = out.clip.z * fog.x + fog.y;
    return out;
}

Float4 ModelVertexColour(const ModelVertex& vertex, const VertexInput& input, bool coloured,
                         const ConstantView& constants) {
    const Float4 colour = constants.Read(vsreg::MaterialBlock + 1);
    const Float4 ambient = constants.Read(vsreg::AmbientEmissive);
    const float opacity = constants.Read(vsreg::Opacity).x;
    // A stored vertex colour takes the place of the directional light, so this branch never reads
    // c29 or c30. Its alpha also multiplies the material's.
    if (coloured) {
        const Float4& c = input.slot[pl::kInputColour];
        return {(c.x + ambient.x) * colour.x, (c.y + ambient.y) * colour.y, (c.z + ambient.z) * colour.z,
                (colour.w * c.w) * opacity};
    }
    const Float4 direction = constants.Read(vsreg::LightDirection);
    const Float4 light = constants.Read(vsreg::LightColor);
    // The direction points the way the light travels, hence the minus sign: normal (0, 0, 1)
    // against direction (0, 0, -1) gives 1. The negated test below also turns a NaN into 0. With
    // light 0.5, ambient 0.3 and colour 1 a fully lit channel is 0.8.
    float lambert = -Dot3(vertex.normal, direction);
    if (!(lambert > 0.0f)) lambert = 0.0f;
    return {(light.x * lambert + ambient.x) * colour.x, (light.y * lambert + ambient.y) * colour.y,
            (light.z * lambert + ambient.z) * colour.z, colour.w * opacity};
}

Float4 ModelTexCoordOf(const ModelVertex& vertex, ModelTexCoord source, const ConstantView& constants) {
    // A w of 1 lets the matrix's translation, which the transpose moved into each register's w,
    // scroll the coordinates.
    const Float4 uv{vertex.u, vertex.v, 0.0f, 1.0f};
    switch (source) {
    case ModelTexCoord::Stored:
        return {vertex.u, vertex.v, 1.0f, 1.0f};
    case ModelTexCoord::Animated0:
        return {Dot4(uv, constants.Read(14)), Dot4(uv, constants.Read(15)), 0.0f, 1.0f};
    case ModelTexCoord::Animated1:
        return {Dot4(uv, constants.Read(18)), Dot4(uv, constants.Read(19)), 0.0f, 1.0f};
    case ModelTexCoord::Environment: {
        // The 3 x 3 part of the transposed unscaled world-view matrix in c8-c10.
        const Float4 n{Dot3(vertex.normal, constants.Read(8)), Dot3(vertex.normal, constants.Read(9)),
                       Dot3(vertex.normal, constants.Read(10)), 1.0f};
        // The view-space normal goes through the two rows written by ApplyEnvironmentMapping. The
        // unscaled matrix is used above so that the item's scale cannot stretch the normal and
        // shift the lookup.
        return {Dot4(n, constants.Read(14)), Dot4(n, constants.Read(15)), 0.0f, 1.0f};
    }
    case ModelTexCoord::None:
        break;
    }
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

uint32_t ModelVertexProgram::InputMask() const {
    uint32_t mask = pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal);
    // Colour is requested only by the coloured programs, since the plain element lists have no
    // such element.
    if (coloured) mask |= pl::InputBit(pl::kInputColour);
    return mask;
}

void ModelVertexProgram::Run(const VertexInput* inputs, size_t count, const ConstantView& constants,
                             pl::VertexProgramOutput* outputs) const {
    for (size_t i = 0; i < count; ++i) {
        const ModelVertex vertex = ModelDecompressAndClip(inputs[i], constants);
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = vertex.clip;
        out.oFog = vertex.fog;
        out.oD0 = ModelVertexColour(vertex, inputs[i], coloured, constants);
        // A layer set to None leaves its output as the caller supplied it.
        if (layer0 != ModelTexCoord::None) out.oT[0] = ModelTexCoordOf(vertex, layer0, constants);
        if (layer1 != ModelTexCoord::None) out.oT[1] = ModelTexCoordOf(vertex, layer1, constants);
    }
}

eModelVertexFormats& OnePassModelFormats(uint32_t mode) {
    // An unknown mode falls back to the stored-coordinate set instead of reading past the table.
    // The reference is to the registered object itself, not a copy.
    return onePassFormats[mode < 3 ? mode : 0];
}

eModelVertexFormats& TwoPassModelFormats(uint32_t mode) {
    return twoPassFormats[mode < 4 ? mode : 0];
}

ePixelShader& OnePassModelPixelShader() {
    return onePassPixelShader;
}

ePixelShader& TwoPassModelPixelShader(uint32_t combineMode) {
    if (combineMode == 1) return twoPassPixelShaders[1];
    if (combineMode == 2) return twoPassPixelShaders[2];
    return twoPassPixelShaders[0];
}

namespace {

// Hands every model vertex format and pixel shader, in one fixed order, to the two calls.
void ForEachModelProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*)) {
    // Three one-pass and four two-pass sets with two formats each make 14 formats, followed by
    // four pixel shaders.
    for (eModelVertexFormats& f : onePassFormats) {
        formatCall(&f.coloured);
        formatCall(&f.plain);
    }
    for (eModelVertexFormats& f : twoPassFormats) {
        formatCall(&f.coloured);
        formatCall(&f.plain);
    }
    shaderCall(&onePassPixelShader);
    for (ePixelShader& s : twoPassPixelShaders) shaderCall(&s);
}

}  // namespace

void RegisterModelPrograms() {
    ForEachModelProgram(RegisterVertexFormat, RegisterPixelShader);
}

void UnregisterModelPrograms() {
    ForEachModelProgram(UnregisterVertexFormat, UnregisterPixelShader);
}

uint32_t PackColor(const float rgba[4]) {
    uint32_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Clamp01 comes before the conversion, so NaN becomes 0 and large values stop at 255. The
        // second clamp holds the byte range whatever the conversion returns. The input order is
        // red, green, blue, alpha: {1, 0, 0, 1} packs to 0xFFFF0000, which ExpandColor turns back.
        const int32_t v = FloatToInt32(Clamp01(rgba[i]) * 255.0f);
        bytes[i] = uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
}

cVector3 ItemScaleVector(const eRenderQueueItem* item) {
    // Starts from a scale of 1, which is what an item without geometry gets.
    cVector3 scale{1.0f, 1.0f, 1.0f, 0.0f};
    if (item != nullptr && item->geometry != nullptr) item->geometry->GetScaleVector(scale);
    return scale;
}

// ---- eModelMtl ----

void eModelMtl::SetUp() {
    SetUpRenderStates(materialFlags, 2);
    if (renderStates == nullptr || renderStates->vertexConstants == nullptr) return;
    float* c = renderStates->vertexConstants;
    // Position factor 1, because DrawModel multiplies the position scale into the matrices
    // instead. A normal component of 16384 becomes 1.0 and a texture coordinate of 512 becomes
    // 0.5, so packed coordinates reach from -32 to just under 32. The material colour fills the
    // next register, which ModelVertexColour reads as MaterialBlock + 1.
    c[0] = 1.0f;
    c[1] = 1.0f / 16384.0f;
    c[2] = 1.0f / 1024.0f;
    c[3] = 1.0f;
    ExpandColor(color, c + 4);
}

// Works in three steps: matrices when flag 1 is set, then alpha reference and opacity, then colour
// and light unless flag 0x10 ends the call. Without flag 1 the matrices already on the device stay
// in force, so the caller must know they belong to this item.
void eModelMtl::DrawModel(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
                          const cColor& light) {
    platform::VideoDevice* device = Device();
    if (item == nullptr || device == nullptr) return;
    eCamera* camera = item->camera;
    const bool shaders = UsesVertexShaders();
    const float opacity = item->opacity;

    if ((flags & 1) != 0 && camera != nullptr) {
        cVector3 scale = ItemScaleVector(item);
        // Only the shader path needs this factor, since its vertex positions are packed.
        if (shaders) scale.Scale(positionScale);
        const uint32_t geomFlags = item->geometry != nullptr ? item->geometry->flags : 0;
        // This must come before the products below, which read the camera's device matrices.
        if ((camera->flags & eCamera::kFlagDirty) != 0) camera->UpdateDeviceMatrices();
        bool viewMatrices = true;
        if ((geomFlags & 0x8) != 0) {
            // Geometry with this flag keeps its rotation and scale but takes the camera's view
            // translation, so it moves along with the camera.
            cMatrix4 follow = world;
            follow.m[3][0] = camera->view.translation.x;
            follow.m[3][1] = camera->view.translation.y;
            follow.m[3][2] = camera->view.translation.z;
            follow.m[3][3] = 1.0f;
            const cMatrix4 scaled = ScaledRows(follow, scale);
            if (shaders) {
                cMatrix4 product;
                product.SetProduct(scaled, camera->deviceViewProjection);
                SetVertexConstantTransposed(vsreg::WorldViewProjection, product);
            } else {
                SetWorldTransform(scaled);
            }
        } else {
            const cMatrix4 scaled = ScaledRows(world, scale);
            if (shaders) {
                cMatrix4 product;
                product.SetProduct(scaled, camera->deviceViewProjection);
                SetVertexConstantTransposed(vsreg::WorldViewProjection, product);
            } else {
                SetWorldTransform(scaled);
            }
            if ((flags & 0x8) != 0) {
                if (shaders) {
                    SetVertexConstantTransposed(vsreg::Projection, camera->deviceProjection);
                } else {
                    viewMatrices = false;
                }
            }
        }
        // Positions need the scale and normals must not have it, so the world-view matrix is
        // written twice: scaled, then unscaled for environment mapping.
        if (shaders && viewMatrices) {
            const cMatrix4 scaled = ScaledRows(world, scale);
            cMatrix4 product;
            product.SetProduct(scaled, camera->deviceView);
            SetVertexConstantTransposed(vsreg::WorldView, product);
            product.SetProduct(world, camera->deviceView);
            SetVertexConstantTransposed(vsreg::WorldViewUnscaled, product);
        }
    }

    if ((materialFlags & kAlphaTest) != 0) {
        // The cutoff falls with the opacity, from 63 at full opacity to 0 at none. With a fixed
        // reference, a fading model would lose its pixels abruptly once their alpha dropped below
        // it.
        const int32_t reference = FloatToInt32(opacity * 63.0f);
        (void)device->SetRenderState(platform::RenderState::AlphaRef,
                                     uint32_t(reference < 0 ? 0 : reference));
    }
    if (shaders) SetVertexConstant(vsreg::Opacity, opacity, 1.0f, 1.0f, 0.0f);
    if ((flags & 0x10) != 0) return;

    float emissiveRgb[4];
    ExpandColor(emissive, emissiveRgb);
    const cVector3 ambient = camera != nullptr ? camera->ambient : cVector3{0, 0, 0, 0};
    // The material colour with its alpha scaled by the item's opacity. Shader programs do the same
    // product themselves from the colour and opacity registers, so this value serves only the
    // fixed-function path.
    cColor factor{color};
    factor.ScaleAlpha(opacity);

    if (!shaders && (flags & 0x4) == 0) {
        // With no light to set, emissive and the camera's ambient are summed into one emissive
        // colour; PackColor cuts the sum at 1.
        const float e[4] = {emissiveRgb[0] + ambient.x, emissiveRgb[1] + ambient.y, emissiveRgb[2] + ambient.z, 1.0f};
        SetFixedFunctionColour(factor.value, PackColor(e));
        return;
    }

    const eModelLightFactors& factors = ModelLightFactors();
    cVector3 n{float(light.Red()), float(light.Green()), float(light.Blue()), 0.0f};
    // Normalising keeps the light's hue and drops its brightness, so a dim red light and a bright
    // one give the same ambient share: with the default factor 0.3, red 0.3. A black light skips
    // the step, which would divide by zero length.
    if (n.LengthSquared() > 0.0f) n.Normalise();
    // (0, 0, -1) into object space: the inverse rotation takes the rows' z components.
    const cVector3 d{-world.m[0][2], -world.m[1][2], -world.m[2][2], 0.0f};
    float c31[4] = {Clamp01(factors.ambient * n.x + emissiveRgb[0] + ambient.x),
                    Clamp01(factors.ambient * n.y + emissiveRgb[1] + ambient.y),
                    Clamp01(factors.ambient * n.z + emissiveRgb[2] + ambient.z), 1.0f};
    // Turns a 0-255 channel into light strength; with the default factor 7, a channel of 255 gives
    // 7.0. Shaders receive that unclamped. The fixed-function path packs it into bytes, so there
    // every channel from 37 up ends at full strength.
    const float k = factors.directional / 255.0f;
    float c30[4] = {k * float(light.Red()), k * float(light.Green()), k * float(light.Blue()), 0.0f};
    if (shaders) {
        // The vertex programs compare this with object-space normals, so the direction must
        // already be in object space.
        SetVertexConstant(vsreg::LightDirection, d.x, d.y, d.z, 1.0f);
        SetVertexConstant(vsreg::AmbientEmissive, c31[0], c31[1], c31[2], c31[3]);
        SetVertexConstant(vsreg::LightColor, c30[0], c30[1], c30[2], c30[3]);
        return;
    }
    c30[3] = 1.0f;  // the light word carries the colour; its alpha is unused
    // The direction stays in world space here, because the device applies the world transform to
    // the normals before lighting them.
    SetFixedFunctionLight(factor.value, PackColor(c30), PackColor(c31), cVector3{0.0f, 0.0f, -1.0f, 0.0f});
}
