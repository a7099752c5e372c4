/*
 * Holds the starting values of the render, sampler and texture-stage states in three tables, and
 * gives two ways to reach them. Callers can walk a table as a span, or look up one state by number
 * through an index built from the same table, so both ways see the same entries. Stage values also
 * depend on the stage, which StageStateStartValue resolves. The tables are constant and their
 * entries are handed out by pointer or span, so nothing is copied and the results stay valid for
 * the life of the program.
 */
#include "platform/video/DefaultStates.h"
#include <bit>

namespace platform {

namespace {

// Keeps the bit pattern instead of converting the number: F(1.0f) is 0x3F800000, while V(1.0f)
// would give 1. Float states must go through F, since their readers turn the word back by its
// bits.
constexpr uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }
// Takes enumerators and plain numbers alike and keeps their numeric value.
constexpr uint32_t V(auto value) { return uint32_t(value); }
// Short form for the table below. An entry whose value is written with F carries this flag, so
// that a walker can tell a float word from an integer.
constexpr uint8_t kF = stateflags::Float;

// Expands to the first two fields of an entry, the enumerator and its spelling, so the name cannot
// drift from the state.
#define RS(name) RenderState::name, #name
// Order matters only to callers that walk the span, since lookups go by state number. A state
// should appear once: a walk would meet both entries, but the index would keep just the later one.
// ZEnable holds True here and is flagged because the real start depends on whether the device has
// an automatic depth surface.
const RenderStateDefault kRenderStates[] = {
    {RS(ZEnable), V(ZBufferKind::True), stateflags::FollowsAutoDepth},
    {RS(FillMode), V(FillMode::Solid), 0},
    {RS(ShadeMode), V(ShadeMode::Gouraud), 0},
    {RS(ZWriteEnable), 1, 0},
    {RS(AlphaTestEnable), 0, 0},
    {RS(LastPixel), 1, 0},
    {RS(SrcBlend), V(BlendFactor::One), 0},
    {RS(DestBlend), V(BlendFactor::Zero), 0},
    {RS(CullMode), V(CullMode::Ccw), 0},
    {RS(ZFunc), V(CompareFunc::LessEqual), 0},
    {RS(AlphaRef), 0, 0},
    {RS(AlphaFunc), V(CompareFunc::Always), 0},
    {RS(DitherEnable), 0, 0},
    {RS(AlphaBlendEnable), 0, 0},
    {RS(FogEnable), 0, 0},
    {RS(SpecularEnable), 0, 0},
    {RS(FogColor), 0, 0},
    {RS(FogTableMode), V(FogMode::None), 0},
    {RS(FogStart), F(0.0f), kF},
    {RS(FogEnd), F(1.0f), kF},
    {RS(FogDensity), F(1.0f), kF},
    {RS(RangeFogEnable), 0, 0},
    {RS(StencilEnable), 0, 0},
    {RS(StencilFail), V(StencilOp::Keep), 0},
    {RS(StencilZFail), V(StencilOp::Keep), 0},
    {RS(StencilPass), V(StencilOp::Keep), 0},
    {RS(StencilFunc), V(CompareFunc::Always), 0},
    {RS(StencilRef), 0, 0},
    {RS(StencilMask), 0xFFFFFFFF, 0},
    {RS(StencilWriteMask), 0xFFFFFFFF, 0},
    {RS(TextureFactor), 0xFFFFFFFF, 0},
    {RS(Wrap0), 0, 0}, {RS(Wrap1), 0, 0}, {RS(Wrap2), 0, 0}, {RS(Wrap3), 0, 0},
    {RS(Wrap4), 0, 0}, {RS(Wrap5), 0, 0}, {RS(Wrap6), 0, 0}, {RS(Wrap7), 0, 0},
    {RS(Clipping), 1, 0},
    {RS(Lighting), 1, 0},
    {RS(Ambient), 0, 0},
    {RS(FogVertexMode), V(FogMode::None), 0},
    {RS(ColorVertex), 1, 0},
    {RS(LocalViewer), 1, 0},
    {RS(NormalizeNormals), 0, 0},
    {RS(DiffuseMaterialSource), V(MaterialSource::Color1), 0},
    {RS(SpecularMaterialSource), V(MaterialSource::Color2), 0},
    {RS(AmbientMaterialSource), V(MaterialSource::Material), 0},
    {RS(EmissiveMaterialSource), V(MaterialSource::Material), 0},
    {RS(VertexBlend), 0, 0},
    {RS(ClipPlaneEnable), 0, 0},
    {RS(PointSize), F(1.0f), kF},
    {RS(PointSizeMin), F(1.0f), kF},
    {RS(PointSpriteEnable), 0, 0},
    {RS(PointScaleEnable), 0, 0},
    {RS(PointScaleA), F(1.0f), kF},
    {RS(PointScaleB), F(0.0f), kF},
    {RS(PointScaleC), F(0.0f), kF},
    {RS(MultisampleAntialias), 1, 0},
    {RS(MultisampleMask), 0xFFFFFFFF, 0},
    {RS(PatchEdgeStyle), 0, 0},
    {RS(DebugMonitorToken), 0, stateflags::DebugMonitorToken},
    {RS(PointSizeMax), F(64.0f), kF},
    {RS(IndexedVertexBlendEnable), 0, 0},
    {RS(ColorWriteEnable), 0xF, 0},
    {RS(TweenFactor), F(0.0f), kF},
    {RS(BlendOp), V(BlendOp::Add), 0},
    {RS(PositionDegree), 3, 0},  // cubic
    {RS(NormalDegree), 1, 0},    // linear
    {RS(ScissorTestEnable), 0, 0},
    {RS(SlopeScaleDepthBias), F(0.0f), kF},
    {RS(AntialiasedLineEnable), 0, 0},
    {RS(MinTessellationLevel), F(1.0f), kF},
    {RS(MaxTessellationLevel), F(1.0f), kF},
    {RS(AdaptiveTessX), F(0.0f), kF},
    {RS(AdaptiveTessY), F(0.0f), kF},
    {RS(AdaptiveTessZ), F(1.0f), kF},
    {RS(AdaptiveTessW), F(0.0f), kF},
    {RS(EnableAdaptiveTessellation), 0, 0},
    {RS(TwoSidedStencilMode), 0, 0},
    {RS(CcwStencilFail), V(StencilOp::Keep), 0},
    {RS(CcwStencilZFail), V(StencilOp::Keep), 0},
    {RS(CcwStencilPass), V(StencilOp::Keep), 0},
    {RS(CcwStencilFunc), V(CompareFunc::Always), 0},
    {RS(ColorWriteEnable1), 0xF, 0},
    {RS(ColorWriteEnable2), 0xF, 0},
    {RS(ColorWriteEnable3), 0xF, 0},
    {RS(BlendFactor), 0xFFFFFFFF, 0},
    {RS(SrgbWriteEnable), 0, 0},
    {RS(DepthBias), F(0.0f), kF},
    {RS(Wrap8), 0, 0}, {RS(Wrap9), 0, 0}, {RS(Wrap10), 0, 0}, {RS(Wrap11), 0, 0},
    {RS(Wrap12), 0, 0}, {RS(Wrap13), 0, 0}, {RS(Wrap14), 0, 0}, {RS(Wrap15), 0, 0},
    {RS(SeparateAlphaBlendEnable), 0, 0},
    {RS(SrcBlendAlpha), V(BlendFactor::One), 0},
    {RS(DestBlendAlpha), V(BlendFactor::Zero), 0},
    {RS(BlendOpAlpha), V(BlendOp::Add), 0},
};
#undef RS

// Same pairing of enumerator and name for the sampler table, which has no flags; MipMapLodBias is
// the one value stored as float bits and nothing in its entry says so.
#define SS(name) SamplerState::name, #name
// These values hold for each sampler alike, so unlike the stage table there is one value per
// state.
const SamplerStateDefault kSamplerStates[] = {
    {SS(AddressU), V(TextureAddress::Wrap)},
    {SS(AddressV), V(TextureAddress::Wrap)},
    {SS(AddressW), V(TextureAddress::Wrap)},
    {SS(BorderColor), 0},
    {SS(MagFilter), V(TextureFilter::Point)},
    {SS(MinFilter), V(TextureFilter::Point)},
    {SS(MipFilter), V(TextureFilter::None)},
    {SS(MipMapLodBias), F(0.0f)},
    {SS(MaxMipLevel), 0},
    {SS(MaxAnisotropy), 1},
    {SS(SrgbTexture), 0},
    {SS(ElementIndex), 0},
    {SS(DisplacementMapOffset), 0},
};
#undef SS

// Supplies state and name; the entry then adds the stage 0 value, the value for later stages and
// the stage-number mark.
#define TS(name) StageState::name, #name
// Stage 0 starts with Modulate for colour and SelectArg1 for alpha, and later stages start with
// both operations disabled, so only the first stage combines anything by default. TexCoordIndex is
// marked true, which makes its two zeros unused.
const StageStateDefault kStageStates[] = {
    {TS(ColorOp), V(TextureOp::Modulate), V(TextureOp::Disable), false},
    {TS(ColorArg1), V(TextureArg::Texture), V(TextureArg::Texture), false},
    {TS(ColorArg2), V(TextureArg::Current), V(TextureArg::Current), false},
    {TS(AlphaOp), V(TextureOp::SelectArg1), V(TextureOp::Disable), false},
    {TS(AlphaArg1), V(TextureArg::Texture), V(TextureArg::Texture), false},
    {TS(AlphaArg2), V(TextureArg::Current), V(TextureArg::Current), false},
    {TS(BumpEnvMat00), F(0.0f), F(0.0f), false},
    {TS(BumpEnvMat01), F(0.0f), F(0.0f), false},
    {TS(BumpEnvMat10), F(0.0f), F(0.0f), false},
    {TS(BumpEnvMat11), F(0.0f), F(0.0f), false},
    {TS(TexCoordIndex), 0, 0, true},
    {TS(BumpEnvLScale), F(0.0f), F(0.0f), false},
    {TS(BumpEnvLOffset), F(0.0f), F(0.0f), false},
    {TS(TextureTransformFlags), 0, 0, false},
    {TS(ColorArg0), V(TextureArg::Current), V(TextureArg::Current), false},
    {TS(AlphaArg0), V(TextureArg::Current), V(TextureArg::Current), false},
    {TS(ResultArg), V(TextureArg::Current), V(TextureArg::Current), false},
    {TS(Constant), 0, 0, false},
};
#undef TS

// Direct lookup from state number to table entry. State numbers may have gaps; slots without an
// entry stay null, which is how the Find functions report an unknown number.
template <typename Entry, size_t slots, size_t n>
struct Index {
    const Entry* bySlot[slots] = {};
    // Taking the array by reference lets n be checked against the table's real length. The slot
    // count must exceed the highest state number in the table, because the store below has no
    // range check.
    constexpr explicit Index(const Entry (&table)[n]) {
        // Stores addresses of the table's own elements, so the table must outlive the index; both
        // have static storage here.
        for (const Entry& entry : table) bySlot[uint32_t(entry.state)] = &entry;
    }
};

// Defined after the tables because objects in one source file are initialised in order of
// definition, and the constructors read the tables.
const Index<RenderStateDefault, kRenderStateSlots, std::size(kRenderStates)> renderIndex(kRenderStates);
const Index<SamplerStateDefault, kSamplerStateSlots, std::size(kSamplerStates)> samplerIndex(kSamplerStates);
const Index<StageStateDefault, kStageStateSlots, std::size(kStageStates)> stageIndex(kStageStates);

}  // namespace

// The spans view the static arrays in table order, so callers must not count on ascending state
// numbers.
std::span<const RenderStateDefault> RenderStateDefaults() { return kRenderStates; }
std::span<const SamplerStateDefault> SamplerStateDefaults() { return kSamplerStates; }
std::span<const StageStateDefault> StageStateDefaults() { return kStageStates; }

// The range check comes first, as any number may be passed in. Null therefore means either past
// the last slot or a gap between states.
const RenderStateDefault* FindRenderState(uint32_t state) {
    return state < kRenderStateSlots ? renderIndex.bySlot[state] : nullptr;
}
const SamplerStateDefault* FindSamplerState(uint32_t state) {
    return state < kSamplerStateSlots ? samplerIndex.bySlot[state] : nullptr;
}
const StageStateDefault* FindStageState(uint32_t state) {
    return state < kStageStateSlots ? stageIndex.bySlot[state] : nullptr;
}

// For TexCoordIndex on stage 2 this gives 2, so each stage starts with its own coordinate set. For
// ColorOp it gives Modulate on stage 0 and Disable on stage 2.
uint32_t StageStateStartValue(const StageStateDefault& entry, uint32_t stage) {
    if (entry.isStageIndex) return stage;
    return stage == 0 ? entry.stage0 : entry.laterStages;
}

}  // namespace platform
