/*
 * Checks the model materials through a software video device, whose state is read back with
 * Software() and whose calls are kept as text lines in Recording(), and runs the vertex program
 * steps directly on plain input. A device test fills a material's fields, calls SetUp so that
 * formats, shaders and constants follow from them, then draws or begins a pass and compares what
 * arrived. GetVideoDeviceState().shaderFlags is shared state that picks the shader path (3) or the
 * fixed-function path (0). Round trips through memory streams cover the stored form and what a
 * material rebuilds after reading.
 */
#include "engine/video/materials/eModelMtl.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorld.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace videokit;
namespace pl = platform::pipeline;

namespace {


// Scene shared by the device tests. GoogleTest builds a new fixture for each test, so a test may
// change these fields freely, but shaderFlags lives outside the fixture and TearDown has to put it
// back, or the next test would start on the wrong path.
class ModelMaterials : public VideoTest {
protected:
    // The classes are registered before the device starts, and the recorded lines are cleared
    // last, so a test sees the calls it causes itself and none from start-up.
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterModelMaterialClasses();
        StartWindowed();
        geometry.SetScale(2.0f, geomflags::ScaleX | geomflags::ScaleZ);  // scale vector (2, 1, 2)
        camera.SetPerspective(60.0f, 1.0f, 100.0f);
        cTransform view;
        view.SetIdentity();
        view.translation = {1, -10, 2, 0};
        camera.SetViewTransform(view, true);
        camera.ambient = {0.1f, 0.2f, 0.3f, 0};
        item.camera = &camera;
        item.geometry = &geometry;
        item.opacity = 0.5f;
        world.SetIdentity();
        world.m[0][0] = 0.0f, world.m[0][1] = 1.0f, world.m[1][0] = -1.0f, world.m[1][1] = 0.0f;  // 90 degrees
        // Translation sits in row 3, so points are row vectors multiplied from the left and a
        // product reads world first, then view.
        world.m[3][0] = 5, world.m[3][1] = 6, world.m[3][2] = 7;
        Recording()->ClearLines();
    }
    void TearDown() override {
        GetVideoDeviceState().shaderFlags = shaderflags::Vertex | shaderflags::Pixel;
        VideoTest::TearDown();
    }
    std::vector<float> Constants(uint32_t start, uint32_t count) {
        std::vector<float> c(count * 4);
        EXPECT_EQ(Software()->GetVertexShaderConstantF(start, c.data(), count), platform::VideoResult::Ok);
        return c;
    }
    // Transposed rows of a matrix, as c registers hold them.
    static std::vector<float> Transposed(const cMatrix4& m) {
        // The column loop is the outer one, so the first four values are m[0][0], m[1][0], m[2][0]
        // and m[3][0]. The translation lands in the fourth lane of each register, where a dot
        // product with (x, y, z, 1) picks it up.
        std::vector<float> out;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) out.push_back(m.m[r][c]);
        return out;
    }
    // Scaling rows 0 to 2 equals multiplying by a scale matrix on the left, so the scale acts
    // before the rotation. Row 3 is left alone, which keeps the translation unscaled.
    static cMatrix4 ScaleRows(cMatrix4 m, float x, float y, float z) {
        for (int c = 0; c < 4; ++c) m.m[0][c] *= x, m.m[1][c] *= y, m.m[2][c] *= z;
        return m;
    }
    template <class T>
    static void RoundTrip(const T& source, T& copy) {
        cMemoryStream out;
        source.Write(out);
        cMemoryStream in(out.Bytes());
        EXPECT_TRUE(copy.Read(in, nullptr));
    }

    kit::RecordingGeom geometry;
    eCamera camera;
    eRenderQueueItem item;
    cMatrix4 world;
};

// The tolerance grows with the expected value: 1e-4 around 0 and 8e-4 around 7. The size check is
// an ASSERT because the loop indexes both vectors by the first one's length; a failure leaves this
// helper, not the calling test.
void ExpectNear(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-4f * (1.0f + std::fabs(b[i]))) << what << " " << i;
}

}  // namespace

TEST_F(ModelMaterials, ChunkRoundTripsAndGeneratorFollowsTheMode) {
    eOnePassModelMtl one;
    one.color = 0x80FF4020;
    one.texCoordMode = 1;
    one.SetUp();
    ASSERT_NE(one.generator, nullptr);
    one.generator->columns = 4;
    eOnePassModelMtl oneRead;
    RoundTrip(one, oneRead);
    EXPECT_EQ(oneRead.texCoordMode, 1);
    ASSERT_NE(oneRead.generator, nullptr);  // mode 1 read from data has its generator
    EXPECT_EQ(oneRead.generator->columns, 4);
    EXPECT_EQ(oneRead.color, 0x80FF4020u);
    EXPECT_EQ(oneRead.vertexFormat, &OnePassModelFormats(1).coloured);
    EXPECT_EQ(oneRead.plainVertexFormat, &OnePassModelFormats(1).plain);
    // c23 decompression factors, c24 the colour.
    const float* c = oneRead.renderStates->vertexConstants;
    // The packed colour is alpha, red, green, blue from the top byte down, while the register
    // holds red, green, blue, alpha: 0x80FF4020 gives 255/255, 64/255, 32/255 and 128/255.
    EXPECT_EQ(std::vector<float>(c, c + 8), (std::vector<float>{1, 1.0f / 16384, 1.0f / 1024, 1, 1.0f, 64.0f / 255,
                                                                32.0f / 255, 128.0f / 255}));
    EXPECT_EQ(oneRead.renderStates->vertexConstantStart, 23u);

    // Reading mode 0 into the same material deletes the generator.
    eOnePassModelMtl plain;
    // The fresh material is written without SetUp and carries mode 0, so this read changes the
    // mode of a material that already owns a generator.
    cMemoryStream out;
    plain.Write(out);
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(oneRead.Read(in, nullptr));
    EXPECT_EQ(oneRead.generator, nullptr);

    eOnePassModelMtl odd;
    odd.texCoordMode = 3;
    odd.SetUp();
    EXPECT_EQ(odd.vertexFormat, nullptr);
    EXPECT_EQ(odd.plainVertexFormat, nullptr);
    EXPECT_EQ(odd.pixelShader, &OnePassModelPixelShader());

    eLightEmitModelMtl emit;
    emit.emissionStrength = 2.5f;
    emit.emissionColor = 0x11223344;
    emit.texCoordMode = 2;
    emit.SetUp();
    eLightEmitModelMtl emitRead;
    RoundTrip(emit, emitRead);
    EXPECT_EQ(emitRead.emissionStrength, 2.5f);
    EXPECT_EQ(emitRead.emissionColor, 0x11223344u);
    EXPECT_EQ(emitRead.texCoordMode, 2);

    eTwoPassModelMtl two;
    two.texCoordMode = 2;
    two.combineMode = 4;
    two.layerColor = 0x7F010203;
    two.generators[1].rows = 3;
    two.blendMode = 0;
    eTwoPassModelMtl twoRead;
    RoundTrip(two, twoRead);
    EXPECT_EQ(twoRead.texCoordMode, 2);
    EXPECT_EQ(twoRead.combineMode, 4);
    EXPECT_EQ(twoRead.layerColor, 0x7F010203u);
    EXPECT_EQ(twoRead.generators[1].rows, 3);
    EXPECT_EQ(twoRead.blendMode, 2u);  // combine 4 blends additively whatever was stored
    EXPECT_EQ(twoRead.renderStates->Get(basestate::DestBlend), uint32_t(platform::BlendFactor::One));

    // A wrong version fails.
    kit::Bytes wrong;
    wrong.Open(4).Zeros(8).Close();
    cMemoryStream bad(wrong.Get());
    eOnePassModelMtl untouched;
    EXPECT_FALSE(untouched.Read(bad, nullptr));
}

TEST_F(ModelMaterials, DrawWithShadersSetsTransformsOpacityAndLight) {
    eOnePassModelMtl m;
    m.materialFlags = eGeomMtl::kAlphaTest;
    // Red 0x33, green 0x22 and blue 0x11 are 51, 34 and 17 of 255, that is 0.2, 0.4/3 and 0.2/3.
    // Added to the camera's ambient (0.1, 0.2, 0.3) they give the c31 expected under the black
    // light.
    m.emissive = 0x00332211;
    m.SetUp();
    camera.UpdateDeviceMatrices();
    m.DrawModel(&item, world, 0.0078125f, 1, cColor{0xFF000000});
    const float s = 0.0078125f;
    cMatrix4 wvp;
    // The position scale s = 1/128 multiplies the geometry's scale (2, 1, 2), so the three rows
    // are scaled by 1/64, 1/128 and 1/64 before the camera's matrix is applied.
    wvp.SetProduct(ScaleRows(world, 2 * s, s, 2 * s), camera.deviceViewProjection);
    ExpectNear(Constants(0, 4), Transposed(wvp), "c0-c3");
    cMatrix4 wv;
    wv.SetProduct(ScaleRows(world, 2 * s, s, 2 * s), camera.deviceView);
    ExpectNear(Constants(4, 4), Transposed(wv), "c4-c7");
    // c8-c11 take the world without either scale, since directions such as normals must turn with
    // the object without being stretched.
    wv.SetProduct(world, camera.deviceView);
    ExpectNear(Constants(8, 4), Transposed(wv), "c8-c11");
    EXPECT_EQ(Constants(28, 1), (std::vector<float>{0.5f, 1, 1, 0}));
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetRenderState(AlphaRef, 31) = OK"));
    // Opaque black light: c31 = clamp01(E + A), c30 = 0; c29 the light in object space.
    ExpectNear(Constants(31, 1), {0.2f + 0.1f, 0.4f / 3 + 0.2f, 0.2f / 3 + 0.3f, 1}, "c31");
    EXPECT_EQ(Constants(30, 1), (std::vector<float>{0, 0, 0, 0}));
    ExpectNear(Constants(29, 1), {0, 0, -1, 1}, "c29");

    // A white light: ambient factor x unit colour, directional factor x colour / 255.
    m.DrawModel(&item, world, 0.0078125f, 0, cColor{0xFFFFFFFF});
    // White scaled to unit length has 1/sqrt(3) in each channel, so the ambient factor 0.3 adds
    // about 0.173 to each. Red ends at about 0.473, green at 0.507 and blue at 0.54, all below the
    // clamp.
    const float a = 0.3f / std::sqrt(3.0f);
    ExpectNear(Constants(31, 1), {std::fmin(1.0f, a + 0.2f + 0.1f), a + 0.4f / 3 + 0.2f, a + 0.2f / 3 + 0.3f, 1},
               "c31 white");
    ExpectNear(Constants(30, 1), {7, 7, 7, 0}, "c30 white");

    // Without bit 0 no transform is touched; flag bit 3 adds c34-c37; bit 4 stops before the light.
    Recording()->ClearLines();
    m.DrawModel(&item, world, 1.0f, 0x8 | 0x1 | 0x10, cColor{0xFFFFFFFF});
    ExpectNear(Constants(34, 4), Transposed(camera.deviceProjection), "c34-c37");
    // The register still holds the value of the earlier draws, so reading c29 back could not show
    // that this draw skipped it; the absence of the recorded call does.
    EXPECT_FALSE(Contains(Recording()->Lines(), "SetVertexShaderConstantF(29, 1) = OK"));

    // Following the camera: the world rotation with the camera's position.
    geometry.flags |= geomflags::OwnList;  // follows the camera
    m.DrawModel(&item, world, 1.0f, 1, cColor{0xFFFFFFFF});
    cMatrix4 follow = world;
    follow.m[3][0] = 1, follow.m[3][1] = -10, follow.m[3][2] = 2;
    wvp.SetProduct(ScaleRows(follow, 2, 1, 2), camera.deviceViewProjection);
    ExpectNear(Constants(0, 4), Transposed(wvp), "c0-c3 following");
}

TEST_F(ModelMaterials, DrawWithoutShadersUsesTheFixedFunctionCalls) {
    GetVideoDeviceState().shaderFlags = 0;
    eOnePassModelMtl m;
    m.color = 0xFF808080;
    m.emissive = 0x00000000;
    m.SetUp();
    m.DrawModel(&item, world, 0.0078125f, 0x1 | 0x4, cColor{0xFFFFFFFF});  // no colour stream: lit
    platform::VideoMatrix set;
    EXPECT_EQ(Software()->GetTransform(platform::TransformKind::World, &set), platform::VideoResult::Ok);
    const cMatrix4 scaled = ScaleRows(world, 2, 1, 2);  // S alone, without the position scale
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(set.m[r][c], scaled.m[r][c]) << r << c;
    EXPECT_TRUE(Recording()->Lines("SetVertexShaderConstantF").empty());
    platform::VideoLight light;
    EXPECT_EQ(Software()->GetLight(0, &light), platform::VideoResult::Ok);
    EXPECT_FLOAT_EQ(light.direction.z, -1.0f);
    EXPECT_FLOAT_EQ(light.diffuse.r, 1.0f);  // 7 x white packs as white
    uint32_t factor = 0;
    EXPECT_EQ(Software()->GetRenderState(platform::RenderState::TextureFactor, &factor),
              platform::VideoResult::Ok);
    // Alpha 255 times the opacity 0.5 is 127.5, cut to 127, which is 0x7F; the colour bytes pass
    // through unchanged.
    EXPECT_EQ(factor, 0x7F808080u);  // alpha x opacity
    bool enabled = false;
    EXPECT_EQ(Software()->GetLightEnable(0, &enabled), platform::VideoResult::Ok);
    EXPECT_TRUE(enabled);

    // With the colour stream: the vertex colour is the material, light 0 off.
    m.DrawModel(&item, world, 0.0078125f, 0, cColor{0xFF000000});
    EXPECT_EQ(Software()->GetLightEnable(0, &enabled), platform::VideoResult::Ok);
    EXPECT_FALSE(enabled);
    platform::VideoMaterial material;
    EXPECT_EQ(Software()->GetMaterial(&material), platform::VideoResult::Ok);
    EXPECT_NEAR(material.emissive.b, 0.3f, 1.0f / 255);  // clamp01(E + A), E black
}

TEST_F(ModelMaterials, PassStatesPerModeOnBothPaths) {
    struct Case {
        int32_t mode;
        uint32_t shaderFlags;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {1, 3, {"SetVertexShaderConstantF(14, 4) = OK", "SetPixelShader("}, {}},
        {2, 3, {"SetVertexShaderConstantF(14, 2) = OK"}, {"SetVertexShaderConstantF(14, 4) = OK"}},
        {0, 0,
         {"SetTextureStageState(1, TextureTransformFlags, 0) = OK", "SetTextureStageState(1, TexCoordIndex, 0) = OK",
          "SetTextureStageState(0, ColorArg2, 3) = OK"},
         {"SetPixelShader("}},
        {1, 0, {"SetTransform(17) = OK", "SetTextureStageState(1, TextureTransformFlags, 2) = OK"}, {}},
        {2, 0, {"SetTextureStageState(1, TexCoordIndex, 65536) = OK"}, {}},
    };
    for (const Case& c : cases) {
        GetVideoDeviceState().shaderFlags = c.shaderFlags;
        eOnePassModelMtl m;
        m.texCoordMode = c.mode;
        m.cullMode = 1;
        m.SetUp();
        Recording()->ClearLines();
        m.BeginPass(&camera, nullptr);
        const std::vector<std::string> lines = Recording()->Lines();
        EXPECT_TRUE(Contains(lines, "SetRenderState(CullMode, 1) = OK")) << c.mode;  // cull field 1: none
        for (const std::string& e : c.expected) EXPECT_GE(FindLine(lines, e), 0) << c.mode << " " << e;
        for (const std::string& e : c.absent) EXPECT_LT(FindLine(lines, e), 0) << c.mode << " " << e;
        m.EndPass();
        // Unbound before the next case clears the lines, so a shader left from this one cannot add
        // a SetPixelShader call to a case that expects none.
        SetPixelShader(nullptr);
    }
}

TEST_F(ModelMaterials, TwoPassCombinersAndLayerColour) {
    // Fixed function: combine 3 and 4 add like 0, 1 blends by texture alpha, 2 subtracts.
    const uint32_t expectedOp[5] = {7, 13, 10, 7, 7};
    GetVideoDeviceState().shaderFlags = 0;
    for (int32_t combine = 0; combine < 5; ++combine) {
        eTwoPassModelMtl m;
        m.combineMode = combine;
        m.SetUp();
        Recording()->ClearLines();
        m.BeginPass(&camera, nullptr);
        EXPECT_TRUE(Contains(Recording()->Lines(),
                             "SetTextureStageState(1, ColorOp, " + std::to_string(expectedOp[combine]) + ") = OK"))
            << combine;
        EXPECT_EQ(m.blendMode, combine == 4 ? 2u : 0u);
        m.EndPass();
    }
    // Shaders: combine 3 uses the program of 0; the draw's c0 alpha carries the item's fade.
    GetVideoDeviceState().shaderFlags = 3;
    eTwoPassModelMtl add, three, blend;
    three.combineMode = 3;
    blend.combineMode = 1;
    add.SetUp(), three.SetUp(), blend.SetUp();
    EXPECT_EQ(three.pixelShader, add.pixelShader);
    EXPECT_NE(blend.pixelShader, add.pixelShader);
    // Changed after SetUp, so the green in c0 shows that the draw reads the field as it stands.
    // The alpha in c0 is 51/255 = 0.2: the item's alpha counts there, and the item's opacity of
    // 0.5 does not.
    add.layerColor = 0xFF00FF00;
    item.alpha = 51;
    add.Draw(&item, world, 1.0f, 1, cColor{0xFFFFFFFF});
    float c0[4];
    EXPECT_EQ(Software()->GetPixelShaderConstantF(0, c0, 1), platform::VideoResult::Ok);
    EXPECT_FLOAT_EQ(c0[1], 1.0f);
    EXPECT_FLOAT_EQ(c0[3], 0.2f);

    // The two-pass layer states by texture-coordinate mode, with shaders.
    eTwoPassModelMtl env;
    env.texCoordMode = 3;
    env.SetUp();
    Recording()->ClearLines();
    env.BeginPass(&camera, nullptr);
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetVertexShaderConstantF(14, 2) = OK"));
    eTwoPassModelMtl both;
    both.texCoordMode = 2;
    both.SetUp();
    Recording()->ClearLines();
    both.BeginPass(&camera, nullptr);
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetVertexShaderConstantF(14, 4) = OK"));
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetVertexShaderConstantF(18, 4) = OK"));
    SetPixelShader(nullptr);
}

TEST(ModelPrograms, StepsOnChosenInputs) {
    pl::Float4 c[pl::kVertexConstantCount] = {};
    c[0] = {1, 0, 0, 0}, c[1] = {0, 1, 0, 0}, c[2] = {0, 0, 1, 0.5f}, c[3] = {0, 0, 0, 1};  // clip = position, z + 0.5
    c[12] = {-0.5f, 2.0f, 0, 0};                                                           // fog
    // The first two lanes weigh u and v, and the fourth is the offset. With (u, v) = (0.5, 1), c14
    // and c15 give (2 x 0.5 + 0.25, 3 x 1) = (1.25, 3), while c18 and c19 swap the pair to (1,
    // 0.5).
    c[14] = {2, 0, 0, 0.25f}, c[15] = {0, 3, 0, 0};
    c[18] = {0, 1, 0, 0}, c[19] = {1, 0, 0, 0};
    c[8] = {0, 1, 0, 0}, c[9] = {1, 0, 0, 0}, c[10] = {0, 0, 1, 0};  // swaps x and y
    // Factors for position, normal and texture coordinate, in that order: 128 x 0.0078125 = 1,
    // 16384 / 16384 = 1 and 512 / 1024 = 0.5. The texture coordinates travel in the fourth lanes
    // of position and normal.
    c[23] = {0.0078125f, 1.0f / 16384, 1.0f / 1024, 1};
    c[24] = {1, 0.5f, 1, 0.8f};
    c[28] = {0.5f, 1, 1, 0};
    c[29] = {0, 0, -1, 1};
    c[30] = {0.5f, 0.5f, 0.5f, 0};
    c[31] = {0.25f, 0.25f, 0.25f, 1};
    const pl::ConstantView constants(c);
    pl::VertexInput in;
    in.slot[pl::kInputPosition] = {128, 256, -384, 512};   // (1, 2, -3), u 0.5
    in.slot[pl::kInputNormal] = {0, 0, 16384, 1024};        // (0, 0, 1), v 1
    in.slot[pl::kInputColour] = {0.5f, 0.25f, 0, 0.5f};

    const ModelVertex v = ModelDecompressAndClip(in, constants);
    EXPECT_EQ(v.clip.x, 1.0f);
    EXPECT_EQ(v.clip.y, 2.0f);
    EXPECT_EQ(v.clip.z, -2.5f);
    EXPECT_EQ(v.fog, -2.5f * -0.5f + 2.0f);
    EXPECT_EQ(v.u, 0.5f);
    EXPECT_EQ(v.v, 1.0f);
    EXPECT_EQ(v.normal.z, 1.0f);

    // The normal (0, 0, 1) faces a light that travels along (0, 0, -1). Red is (0.25 + 1 x 0.5) x
    // 1 = 0.75, green is 0.75 x 0.5 = 0.375, and alpha is 0.8 times the opacity 0.5, or 0.4.
    const pl::Float4 lit = ModelVertexColour(v, in, false, constants);  // lambert 1
    EXPECT_FLOAT_EQ(lit.x, 0.75f);
    EXPECT_FLOAT_EQ(lit.y, 0.375f);
    EXPECT_FLOAT_EQ(lit.w, 0.4f);
    // v keeps the normal decompressed earlier, so it is the vertex built in the next statement
    // that faces away. Its directional term drops out and the 0.25 from c31 remains.
    in.slot[pl::kInputNormal].z = -16384;  // facing away: lambert 0
    EXPECT_FLOAT_EQ(ModelVertexColour(ModelDecompressAndClip(in, constants), in, false, constants).x, 0.25f);
    // With a colour stream the vertex colour takes the place of the directional light: red is
    // (0.25 + 0.5) x 1, green is (0.25 + 0.25) x 0.5. The vertex alpha 0.5 becomes a further
    // factor.
    const pl::Float4 coloured = ModelVertexColour(v, in, true, constants);
    EXPECT_FLOAT_EQ(coloured.x, 0.75f);
    EXPECT_FLOAT_EQ(coloured.y, 0.25f);
    EXPECT_FLOAT_EQ(coloured.w, 0.8f * 0.5f * 0.5f);

    struct Case {
        ModelTexCoord source;
        float x, y;
    };
    // The environment source sends the normal, turned by c8-c10, through c14 and c15 in place of
    // (u, v). Its x and y are 0 here, so the offset 0.25 is what remains.
    const Case cases[] = {{ModelTexCoord::Stored, 0.5f, 1.0f},
                          {ModelTexCoord::Animated0, 1.25f, 3.0f},
                          {ModelTexCoord::Animated1, 1.0f, 0.5f},
                          {ModelTexCoord::Environment, 0.25f, 0.0f}};  // normal (0, 0, 1) stays (0, 0, 1)
    for (const Case& t : cases) {
        const pl::Float4 tc = ModelTexCoordOf(v, t.source, constants);
        EXPECT_FLOAT_EQ(tc.x, t.x) << int(t.source);
        EXPECT_FLOAT_EQ(tc.y, t.y) << int(t.source);
    }

    // Two different model programs give the same clip positions bit for bit.
    const ModelVertexProgram a(true, ModelTexCoord::Stored, ModelTexCoord::None);
    const ModelVertexProgram b(false, ModelTexCoord::Environment, ModelTexCoord::Animated1);
    c[0] = {0.3f, -1.7f, 0.01f, 0.2f}, c[1] = {1.1f, 0.7f, -0.4f, 0.9f}, c[3] = {5.5f, -2.25f, 3.1f, 1.0f};
    pl::VertexInput many[3] = {in, in, in};
    many[1].slot[pl::kInputPosition] = {-32768, 32767, 77, -5};
    many[2].slot[pl::kInputPosition] = {1234, -4321, 999, 0};
    pl::VertexProgramOutput outA[3], outB[3];
    a.Run(many, 3, constants, outA);
    b.Run(many, 3, constants, outB);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&outA[i].oPos, &outB[i].oPos, sizeof(pl::Float4)), 0) << i;
        EXPECT_EQ(outA[i].oFog, outB[i].oFog) << i;
    }
}

// A material copied onto itself keeps what it owns (the copy frees before it reads).
TEST_F(ModelMaterials, CopyOntoItselfKeepsGeneratorAndLayers) {
    eOnePassModelMtl one;
    one.texCoordMode = 1;
    one.SetUp();
    ASSERT_NE(one.generator, nullptr);
    // Marks the generator, so the check after the self-copy covers its contents and not just its
    // presence.
    one.generator->columns = 3;
    one.CopyFrom(&one);
    ASSERT_NE(one.generator, nullptr);
    EXPECT_EQ(one.generator->columns, 3);

    eTwoPassModelMtl two;
    two.layerColor = 0x80402010u;
    two.CopyFrom(&two);
    EXPECT_EQ(two.layerColor, 0x80402010u);
}
