/*
 * Runs material, render-state, texture-refresh and serialisation code against a video device and
 * checks the outcome from outside. Most tests share a fixture that registers classes and the
 * helper pixel shader, starts a windowed device and empties two logs: the material event list and
 * the recorded device calls. A test then drives a call and compares the recorded lines as text, or
 * reads state back through the software device. Chunk tests write to a memory stream and read into
 * a second object. Two tests stand apart from that fixture: the group test needs no device, and
 * the golden-frame test goes through the whole video start-up.
 */
#include "engine/video/materials/eMaterial.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/video/VideoLog.h"
#include "engine/video/eCamera.h"
#include "tests/engine/video/VideoTestKit.h"
#include "engine/video/eVideoResources.h"
#include "platform/video/pipeline/VertexStage.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace videokit;
using platform::RenderState;

namespace {

// Shared by all LogModelMtl instances, so the order of begins and ends across several materials
// can be checked as one sequence. The fixture clears it before each test.
std::vector<std::string> events;

// A concrete test material: logs its passes, plain platform sub-chunk.
class LogModelMtl final : public eGeomMtl {
public:
    explicit LogModelMtl(cBase* owner = nullptr) : eGeomMtl(owner) { SetUpRenderStates(materialFlags, 2); }
    cType* GetType() const override { return eGeomMtl::GetStaticType(); }
    void Write(cObjectStream& stream) const override {
        // The base chunk goes first and the platform sub-chunk second. Read takes them in the same
        // order, so a change here needs the matching change there.
        eGeomMtl::Write(stream);
        platformchunk::WritePlain(stream);
    }
    bool Read(cObjectStream& stream, cMemPool* pool) override {
        // The short-circuit matters: when the base chunk fails, the platform chunk is not
        // attempted and the render states stay as the constructor built them.
        if (!eGeomMtl::Read(stream, pool) || !platformchunk::ReadPlain(stream)) return false;
        // The constructor built the states from the default flags. They have to be built again
        // here because the flags just loaded may differ.
        SetUpRenderStates(materialFlags, 2);
        return true;
    }
    void BeginPass(eCamera*, eScene*) override { events.push_back("begin " + std::string(name.text)); }
    void EndPass() override { events.push_back("end " + std::string(name.text)); }
};

// A generated texture that counts its binds.
class FakeGenerated final : public eTexture {
public:
    int binds = 0;
    // The generated flag is set at construction, so the texture carries it before a test registers
    // its handle or puts it in a material slot.
    FakeGenerated() { textureFlags = kGenerated; }
    cType* GetType() const override { return eTexture::GetStaticType(); }
    void CopyFrom(const cBase*) override {}
    void Bind(uint32_t, const eCamera*, eScene*) override { ++binds; }
};

class Materials : public VideoTest {
protected:
    // Order matters: the classes and the pixel shader are registered before the device starts, and
    // both logs are emptied last, so each test begins without the lines of the start-up.
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterPixelShader(&GeomHelperPixelShader());  // as the start-up does
        StartWindowed();
        events.clear();
        // Tests such as FixedFunctionColourAndLightSetUps compare the full line list without
        // clearing it themselves, so leftover start-up calls would make them fail.
        Recording()->ClearLines();
    }
};

}  // namespace

// Every field is given a value before writing and compared after reading into a fresh object. The
// derived render states are checked too, because they are rebuilt on load and not merely carried
// over.
TEST_F(Materials, BaseChunkRoundTripAndVersion6) {
    LogModelMtl m;
    m.name.SetText("m");
    m.blendMode = 3;
    m.passKind = 5;
    m.materialFlags = eGeomMtl::kAlphaTest | eGeomMtl::kNoDepthWrite;
    m.passMask = 6;
    m.cullMode = 1;
    ASSERT_TRUE(m.alternatives.Resize(2));
    cMemoryStream out;
    m.Write(out);
    LogModelMtl copy;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(copy.blendMode, 3u);
    EXPECT_EQ(copy.passKind, 5);
    EXPECT_EQ(copy.materialFlags, m.materialFlags);
    EXPECT_EQ(copy.passMask, 6);
    EXPECT_EQ(copy.cullMode, 1);
    EXPECT_EQ(copy.alternatives.GetCount(), 2);
    // Blend mode 3 stands for destination One with RevSubtract, the same row as in the table of
    // BlendModesAndApplyOrder.
    EXPECT_EQ(copy.renderStates->Get(basestate::DestBlend), uint32_t(platform::BlendFactor::One));
    EXPECT_EQ(copy.renderStates->Get(basestate::BlendOp), uint32_t(platform::BlendOp::RevSubtract));
    // The two flags set above show up as states: kNoDepthWrite turns depth writing to 0 and
    // kAlphaTest turns the alpha test to 1.
    EXPECT_EQ(copy.renderStates->Get(basestate::DepthWrite), 0u);
    EXPECT_EQ(copy.renderStates->Get(basestate::AlphaTest), 1u);

    // An unknown version fails and keeps the defaults.
    kit::Bytes wrong;
    wrong.Open(9).Zeros(8).Close();
    cMemoryStream bad(wrong.Get());
    LogModelMtl untouched;
    EXPECT_FALSE(untouched.Read(bad, nullptr));
    // The rejected body is all zeros, so the constructor's 2 still being here shows that the body
    // was not taken over as field values.
    EXPECT_EQ(untouched.passKind, 2);
}

// A material's pass lasts until another one, or null, is made current. Making the same material
// current again is a no-op, so two calls with a and one with b give begin a, end a, begin b.
TEST_F(Materials, MakeCurrentAndCopy) {
    LogModelMtl a, b;
    a.name.SetText("a");
    b.name.SetText("b");
    eMaterial::MakeCurrent(&a, nullptr, nullptr);
    eMaterial::MakeCurrent(&a, nullptr, nullptr);
    eMaterial::MakeCurrent(&b, nullptr, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"begin a", "end a", "begin b"}));
    // Ends b's pass after the events were compared, so "end b" is not in the expected list and no
    // material on this stack frame stays current.
    eMaterial::MakeCurrent(nullptr, nullptr, nullptr);

    a.renderStates->vertexConstants[5] = 7.0f;
    a.blendMode = 2;
    b.CopyFrom(&a);
    EXPECT_EQ(b.blendMode, 2u);
    // The copy must have its own constant buffer with equal contents. A shared pointer would let a
    // change to one material alter the other.
    EXPECT_NE(b.renderStates->vertexConstants, a.renderStates->vertexConstants);
    EXPECT_EQ(b.renderStates->vertexConstants[5], 7.0f);
    // The new buffer has to keep the 16-byte alignment, which a plain copy into ordinary float
    // storage would not guarantee.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.renderStates->vertexConstants) % 16, 0u);
    eGeomHelperMtl helper;
    helper.blendMode = 4;
    helper.CopyFrom(&a);  // another class: nothing copied
    EXPECT_EQ(helper.blendMode, 4u);
}

// Covers how a blend mode turns into three states, then which device calls Apply and Restore make,
// and in what order, for each shader flag.
TEST_F(Materials, BlendModesAndApplyOrder) {
    using platform::BlendFactor;
    using platform::BlendOp;
    struct Case {
        uint32_t mode;
        BlendFactor dest;
        BlendOp op;
    };
    // Modes 0 and 1 give the same result. Mode 7 is not a known mode, so its row repeats the
    // values the list is constructed with.
    const Case cases[] = {{0, BlendFactor::InvSrcAlpha, BlendOp::Add}, {1, BlendFactor::InvSrcAlpha, BlendOp::Add},
                          {2, BlendFactor::One, BlendOp::Add},         {3, BlendFactor::One, BlendOp::RevSubtract},
                          {4, BlendFactor::Zero, BlendOp::Add},        {7, BlendFactor::DestColor, BlendOp::Max}};
    for (const Case& c : cases) {
        // The source factor 9 and the DestColor and Max pair differ from what modes 0 to 4
        // produce, so a state that was not written is noticed. For mode 7 the same values prove
        // that nothing was touched.
        eRenderStateList list(1, 1, 0, 4, 9, uint32_t(BlendFactor::DestColor), uint32_t(BlendOp::Max));
        list.SetBlendMode(c.mode);
        EXPECT_EQ(list.Get(basestate::SrcBlend), c.mode == 7 ? 9u : uint32_t(BlendFactor::SrcAlpha)) << c.mode;
        EXPECT_EQ(list.Get(basestate::DestBlend), uint32_t(c.dest)) << c.mode;
        EXPECT_EQ(list.Get(basestate::BlendOp), uint32_t(c.op)) << c.mode;
    }
    eRenderStateList* list = eRenderStateList::Create(nullptr, 1, 1, 0, 4, 5, 6, 1);
    ASSERT_TRUE(list->ResizeExtraStates(1));
    // The two arrays are used at different times: Apply sends extraStates, here cull mode 1, and
    // Restore sends restoreStates, here cull mode 2.
    list->extraStates[0] = {uint32_t(RenderState::CullMode), 1};
    list->restoreStates[0] = {uint32_t(RenderState::CullMode), 2};
    // The arguments are the register count and then the first register. The device call has them
    // the other way round, so (2, 23) is recorded as SetVertexShaderConstantF(23, 2).
    ASSERT_TRUE(list->ResizeVertexConstants(2, 23));
    ASSERT_TRUE(list->ResizePixelConstants(1, 0));
    for (uint32_t flags : {0u, 1u, 2u}) {
        GetVideoDeviceState().shaderFlags = flags;
        Recording()->ClearLines();
        list->Apply();
        std::vector<std::string> lines = Recording()->Lines();
        // Seven base states and one extra state make 8 lines. Flag 1 adds the vertex constants and
        // flag 2 the pixel constants, one line each, so those rounds have 9.
        ASSERT_EQ(lines.size(), 8u + (flags == 0 ? 0u : 1u));
        EXPECT_EQ(lines[0], "SetRenderState(ZEnable, 1) = OK");
        EXPECT_EQ(lines[6], "SetRenderState(BlendOp, 1) = OK");
        EXPECT_EQ(lines[7], "SetRenderState(CullMode, 1) = OK");
        if (flags == 1) {
            EXPECT_EQ(lines[8], "SetVertexShaderConstantF(23, 2) = OK");
        }
        if (flags == 2) {
            EXPECT_EQ(lines[8], "SetPixelShaderConstantF(0, 1) = OK");
        }
    }
    Recording()->ClearLines();
    list->Restore();
    // Restore sends just the one restore entry. The seven base states are left for whoever applies
    // the next list.
    EXPECT_EQ(Recording()->Lines(), std::vector<std::string>{"SetRenderState(CullMode, 2) = OK"});
    delete list;
}

// A reflected view reverses the winding on screen, so the flag swaps Cw and Ccw for modes 1 and 2.
// Mode 0 culls nothing and is the same either way.
TEST_F(Materials, CullModeUnderTheReflectionFlag) {
    struct Case {
        uint32_t mode;
        bool reflection;
        platform::CullMode cull;
    };
    const Case cases[] = {{0, false, platform::CullMode::None}, {1, false, platform::CullMode::Cw},
                          {1, true, platform::CullMode::Ccw},   {2, false, platform::CullMode::Ccw},
                          {2, true, platform::CullMode::Cw},    {0, true, platform::CullMode::None}};
    for (const Case& c : cases) {
        ReflectionPassFlag() = c.reflection;
        SetCullMode(c.mode);
        uint32_t value = 0;
        EXPECT_EQ(Software()->GetRenderState(RenderState::CullMode, &value), platform::VideoResult::Ok);
        EXPECT_EQ(value, uint32_t(c.cull)) << c.mode << " " << c.reflection;
    }
    // The flag is global state reached through a reference. Left set, it would swap the cull modes
    // for later tests in the same process.
    ReflectionPassFlag() = 0;
}

// With shader flags 3 the texture set-up goes into vertex shader constants. With flags 0 the same
// calls turn into texture transforms and texture stage states.
TEST_F(Materials, TextureAnimationAndEnvironmentOnBothPaths) {
    eTexCoordGen g;
    GetVideoDeviceState().shaderFlags = 3;
    ApplyEnvironmentMapping(0);
    float c[8] = {};
    EXPECT_EQ(Software()->GetVertexShaderConstantF(14, c, 2), platform::VideoResult::Ok);
    // Two rows that map a direction from -1..1 to 0..1 with y turned over: x = -1 gives -0.5 + 0.5
    // = 0, x = 1 gives 1, and y = 1 gives 0.
    EXPECT_EQ(std::vector<float>(c, c + 8), (std::vector<float>{0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f}));
    ApplyTextureAnimation(g, 1, 1, 0);
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetVertexShaderConstantF(18, 4) = OK"));

    GetVideoDeviceState().shaderFlags = 0;
    Recording()->ClearLines();
    ApplyEnvironmentMapping(1);
    ApplyTextureAnimation(g, 0, 0, 0);
    DisableTextureAnimation(2);
    // The transform number is 16 plus the stage, so stage 1 uses 17 and stage 0 uses 16. Disabling
    // stage 2 sends no transform, just the flag 0.
    EXPECT_EQ(Recording()->Lines(),
              (std::vector<std::string>{"SetTransform(17) = OK", "SetTextureStageState(1, TextureTransformFlags, 3) = OK",
                                        "SetTextureStageState(1, TexCoordIndex, 65536) = OK", "SetTransform(16) = OK",
                                        "SetTextureStageState(0, TextureTransformFlags, 2) = OK",
                                        "SetTextureStageState(0, TexCoordIndex, 0) = OK",
                                        "SetTextureStageState(2, TextureTransformFlags, 0) = OK"}));
    EXPECT_EQ(ModelLightFactors().ambient, 0.3f);
    EXPECT_EQ(ModelLightFactors().directional, 7.0f);
}

// The camera is part of the key that decides whether a generated texture is drawn anew. A repeat
// with the same camera is skipped, and a different camera binds again.
TEST_F(Materials, DynamicTexturesRefreshOncePerKey) {
    FakeGenerated generated;
    ASSERT_TRUE(generated.RegisterHandle());
    LogModelMtl m;
    m.textures[0] = generated.GetHandle();
    eCamera one, two;
    eMaterial::BindDynamicTextures(&m, &one, nullptr);
    eMaterial::BindDynamicTextures(&m, &one, nullptr);
    EXPECT_EQ(generated.binds, 1);
    eMaterial::BindDynamicTextures(&m, &two, nullptr);
    EXPECT_EQ(generated.binds, 2);
    VideoBeginScene();  // forgets the key
    eMaterial::BindDynamicTextures(&m, &two, nullptr);
    // The camera is the same as in the call before, so without the reset in VideoBeginScene the
    // count would stay at 2.
    EXPECT_EQ(generated.binds, 3);
    VideoEndScene();
    // The texture lives on the stack, so its handle is withdrawn before the object goes away.
    generated.UnregisterHandle();
}

TEST_F(Materials, SettingsSubChunk) {
    ePerPixelSpecularModelMtl settings;
    struct Case {
        const char* name;
        uint32_t version;
        bool withObject;
        bool kept;
    };
    // Version 2 keeps an object if one was written. Versions 1 and 0 are read past without filling
    // the slot, and this counts as success, so older data still loads.
    for (const Case& c : {Case{"V2Object", 2, true, true}, Case{"V2None", 2, false, false},
                          Case{"V1Skipped", 1, true, false}, Case{"V0Skipped", 0, true, false}}) {
        cMemoryStream out;
        if (c.version == 2) {
            platformchunk::WriteSettings(out, c.withObject ? &settings : nullptr);
        } else {
            // The older chunks are put together by hand with a one-word body, since WriteSettings
            // is used here for version 2 alone.
            kit::Bytes b;
            b.Open(c.version).U32(487).Close();
            out.WriteRaw(b.Get().data(), b.Size());
        }
        cMemoryStream in(out.Bytes());
        eMaterialXboxSettings* slot = nullptr;
        EXPECT_TRUE(platformchunk::ReadSettings(in, nullptr, nullptr, &slot)) << c.name;
        EXPECT_EQ(slot != nullptr, c.kept) << c.name;
        // The object read belongs to the caller. Deleting is also fine for the cases that leave
        // the slot null.
        delete slot;
    }
    // An object that is no settings class is deleted.
    eTexCoordGen notSettings;
    cMemoryStream out;
    // The cast gets a different class past the parameter type, so the stream holds an object that
    // the reader must turn down.
    platformchunk::WriteSettings(out, reinterpret_cast<const eMaterialXboxSettings*>(&notSettings));
    cMemoryStream in(out.Bytes());
    eMaterialXboxSettings* slot = nullptr;
    (void)platformchunk::ReadSettings(in, nullptr, nullptr, &slot);
    // The return value is discarded above, so the one thing pinned down here is that the slot
    // stays null.
    EXPECT_EQ(slot, nullptr);
}

TEST_F(Materials, HelperMaterialPass) {
    eGeomHelperMtl helper;
    helper.blendMode = 4;
    cMemoryStream out;
    helper.Write(out);
    eGeomHelperMtl read;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.blendMode, 4u);
    Recording()->ClearLines();
    read.BeginPass(nullptr, nullptr);
    read.EndPass();
    std::vector<std::string> lines = Recording()->Lines();
    EXPECT_TRUE(Contains(lines, "SetRenderState(ZEnable, 1) = OK"));
    // These are the factors a helper with the default blend mode also sends, as
    // HelperPassStatesOnEachPath shows. The stored mode 4 survives the round trip but does not
    // change the states of this pass.
    EXPECT_TRUE(Contains(lines, "SetRenderState(SrcBlend, 5) = OK"));
    EXPECT_TRUE(Contains(lines, "SetRenderState(DestBlend, 6) = OK"));
    EXPECT_TRUE(Contains(lines, "SetRenderState(AlphaBlendEnable, 1) = OK"));
    // The last line recorded comes from EndPass, which leaves the fill mode at 3 for whatever is
    // drawn next.
    EXPECT_EQ(lines.back(), "SetRenderState(FillMode, 3) = OK");

    // The same chunk under an unknown version fails, keeps the defaults and
    // leaves the stream after the chunk.
    std::vector<uint8_t> wrong = out.Bytes();
    // Bytes 8 to 11 are overwritten below, so the chunk must be at least 12 bytes long.
    ASSERT_GE(wrong.size(), 12u);
    // Two 32-bit words come before the version. It is stored low byte first, so 9 followed by
    // three zeros reads as version 9.
    wrong[8] = 9;  // the outer chunk's version word
    wrong[9] = wrong[10] = wrong[11] = 0;
    cMemoryStream bad(wrong);
    eGeomHelperMtl untouched;
    EXPECT_FALSE(untouched.Read(bad, nullptr));
    EXPECT_EQ(untouched.blendMode, 0u);
    // Even a failed read ends exactly behind the chunk, so a caller can carry on with whatever
    // follows in the stream.
    EXPECT_EQ(bad.GetPosition(), wrong.size());
}

// A pool without the property serves as its own render data pool and is logged once. Two threads
// ask for 40 pools 50 times each, 4000 calls in all, and 40 lines must come out.
TEST_F(Materials, PoolsWithoutRenderDataPropertyAreReportedOnceEachFromAnyThread) {
    // More pools than any fixed table would hold, asked for from two threads at once.
    std::vector<std::unique_ptr<cMemPool>> pools;
    for (int i = 0; i < 40; ++i) {
        pools.push_back(std::make_unique<cMemPool>());
        // The index is part of the name, so each logged line can be matched to one pool.
        std::snprintf(pools.back()->name, sizeof pools.back()->name, "NoRenderData%02d", i);
    }
    std::vector<std::string> logged;  // the sink is called under the table's lock
    // The sink captures the local vector by reference, so it has to be replaced before this
    // function returns.
    platform::SetVideoLogSink([&](const std::string& line) { logged.push_back(line); });
    auto ask = [&pools] {
        for (int round = 0; round < 50; ++round) {
            for (auto& pool : pools) EXPECT_EQ(RenderDataPoolFor(pool.get()), pool.get());
        }
    };
    std::thread loader(ask);
    // The main thread runs the same loop while the loader is busy, which makes the first requests
    // for a pool compete. The join comes before the log is read.
    ask();
    loader.join();
    cMemPool data;
    cMemPool withProperty;
    // The property holds the address of the other pool as an integer. The lookup returns that pool
    // and must log nothing, or the size check below would count 41 lines.
    ASSERT_TRUE(withProperty.SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(&data)));
    EXPECT_EQ(RenderDataPoolFor(&withProperty), &data);
    platform::SetVideoLogSink([](const std::string&) {});
    ASSERT_EQ(logged.size(), pools.size());
    for (auto& pool : pools) {
        int lines = 0;
        // The name is searched for together with its quotes, so a longer name that contains it
        // would not count as a match.
        for (const std::string& line : logged) lines += line.find(std::string("\"") + pool->name + "\"") != std::string::npos;
        EXPECT_EQ(lines, 1) << pool->name;
    }
}

// Uses no fixture because groups need no video device, so it registers the classes itself before
// asking for static types and factories.
TEST(eMaterial, GroupsHoldMaterialsAndSetsUnderTheirFolders) {
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    struct Case {
        cType* group;
        cType* element;
        const char* folder;
        const char* extension;
        cType* member;
    };
    const Case cases[] = {
        {eMaterialGroup::GetStaticType(), eMaterial::GetStaticType(), "Materials", "mtl", eGeomHelperMtl::GetStaticType()},
        {eMaterialSetGroup::GetStaticType(), eMaterialSet::GetStaticType(), "MaterialSets", "ms",
         eModelMtlSet::GetStaticType()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.group->parent, cGroup::GetStaticType()) << c.folder;
        // The group is made through the factory of its registered type, the way code that knows
        // just the type would do it, and not with a direct constructor call.
        cGroup* group = cGroup::Cast(c.group->factory(nullptr, nullptr));
        ASSERT_NE(group, nullptr) << c.folder;
        EXPECT_EQ(group->GetElementType(), c.element);
        EXPECT_STREQ(group->GetElementFolder(), c.folder);
        EXPECT_STREQ(group->GetElementExtension(), c.extension);
        EXPECT_TRUE(group->IsElementStandalone()) << c.folder;
        const cGUID id{0x61, 0x62};
        cObject* member = group->CreateItem(c.member, &id, nullptr, false, false);
        ASSERT_NE(member, nullptr) << c.folder;
        EXPECT_TRUE(member->IsExactly(c.member));
        // A created item is owned by its group and can be found by the id it was given.
        EXPECT_EQ(member->owner, group);
        EXPECT_EQ(group->FindById(&id), member);
        // Removes the member as well, so the member pointer must not be used after this.
        group->DeleteAllItems();
        EXPECT_EQ(group->GetCount(), 0u);
        delete group;
    }
}

// Both paths send the same eight states in the same order. With shader flags set, one more call
// follows that selects the pixel shader.
TEST_F(Materials, HelperPassStatesOnEachPath) {
    eGeomHelperMtl helper;
    for (uint32_t flags : {0u, 3u}) {
        GetVideoDeviceState().shaderFlags = flags;
        Recording()->ClearLines();
        helper.BeginPass(nullptr, nullptr);
        std::vector<std::string> expected = {
            "SetRenderState(ZEnable, 1) = OK",      "SetRenderState(ZWriteEnable, 1) = OK",
            "SetRenderState(AlphaTestEnable, 0) = OK", "SetRenderState(ZFunc, 4) = OK",
            "SetRenderState(SrcBlend, 5) = OK",     "SetRenderState(DestBlend, 6) = OK",
            "SetRenderState(BlendOp, 1) = OK",      "SetRenderState(AlphaBlendEnable, 1) = OK"};
        std::vector<std::string> lines = Recording()->Lines();
        if (flags != 0) {
            // The helper program, created by the device.
            ASSERT_EQ(lines.size(), expected.size() + 1);
            // The text after the # identifies the shader object and is not fixed, so just the
            // start is compared. The line is then dropped so that both rounds can use one expected
            // list.
            EXPECT_EQ(lines.back().rfind("SetPixelShader(#", 0), 0u) << lines.back();
            lines.pop_back();
        }
        EXPECT_EQ(lines, expected) << flags;
        helper.EndPass();
        // Device state remembers the alpha blend setting. Without this reset the second round
        // would lack its AlphaBlendEnable line.
        GetVideoDeviceState().alphaBlend = 0;  // the next pass sets it again
    }
}

// ---- The helper material's golden frame ----
// BRZ_UPDATE_GOLDEN=1 writes the frame to tests/golden/ for review instead of
// comparing it.

namespace {

// Position as the clip position, the vertex colour as the diffuse colour.
class ClipSpaceProgram final : public platform::pipeline::VertexProgram {
public:
    // Names exactly the two slots that Run reads. A change to the inputs used in Run has to be
    // made here too.
    uint32_t InputMask() const override {
        using namespace platform::pipeline;
        return InputBit(kInputPosition) | InputBit(kInputColour);
    }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count, const platform::pipeline::ConstantView&,
             platform::pipeline::VertexProgramOutput* outputs) const override {
        using namespace platform::pipeline;
        for (size_t i = 0; i < count; ++i) {
            const Float4& p = inputs[i].slot[kInputPosition];
            // With w fixed at 1 the perspective division changes nothing, so the corner
            // coordinates below are screen positions in the range -1 to 1.
            outputs[i].oPos = {p.x, p.y, p.z, 1.0f};
            outputs[i].oD0 = inputs[i].slot[kInputColour];
        }
    }
};

}  // namespace

// Built on VideoTest and not on Materials, because it goes through VideoStartUp itself. The vertex
// format is registered before that and withdrawn after the device is released.
TEST_F(VideoTest, HelperMaterialBlendsAVertexColouredTriangle) {
    RegisterCoreClasses();
    RegisterMaterialClasses();
    kit::TempFolder folder;
    kit::ScopedEnvironment environment;
    // The config folder points into the temporary folder, so settings of the user play no part,
    // and SDL's dummy driver needs no display.
    environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    environment.Set("SDL_VIDEODRIVER", "dummy");
    const ClipSpaceProgram program;
    eVertexFormat format;
    format.byteCode = &program;
    format.shaderElements = vertexlayout::kDynamic;
    format.fixedElements = vertexlayout::kDynamic;
    RegisterVertexFormat(&format);

    SetOptions("/windowed /width 32 /height 32");
    ASSERT_TRUE(VideoStartUp(nullptr, NullWindowProc));
    ASSERT_EQ(VideoShaderFlags(), shaderflags::Vertex | shaderflags::Pixel);
    // The start-up linked the helper program, and the device made it.
    EXPECT_NE(GeomHelperPixelShader().shader, nullptr);

    eGeomHelperMtl helper;
    VideoBeginScene();
    VideoClear(true, true, 0xFF204060u, 1.0f, nullptr);
    eMaterial::MakeCurrent(&helper, nullptr, nullptr);
    SetVertexFormat(&format);
    // Culling is off, so the winding of the three corners does not matter.
    SetCullMode(0);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // Half-transparent red, green and blue corners.
    const Vertex corners[3] = {{-0.8f, -0.8f, 0.5f, 0x80FF0000u},
                               {0.8f, -0.8f, 0.5f, 0x8000FF00u},
                               {0.0f, 0.8f, 0.5f, 0x800000FFu}};
    eDynamicVertBatch batch;
    ASSERT_TRUE(batch.Begin(3));
    auto* bytes = reinterpret_cast<uint8_t*>(batch.position);
    for (const Vertex& v : corners) {
        const float position[3] = {v.x, v.y, v.z};
        std::memcpy(bytes, position, sizeof position);
        // The colour sits directly behind the three position floats, at byte 12. The step to the
        // next vertex is the buffer's own vertex size, not the size of the local struct.
        std::memcpy(bytes + 12, &v.colour, 4);
        bytes += kDynamicVertexSize;
    }
    // The vertices must be written and the buffer unlocked before the batch is drawn.
    DynamicVertexBufferUnlock(0);
    batch.kind = batchkind::TriangleList;
    batch.Draw();
    eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
    VideoEndScene();
    VideoPresent();

    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
    ASSERT_EQ(width, 32u);
    ASSERT_EQ(height, 32u);
    // Outside the triangle the clear colour; inside, half of each.
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x204060u);
    // Column 16 of row 18 in a frame 32 pixels wide, index 592. The triangle spans about rows 3 to
    // 29, so this point is well inside it.
    const uint32_t centre = pixels[size_t(18) * 32 + 16] & 0xFFFFFFu;
    EXPECT_NE(centre, 0x204060u);
    ExpectFrameMatchesGolden(folder / "frame.png", "video_helper_material_triangle.png");
    VideoReleaseDevice();
    UnregisterVertexFormat(&format);
}

TEST_F(Materials, FixedFunctionColourAndLightSetUps) {
    // The float comparisons are exact, so the expected values are worked out as byte times 1/255.
    // For example, 0x80 gives about 0.502.
    constexpr float k = 1.0f / 255.0f;
    const uint32_t emissive = 0x80402010u;  // alpha 0x80, red 0x40, green 0x20, blue 0x10
    auto expectColour = [](const platform::VideoColor& c, float r, float g, float b, float a, const char* what) {
        EXPECT_EQ(c.r, r) << what;
        EXPECT_EQ(c.g, g) << what;
        EXPECT_EQ(c.b, b) << what;
        EXPECT_EQ(c.a, a) << what;
    };

    SetFixedFunctionColour(0x11223344u, emissive);
    // The first colour ends up as the texture factor: 287454020 is 0x11223344. The Ambient value
    // 16777215 is 0xFFFFFF, and light 0 is switched off.
    EXPECT_EQ(Recording()->Lines(),
              (std::vector<std::string>{"SetRenderState(AmbientMaterialSource, 1) = OK",
                                        "SetRenderState(Ambient, 16777215) = OK",
                                        "SetRenderState(DiffuseMaterialSource, 1) = OK",
                                        "SetRenderState(EmissiveMaterialSource, 0) = OK", "SetMaterial() = OK",
                                        "LightEnable(0, 0) = OK", "SetRenderState(TextureFactor, 287454020) = OK"}));
    platform::VideoMaterial material;
    ASSERT_TRUE(platform::Succeeded(Software()->GetMaterial(&material)));
    expectColour(material.diffuse, 1, 1, 1, 1, "colour diffuse");
    expectColour(material.ambient, 0, 0, 0, 0, "colour ambient");
    expectColour(material.emissive, 0x40 * k, 0x20 * k, 0x10 * k, 0x80 * k, "colour emissive");

    Recording()->ClearLines();
    SetFixedFunctionLight(0xFF000000u, 0xFF804020u, emissive, cVector3{0.0f, 0.6f, -0.8f, 0.0f});
    // Unlike the colour set-up, this one takes ambient from the material, sets Ambient to 0 and
    // defines light 0 before enabling it. The texture factor 4278190080 is 0xFF000000.
    EXPECT_EQ(Recording()->Lines(),
              (std::vector<std::string>{"SetRenderState(AmbientMaterialSource, 0) = OK",
                                        "SetRenderState(DiffuseMaterialSource, 1) = OK",
                                        "SetRenderState(EmissiveMaterialSource, 0) = OK",
                                        "SetRenderState(Ambient, 0) = OK", "SetMaterial() = OK", "SetLight(0) = OK",
                                        "LightEnable(0, 1) = OK", "SetRenderState(TextureFactor, 4278190080) = OK"}));
    ASSERT_TRUE(platform::Succeeded(Software()->GetMaterial(&material)));
    expectColour(material.diffuse, 1, 1, 1, 1, "light diffuse material");
    expectColour(material.emissive, 0x40 * k, 0x20 * k, 0x10 * k, 0x80 * k, "light emissive");
    platform::VideoLight light;
    ASSERT_TRUE(platform::Succeeded(Software()->GetLight(0, &light)));
    EXPECT_EQ(light.kind, platform::LightKind::Directional);
    expectColour(light.diffuse, 0x80 * k, 0x40 * k, 0x20 * k, 1.0f, "light colour");
    expectColour(light.ambient, 0, 0, 0, 0, "light ambient");
    EXPECT_EQ(light.direction.x, 0.0f);
    // The direction arrives with its signs unchanged. It already has length 1, since 0.36 + 0.64 =
    // 1.
    EXPECT_EQ(light.direction.y, 0.6f);
    EXPECT_EQ(light.direction.z, -0.8f);
    EXPECT_EQ(light.attenuation0, 1.0f);
    EXPECT_EQ(light.range, 0.0f);
}

TEST_F(Materials, SetsKeepTheirOrder) {
    LogModelMtl a, b, c;
    a.name.SetText("matA");
    b.name.SetText("matB");
    c.name.SetText("matC");
    for (LogModelMtl* m : {&a, &b, &c}) ASSERT_TRUE(m->RegisterHandle());
    eModelMtlSet set;
    ASSERT_TRUE(set.materials.Resize(3));
    // The order C, A, B differs from both the registration order and the alphabetical order, so
    // sorting on either would be noticed.
    set.materials[0] = c.GetHandle();
    set.materials[1] = a.GetHandle();
    set.materials[2] = b.GetHandle();
    // The stored references follow the set's order.
    cMemoryStream out;
    set.Write(out);
    const std::vector<uint8_t> written = out.Bytes();
    const std::string bytes(written.begin(), written.end());
    const size_t atC = bytes.find("matC"), atA = bytes.find("matA"), atB = bytes.find("matB");
    // Checking atB alone is enough: npos is the largest size_t, so a missing matC or matA would
    // fail one of the two comparisons below.
    ASSERT_NE(atB, std::string::npos);
    EXPECT_LT(atC, atA);
    EXPECT_LT(atA, atB);

    eModelMtlSet copy;
    copy.CopyFrom(&set);
    ASSERT_EQ(copy.materials.GetCount(), 3);
    // The copied set refers to the same material objects, in the same slots; the materials
    // themselves are not duplicated.
    EXPECT_EQ(copy.materials[0].Get(), &c);
    EXPECT_EQ(copy.materials[1].Get(), &a);
    EXPECT_EQ(copy.materials[2].Get(), &b);
    eSpriteMtlSet other;
    other.CopyFrom(&set);  // another class: nothing copied
    EXPECT_EQ(other.materials.GetCount(), 0);
    for (LogModelMtl* m : {&a, &b, &c}) m->UnregisterHandle();
}
