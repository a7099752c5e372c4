// The material families: every class's stored form, its readers' rules for
// old and damaged chunks, copies, and the device state each pass and draw
// leaves on the recording device on both paths.
#include "engine/video/materials/eMaterialFamilies.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemPool.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eDynamicLightMtl.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "engine/video/materials/eReflectionMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eShadowMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "platform/video/VideoLog.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;

namespace {

// Registers the core, texture and material classes. The fixtures call it in their set-up, before
// objects are made by a type's factory or read from a chunk by class id.
void RegisterAll() {
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterModelMaterialClasses();
    RegisterMaterialFamilyClasses();
}

// The object's complete chunk as bytes, which the tests compare, patch or read again.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream out;
    object.Write(out);
    return out.Bytes();
}

// A new object of the same class as like, whatever the static type of the reference, made without
// pool or owner and therefore deleted by the returned pointer. It holds the class's defaults,
// against which the tests judge what a read has changed.
std::unique_ptr<cBase> Fresh(const cBase& like) {
    return std::unique_ptr<cBase>(like.GetType()->factory(nullptr, nullptr));
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The fields a class adds to its base, as text.
std::string BaseFields(const eMaterial& m) {
    std::string out = "blend " + std::to_string(m.blendMode);
    // Cast gives null for an object outside the class, so a material contributes only the fields
    // it has. Two materials can then be compared as text, and a failure prints both lists.
    if (const eGeomMtl* g = eGeomMtl::Cast(&m)) {
        out += " flags " + std::to_string(g->materialFlags) + " mask " + std::to_string(g->passMask) + " cull " +
               std::to_string(g->cullMode) + " kind " + std::to_string(g->passKind);
    }
    if (const eModelMtl* model = eModelMtl::Cast(&m)) out += " colour " + Hex(model->color) + " " + Hex(model->emissive);
    if (const eHeightmapMtl* h = eHeightmapMtl::Cast(&m)) out += " colour " + Hex(h->color);
    if (const eParticleSystemMtl* p = eParticleSystemMtl::Cast(&m)) out += " colour " + Hex(p->color);
    if (const eGeomTrailMtl* t = eGeomTrailMtl::Cast(&m)) out += " colour " + Hex(t->color);
    if (const eWeatherEffectMtl* w = eWeatherEffectMtl::Cast(&m)) out += " colour " + Hex(w->color);
    if (const eSpriteMtl* s = eSpriteMtl::Cast(&m)) out += " sprite " + Hex(s->spriteFlags) + " " + Hex(s->spriteColor);
    return out;
}

std::string GeneratorFields(const eTexCoordGen* g) {
    // A missing generator has a text of its own, so it cannot be mistaken for one with default
    // values.
    if (g == nullptr) return " no generator";
    return " generator " + std::to_string(g->mode) + " " + std::to_string(g->columns) + " " + std::to_string(g->rows) +
           " " + std::to_string(g->framesPerSecond);
}

std::string Fields(const eMaterial& m) {
    std::string out = BaseFields(m);
    // Reflection and refraction materials share these fields through a common base, so one pointer
    // serves both, and the second cast is tried only if the first fails.
    const eScreenLookupModelMtl* r = eReflectionModelMtl::Cast(&m);
    if (r == nullptr) r = eRefractionModelMtl::Cast(&m);
    if (r != nullptr) {
        out += " layer " + std::to_string(r->projectedLayer) + " combine " + std::to_string(r->combineMode) + " tint " +
               Hex(r->layerColor) + GeneratorFields(&r->generator);
    }
    if (const eRefractionModelMtl* f = eRefractionModelMtl::Cast(&m)) {
        // Only the presence of the settings shows here. Their contents are covered where the tests
        // compare written bytes.
        out += " ratio " + std::to_string(f->refractionRatio) + (f->settings != nullptr ? " settings" : "");
    }
    if (const eProjectedDynamicMtl* p = eProjectedDynamicMtl::Cast(&m)) out += " colour " + Hex(p->color);
    if (const eShadowVolumeModelMtl* v = eShadowVolumeModelMtl::Cast(&m)) {
        out += " cull " + std::to_string(v->cullBackFaces) + " first " + std::to_string(v->firstPass);
    }
    if (const eSilhouetteModelMtl* s = eSilhouetteModelMtl::Cast(&m)) {
        out += " widths " + std::to_string(s->nearDistance) + " " + std::to_string(s->nearWidth) + " " +
               std::to_string(s->farDistance) + " " + std::to_string(s->farWidth);
    }
    if (const eStandardGeomTrailMtl* t = eStandardGeomTrailMtl::Cast(&m)) {
        out += " mode " + std::to_string(t->texCoordMode) + GeneratorFields(t->generator);
    }
    if (const eStandardSpriteMtl* s = eStandardSpriteMtl::Cast(&m)) {
        out += " mode " + std::to_string(s->texCoordMode) + GeneratorFields(s->generator);
    }
    return out;
}

// One material class in the round trip: the version its chunk must carry and a function that makes
// a filled-in object. The table holds functions, not objects, because it is built before a fixture
// has registered the classes.
struct StoredCase {
    const char* name;
    uint32_t version;
    std::function<std::unique_ptr<eMaterial>()> make;  // fields away from the defaults
};

// Lets change alter the new material as its own type and runs SetUp afterwards, so that whatever
// SetUp derives follows the altered fields. The generic lambdas in the table get T& as their
// parameter from here.
template <class T>
std::unique_ptr<eMaterial> Made(const std::function<void(T&)>& change) {
    auto m = std::make_unique<T>();
    change(*m);
    m->SetUp();
    return m;
}

const std::vector<StoredCase>& StoredCases() {
    static const std::vector<StoredCase> cases = {
        {"Reflection", 2, [] { return Made<eReflectionModelMtl>([](auto& m) {
             m.projectedLayer = 0, m.combineMode = 3, m.layerColor = 0x80102030, m.color = 0xFF00FF00;
             m.generator.columns = 4, m.generator.mode = 0; }); }},
        {"Refraction", 3, [] { return Made<eRefractionModelMtl>([](auto& m) {
             // The settings object is created with the material as its owner, so the round trip
             // also covers a nested object.
             m.combineMode = 1, m.refractionRatio = 0.5f, m.layerColor = 0x11223344, m.generator.rows = 3;
             m.settings = new ePerPixelSpecularModelMtl(&m); }); }},
        {"ProjectedModel", 1, [] { return Made<eProjectedModelMtl>([](auto& m) { m.emissive = 0x00102030, m.cullMode = 1; }); }},
        {"ProjectedHeightmap", 1, [] { return Made<eProjectedHeightmapMtl>([](auto& m) { m.color = 0x80FF8040, m.passMask = 5; }); }},
        {"ProjectedDynamic", 2, [] { return Made<eProjectedDynamicMtl>([](auto& m) { m.color = 0x40302010, m.passKind = 3; }); }},
        {"ShadowFill", 1, [] { return Made<eShadowFillModelMtl>([](auto& m) { m.color = 0x7F000000, m.blendMode = 4; }); }},
        {"ShadowVolume", 2, [] { return Made<eShadowVolumeModelMtl>([](auto& m) {
             // The reader sets the pass kind from the first-pass byte and adds pass-mask bit 6.
             // Kind 5 and mask 0x41 (bits 0 and 6) already agree with firstPass 0, so the read
             // changes nothing and the bytes can match.
             m.cullBackFaces = 0, m.firstPass = 0, m.blendMode = 3, m.passKind = 5, m.passMask = 0x41; }); }},
        {"ExtrudedShadowVolume", 1, [] { return Made<eExtrudedShadowVolumeModelMtl>([](auto& m) {
             m.firstPass = 0, m.passKind = 5, m.blendMode = 3, m.passMask = 0x41; }); }},
        {"Silhouette", 2, [] { return Made<eSilhouetteModelMtl>([](auto& m) {
             // Four different values, so that two of them exchanged between writer and reader
             // would be noticed.
             m.nearDistance = 1, m.nearWidth = 0.01f, m.farDistance = 9, m.farWidth = 0.05f; }); }},
        {"DynamicLightModel", 1, [] { return Made<eDynamicLightModelMtl>([](auto& m) { m.color = 0xFF804020; }); }},
        {"DynamicLightHeightmap", 1, [] { return Made<eDynamicLightHeightmapMtl>([](auto& m) { m.color = 0xC0406080; }); }},
        {"StandardHeightmap", 2, [] { return Made<eStandardHeightmapMtl>([](auto& m) { m.color = 0xFF112233, m.cullMode = 1; }); }},
        {"StandardParticles", 1, [] { return Made<eStandardParticleSystemMtl>([](auto& m) { m.color = 0x80FFFFFF, m.blendMode = 2; }); }},
        {"StandardWeather", 1, [] { return Made<eStandardWeatherEffectMtl>([](auto& m) { m.color = 0x20FF0000, m.passKind = 1; }); }},
        {"StandardTrail", 2, [] { return Made<eStandardGeomTrailMtl>([](auto& m) {
             // The generator exists only once SetUp has run in mode 1, hence the early call. Made
             // calls SetUp a second time, which must keep this generator and its two columns.
             m.texCoordMode = 1, m.color = 0xFF00FFFF; m.SetUp(); m.generator->columns = 2, m.generator->mode = 0; }); }},
        {"StandardSprite", 2, [] { return Made<eStandardSpriteMtl>([](auto& m) {
             m.texCoordMode = 1, m.spriteFlags = 1, m.spriteColor = 0xFF0000FF; m.SetUp(); m.generator->rows = 5; }); }},
    };
    return cases;
}

// GoogleTest finds this by its name and argument types and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredForm : public testing::TestWithParam<StoredCase> {
protected:
    void SetUp() override {
        RegisterAll();
        // Swallows the log: the wrong versions tried below are expected to fail, and their
        // messages would only clutter the output.
        platform::SetVideoLogSink([](const std::string&) {});
    }
    void TearDown() override { platform::SetVideoLogSink({}); }
};

// The written version reads back equal; every other version fails with the
// stream after the chunk and the material left as it was.
TEST_P(StoredForm, RoundTripsTheWrittenVersionOnly) {
    const StoredCase& c = GetParam();
    const std::unique_ptr<eMaterial> source = c.make();
    const std::vector<uint8_t> bytes = Written(*source);
    uint32_t version = 0;
    // The version is the third 32-bit value of a chunk, behind the begin marker and the end
    // offset, and so starts at byte 8.
    std::memcpy(&version, &bytes[8], 4);
    EXPECT_EQ(version, c.version);

    const std::unique_ptr<cBase> fresh = Fresh(*source);
    eMaterial* read = eMaterial::Cast(fresh.get());
    ASSERT_NE(read, nullptr);
    // Taken before the read, as the state that a failed read has to leave behind.
    const std::string defaults = Fields(*read);
    // A case equal to the defaults would prove nothing, since a reader that ignored its input
    // would pass as well.
    EXPECT_NE(Fields(*source), defaults) << "the case sets no field of its own";
    cMemoryStream in(bytes);
    ASSERT_TRUE(read->Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_EQ(Fields(*read), Fields(*source));
    // Writing the read object again also compares what Fields leaves out, such as the texture
    // references and the contents of nested objects.
    EXPECT_EQ(Written(*read), bytes);
    // The read has to end in the same vertex format and pixel shader that SetUp chose for the
    // source.
    EXPECT_EQ(read->vertexFormat, source->vertexFormat);
    EXPECT_EQ(read->pixelShader, source->pixelShader);

    for (uint32_t other : {c.version + 1, c.version - 1, 0u, 99u}) {
        // Version 1 of the projected dynamic material is left out because its reader accepts it; a
        // test further down covers that form.
        if (other == c.version || (c.name == std::string("ProjectedDynamic") && other == 1)) continue;
        std::vector<uint8_t> changed = bytes;
        std::memcpy(&changed[8], &other, 4);
        // A new object for every version, so that one failed read cannot hide what the next one
        // changes.
        const std::unique_ptr<cBase> target = Fresh(*source);
        cMemoryStream wrong(changed);
        EXPECT_FALSE(target->Read(wrong, nullptr)) << other;
        // A refused chunk is still passed over to its end, so whatever follows it in a stream can
        // be read.
        EXPECT_EQ(wrong.GetPosition(), changed.size()) << other;
        EXPECT_EQ(Fields(*eMaterial::Cast(target.get())), defaults) << other;
    }
}

// Made by its factory, a material lives in the pool it was made in, its
// render states in that pool's render-data pool, what it owns in its own;
// a copy onto itself changes nothing.
TEST_P(StoredForm, FactoryPlacesItsPartsAndSelfCopyKeepsThem) {
    const StoredCase& c = GetParam();
    cStaticMemPool pool("Materials", 256 * 1024, 0);
    cStaticMemPool renderData("Material render data", 256 * 1024, 0);
    // The property carries the address of the second pool as an integer. It has to be set before
    // the factory runs, which looks there for the place of the render states.
    ASSERT_TRUE(pool.SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(&renderData)));
    const std::unique_ptr<eMaterial> source = c.make();
    kit::PlainObject owner;
    cBase* made = source->GetType()->factory(&pool, &owner);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->owner, &owner);
    EXPECT_EQ(cMemPool::FindOwner(made), &pool);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % alignof(eMaterial), 0u);
    eMaterial* material = eMaterial::Cast(made);
    ASSERT_NE(material->renderStates, nullptr);
    EXPECT_EQ(cMemPool::FindOwner(material->renderStates), &renderData);
    material->CopyFrom(source.get());
    EXPECT_EQ(Fields(*material), Fields(*source));
    if (const eStandardGeomTrailMtl* t = eStandardGeomTrailMtl::Cast(material)) {
        // CopyFrom has to clone the source's generator into the pool of the receiving material.
        // The source's own was made outside this pool, so a shared pointer would fail here.
        EXPECT_EQ(cMemPool::FindOwner(t->generator), &pool);
    }
    if (const eRefractionModelMtl* r = eRefractionModelMtl::Cast(material)) EXPECT_EQ(cMemPool::FindOwner(r->settings), &pool);
    const std::vector<uint8_t> before = Written(*material);
    // A copy that first dropped its own parts and then cloned the source's would lose them when
    // both are the same object.
    material->CopyFrom(material);
    EXPECT_EQ(Written(*material), before);
    EXPECT_EQ(Fields(*material), Fields(*source));
    // Deleted by hand while both pools still exist, since the material and its render states lie
    // in their memory.
    delete made;
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(MaterialFamilies, StoredForm, testing::ValuesIn(StoredCases()),
                         [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

class MaterialReads : public testing::Test {
protected:
    void SetUp() override {
        RegisterAll();
        // The sink refers to this fixture and so has to be taken out in TearDown, before the
        // fixture is gone.
        platform::SetVideoLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        platform::SetVideoLogSink({});
        // The shader flags are global and one test below changes them; later tests expect both
        // kinds.
        GetVideoDeviceState().shaderFlags = shaderflags::Vertex | shaderflags::Pixel;
    }
    std::vector<std::string> log;
};

// Old and special stored forms of the projected, silhouette and volume materials.
TEST_F(MaterialReads, StoredFormsTheReadersMend) {
    // A version-1 projected dynamic material has no colour: white.
    {
        eProjectedDynamicMtl source;
        source.passKind = 3;
        cMemoryStream out;
        cChunkWriter chunk;
        // A version 1 chunk made by hand: the base part, one texture reference and the platform's
        // part, with no colour between them.
        chunk.Begin(out, 1);
        source.eGeomMtl::Write(out);
        source.textures[0].Write(chunk);
        platformchunk::WritePlain(out);
        chunk.End();
        eProjectedDynamicMtl read;
        // This reader holds a colour of its own beforehand and the one below has the default. The
        // first keeps 0x12345678 and the second stays white, so the white comes from the
        // constructor and not from the reader.
        read.color = 0x12345678;
        cMemoryStream in(out.Bytes());
        ASSERT_TRUE(read.Read(in, nullptr));
        EXPECT_EQ(read.color, 0x12345678u);  // kept: nothing stored
        eProjectedDynamicMtl fresh;
        cMemoryStream again(out.Bytes());
        ASSERT_TRUE(fresh.Read(again, nullptr));
        EXPECT_EQ(fresh.color, 0xFFFFFFFFu);
        EXPECT_EQ(fresh.passKind, 3);
        // The white has also reached the vertex constants, where a channel of 255 stands as 1.
        EXPECT_EQ(std::vector<float>(fresh.renderStates->vertexConstants, fresh.renderStates->vertexConstants + 4),
                  (std::vector<float>{1, 1, 1, 1}));
    }
    // A projected heightmap stored hidden is shown by a flag sub-chunk of a
    // version other than 0; a version-0 one keeps it hidden. A silhouette's
    // flag sub-chunk adds pass-mask bit 5 the same way.
    for (uint32_t flagVersion : {0u, 1u, 3u}) {
        // Builds a chunk with an empty sub-chunk at its end, whose version number is the whole
        // message. The outer version is 1 for the heightmap class and 2 for the silhouette, and
        // writeBase adds the fields that differ between them.
        auto withFlag = [&](const eMaterial& source, auto writeBase) {
            cMemoryStream out;
            cChunkWriter chunk;
            chunk.Begin(out, eProjectedHeightmapMtl::Cast(&source) != nullptr ? 1 : 2);
            writeBase(out, chunk);
            cChunkWriter flag;
            flag.Begin(out, flagVersion);
            // The inner chunk is closed before the outer one, so that the outer end offset takes
            // it in.
            flag.End();
            chunk.End();
            return out.Bytes();
        };
        eProjectedHeightmapMtl hidden;
        // A second flag is set beside the hidden one to show that the reader clears the hidden bit
        // alone.
        hidden.materialFlags = eGeomMtl::kHidden | eGeomMtl::kAlphaTest;
        const std::vector<uint8_t> heightmapBytes = withFlag(hidden, [&](cMemoryStream& out, cChunkWriter& chunk) {
            hidden.eHeightmapMtl::Write(out);
            hidden.textures[0].Write(chunk);
            hidden.textures[1].Write(chunk);
        });
        eProjectedHeightmapMtl read;
        cMemoryStream in(heightmapBytes);
        ASSERT_TRUE(read.Read(in, nullptr)) << flagVersion;
        EXPECT_EQ(read.materialFlags, flagVersion != 0 ? eGeomMtl::kAlphaTest : hidden.materialFlags) << flagVersion;
        // A shown material reaches the queue.
        auto queue = std::make_unique<eRenderQueue>();
        queue->Init(1, nullptr);
        kit::RecordingGeom patch;
        // Add returns null for a hidden material, so an item is expected for flag versions 1 and 3
        // and none for 0.
        EXPECT_EQ(queue->Add(&read, read.vertexFormat, 1, 0, nullptr, &patch, 0, 1.0f, 1.0f, 1.0f) != nullptr,
                  flagVersion != 0);

        eSilhouetteModelMtl silhouette;
        silhouette.passMask = 0x03;
        const std::vector<uint8_t> silhouetteBytes = withFlag(silhouette, [&](cMemoryStream& out, cChunkWriter& chunk) {
            silhouette.eModelMtl::Write(out);
            silhouette.textures[0].Write(chunk);
            for (float v : {0.01f, 1.0f, 0.05f, 9.0f}) chunk.WriteFloat(v);
        });
        eSilhouetteModelMtl readSilhouette;
        cMemoryStream silhouetteIn(silhouetteBytes);
        ASSERT_TRUE(readSilhouette.Read(silhouetteIn, nullptr)) << flagVersion;
        // Bit 5 is 0x20, so 0x03 becomes 0x23. With flag version 0 the mask stays 0x03.
        EXPECT_EQ(readSilhouette.passMask, flagVersion != 0 ? 0x23 : 0x03) << flagVersion;
        EXPECT_EQ(readSilhouette.nearWidth, 0.01f);  // stored order: near width, near distance, far width, far distance
        EXPECT_EQ(readSilhouette.nearDistance, 1.0f);
        EXPECT_EQ(readSilhouette.farWidth, 0.05f);
        EXPECT_EQ(readSilhouette.farDistance, 9.0f);
    }
    // A shadow volume stored with pass kind 2 and other flags reads as the
    // volume pass its first-pass byte names, with pass-mask bit 6.
    for (uint8_t first : {uint8_t(1), uint8_t(0)}) {
        eShadowVolumeModelMtl source;
        source.firstPass = first;
        // Deliberately at odds with firstPass: the read has to replace the 2 with 4 for a first
        // pass or 5 for the other.
        source.passKind = 2;
        source.materialFlags = 0x01;
        source.passMask = 0x01;
        const std::vector<uint8_t> bytes = Written(source);
        eExtrudedShadowVolumeModelMtl extruded;
        extruded.firstPass = first;
        extruded.passKind = 2;
        extruded.materialFlags = 0x10;
        const std::vector<uint8_t> extrudedBytes = Written(extruded);
        for (uint32_t flags : {shaderflags::Vertex | shaderflags::Pixel, shaderflags::Vertex}) {
            // Set before the read, since the reader decides by these flags whether the material is
            // hidden.
            GetVideoDeviceState().shaderFlags = flags;
            eShadowVolumeModelMtl read;
            cMemoryStream in(bytes);
            ASSERT_TRUE(read.Read(in, nullptr));
            EXPECT_EQ(read.passKind, first != 0 ? 4 : 5);
            // The stored 0x01 with bit 6 (0x40) added.
            EXPECT_EQ(read.passMask, 0x41);
            // Hidden without both shader kinds: never queued.
            EXPECT_EQ(read.materialFlags, flags == 3u ? 0x4A : 0xCA);
            EXPECT_EQ(read.renderStates->Get(basestate::DepthWrite), 0u);
            eExtrudedShadowVolumeModelMtl readExtruded;
            cMemoryStream extrudedIn(extrudedBytes);
            ASSERT_TRUE(readExtruded.Read(extrudedIn, nullptr));
            EXPECT_EQ(readExtruded.passKind, first != 0 ? 4 : 5);
            EXPECT_EQ(readExtruded.materialFlags, flags == 3u ? 0x4A : 0xCA);
            EXPECT_EQ(readExtruded.vertexFormat, readExtruded.plainVertexFormat);
            EXPECT_NE(readExtruded.vertexFormat, read.vertexFormat);
        }
    }
}

// A ratio that is not finite or not above 0 reads as 1 with one log line.
TEST_F(MaterialReads, UnusableRefractionRatioReadsAsOne) {
    // The last value is finite and above 0, yet so small that its reciprocal, 1e40, does not fit a
    // float. It is mended like the others.
    for (float ratio : {0.0f, -2.0f, std::nanf(""), INFINITY, 1e-40f}) {
        eRefractionModelMtl source;
        source.refractionRatio = ratio;
        eRefractionModelMtl read;
        // Emptied for each ratio, so that the count below is the number of lines from this one
        // read.
        log.clear();
        cMemoryStream in(Written(source));
        ASSERT_TRUE(read.Read(in, nullptr));
        EXPECT_EQ(read.refractionRatio, 1.0f) << ratio;
        EXPECT_EQ(read.GetEta(), 1.0f);
        EXPECT_EQ(log.size(), 1u) << ratio;
        // Set in code the ratio still gives a finite eta.
        read.refractionRatio = ratio;
        EXPECT_EQ(read.GetEta(), 1.0f);
    }
}

// Trails and sprites keep their generator in step with the mode, own it
// alone, and drop one whose chunk they cannot read.
TEST_F(MaterialReads, GeneratorsFollowTheModeAndBelongToOneMaterial) {
    eStandardGeomTrailMtl animated;
    animated.texCoordMode = 1;
    // In mode 1 this creates the generator and picks the animated vertex format.
    animated.SetUp();
    ASSERT_NE(animated.generator, nullptr);
    EXPECT_EQ(animated.generator->owner, &animated);
    EXPECT_EQ(animated.vertexFormat, &DynamicBufferFormat(true, DynamicTexCoord::Animated));
    // Reading mode 0 deletes a generator left from mode 1.
    eStandardGeomTrailMtl plain;
    // This material still has its default mode, so the bytes carry no generator.
    cMemoryStream in(Written(plain));
    ASSERT_TRUE(animated.Read(in, nullptr));
    EXPECT_EQ(animated.generator, nullptr);
    EXPECT_EQ(animated.vertexFormat, &DynamicBufferFormat(true, DynamicTexCoord::Stored));

    // A copy owns a generator of its own.
    auto source = std::make_unique<eStandardGeomTrailMtl>();
    source->texCoordMode = 1;
    source->SetUp();
    source->generator->columns = 6;
    eStandardGeomTrailMtl copy;
    copy.CopyFrom(source.get());
    // The source goes before the copy is looked at, so a generator shared between them would
    // already be deleted.
    source.reset();
    ASSERT_NE(copy.generator, nullptr);
    EXPECT_EQ(copy.generator->columns, 6);
    EXPECT_EQ(copy.generator->owner, &copy);
    copy.CopyFrom(&copy);  // onto itself: nothing changes
    ASSERT_NE(copy.generator, nullptr);
    EXPECT_EQ(copy.generator->columns, 6);
    eStandardSpriteMtl sprite;
    sprite.texCoordMode = 1;
    sprite.SetUp();
    sprite.generator->rows = 7;
    eStandardSpriteMtl spriteCopy;
    spriteCopy.CopyFrom(&sprite);
    ASSERT_NE(spriteCopy.generator, nullptr);
    EXPECT_NE(spriteCopy.generator, sprite.generator);
    EXPECT_EQ(spriteCopy.generator->rows, 7);

    // A generator chunk of an unknown version fails the read; the generator
    // the set-up then makes has its defaults.
    for (bool isSprite : {false, true}) {
        // Written only to learn the four bytes that open a chunk; its fields play no part in the
        // search below.
        eTexCoordGen damaged;
        damaged.columns = 9;
        std::vector<uint8_t> bytes;
        {
            eStandardSpriteMtl s;
            s.texCoordMode = 1;
            s.SetUp();
            // A value other than the default 1, so that a generator kept from the damaged chunk
            // would show in the last check.
            s.generator->columns = 9;
            eStandardGeomTrailMtl t;
            t.texCoordMode = 1;
            t.SetUp();
            t.generator->columns = 9;
            bytes = isSprite ? Written(s) : Written(t);
        }
        // The generator's chunk follows its class id: the id, the begin
        // marker, the end offset, then the version.
        const std::vector<uint8_t> generatorBytes = Written(damaged);
        // Class id and begin marker together make a search key of eight bytes. The id alone could
        // turn up by chance among other values.
        std::vector<uint8_t> key(8);
        const uint32_t classId = eTexCoordGen::GetStaticType()->id;
        std::memcpy(key.data(), &classId, 4);
        std::memcpy(key.data() + 4, generatorBytes.data(), 4);
        auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
        ASSERT_NE(at, bytes.end());
        const uint32_t unknown = 77;
        // Counted from the class id: bytes 0 to 3 are the id, 4 to 7 the begin marker, 8 to 11 the
        // end offset and 12 to 15 the version.
        std::memcpy(&*(at + 12), &unknown, 4);
        std::unique_ptr<eMaterial> read;
        if (isSprite) read = std::make_unique<eStandardSpriteMtl>();
        else read = std::make_unique<eStandardGeomTrailMtl>();
        cMemoryStream damagedIn(bytes);
        EXPECT_FALSE(read->Read(damagedIn, nullptr));
        // Points at the material's generator member, not at the generator, so the same variable
        // shows null after the failed read and the new object after SetUp.
        eTexCoordGen* const* slot = isSprite ? &static_cast<eStandardSpriteMtl&>(*read).generator
                                             : &static_cast<eStandardGeomTrailMtl&>(*read).generator;
        EXPECT_EQ(*slot, nullptr);
        if (isSprite) static_cast<eStandardSpriteMtl&>(*read).SetUp();
        else static_cast<eStandardGeomTrailMtl&>(*read).SetUp();
        ASSERT_NE(*slot, nullptr);
        // The default of 1 and not the stored 9: nothing of the refused chunk has survived.
        EXPECT_EQ((*slot)->columns, 1);
    }
}

// A settings sub-chunk holding another class leaves no settings object.
TEST_F(MaterialReads, RefractionSettingsOfAnotherClassAreDropped) {
    eRefractionModelMtl source;
    cMemoryStream out;
    cChunkWriter chunk;
    // The fields are written by hand up to the settings, because a material could not be made to
    // hold settings of another class.
    chunk.Begin(out, 3);
    source.eModelMtl::Write(out);
    source.textures[0].Write(chunk);
    source.textures[1].Write(chunk);
    source.generator.Write(out);
    chunk.WriteInt32(1);
    chunk.WriteInt32(0);
    chunk.WriteFloat(0.75f);
    chunk.WriteUInt32(0xFFFFFFFF);
    // A second writer for the nested chunk. It is ended before the outer one, which has to enclose
    // it.
    cChunkWriter settings;
    settings.Begin(out, 2);
    eTexCoordGen notSettings;
    settings.WriteObject(&notSettings);
    settings.End();
    chunk.End();
    eRefractionModelMtl read;
    cMemoryStream in(out.Bytes());
    (void)read.Read(in, nullptr);
    EXPECT_EQ(read.settings, nullptr);
    // Dropping the foreign object must not upset the position; the whole chunk counts as read.
    EXPECT_EQ(in.GetPosition(), out.Bytes().size());

    // Copies clone the settings into the copy; a copy onto itself keeps them.
    source.settings = new ePerPixelSpecularModelMtl(&source);
    eRefractionModelMtl copy;
    copy.CopyFrom(&source);
    ASSERT_NE(copy.settings, nullptr);
    EXPECT_NE(copy.settings, source.settings);
    // The clone belongs to the copy. Had it kept the source as its owner, the link would be wrong
    // as soon as the source went away.
    EXPECT_EQ(copy.settings->owner, &copy);
    copy.CopyFrom(&copy);
    EXPECT_NE(copy.settings, nullptr);
    // A source of another class copies nothing.
    eReflectionModelMtl other;
    other.combineMode = 2;
    copy.CopyFrom(&other);
    // Both classes have a combineMode through their common base, but the copy is refused as a
    // whole, so the 2 does not come across.
    EXPECT_EQ(copy.combineMode, 0);
}

}  // namespace

namespace {

// Builds the line the recording device writes for a call, result included, so a call that failed
// does not match.
std::string RS(const char* state, uint32_t value) {
    return std::string("SetRenderState(") + state + ", " + std::to_string(value) + ") = OK";
}
std::string TSS(uint32_t stage, const char* state, uint32_t value) {
    return "SetTextureStageState(" + std::to_string(stage) + ", " + state + ", " + std::to_string(value) + ") = OK";
}
// The recorded line names the first register and the number of registers but not the values. Those
// are checked separately through PassCase's constants.
std::string VSC(uint32_t start, uint32_t count) {
    return "SetVertexShaderConstantF(" + std::to_string(start) + ", " + std::to_string(count) + ") = OK";
}
// Left open after the number sign, so that any texture on the stage matches, whatever number its
// resource has.
std::string Bound(uint32_t stage) {
    return "SetTexture(" + std::to_string(stage) + ", #";
}
std::string Unbound(uint32_t stage) {
    return "SetTexture(" + std::to_string(stage) + ", null) = OK";
}
std::string Transform(uint32_t kind) {
    return "SetTransform(" + std::to_string(kind) + ") = OK";
}
const std::string kPixelShader = "SetPixelShader(#";

// The texture factor of a colour whose alpha is scaled and truncated.
uint32_t FactorOf(uint32_t colour, float opacity) {
    // With opacity 0.5, 0x80C06020 gives alpha 64 and so 0x40C06020. Full alpha gives 127.5, which
    // is cut to 0x7F and not rounded up.
    const uint32_t alpha = uint32_t(float(colour >> 24) / 255.0f * opacity * 255.0f);
    return alpha << 24 | (colour & 0xFFFFFF);
}

// Named ahead because the case table's functions take the fixture by reference, while the fixture
// is defined after the struct.
class MaterialPasses;

// One row of the pass table, filled by position, so the order of the members matters. begin, drawn
// and end hold lines that must be recorded during BeginPass, the draw and EndPass; notBegin and
// notDrawn hold lines that must not. Trailing members left out of a row stay empty or keep their
// defaults.
struct PassCase {
    const char* name;
    // 3 stands for vertex and pixel shaders together, 0 for the fixed-function path.
    uint32_t shaderFlags;
    // A function and not a finished material, because the table is built before any fixture has
    // started a device or made the textures.
    std::function<std::unique_ptr<eMaterial>(MaterialPasses&)> make;
    std::function<void(eMaterial&, MaterialPasses&)> draw;
    std::vector<std::string> begin, drawn, end;
    std::vector<std::string> notBegin, notDrawn;
    std::vector<std::pair<uint32_t, std::array<float, 4>>> constants;  // after the draw
    // When false, BeginPass gets a null camera. The draw functions still pass the fixture's
    // camera.
    bool withCamera = true;
    bool reflection = false;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

// The four channels all differ (alpha 128, red 192, green 96, blue 32), so exchanged channels show
// up in the expected values.
constexpr uint32_t kColour = 0x80C06020u;

class MaterialPasses : public VideoTest {
public:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterAll();
        // The programs are listed before the device starts and taken off the list only after it is
        // released in TearDown. Keep both orders when adding a program.
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
        RegisterPixelShader(&GeomHelperPixelShader());  // as the start-up does
        StartWindowed();
        // Three separate textures: the first two go into the material, and the third is bound
        // beforehand so that a stage left untouched can be told from one that was set.
        first = materialkit::MakeTexture(1, 1, {0xFFFF0000u});
        second = materialkit::MakeTexture(1, 1, {0xFF00FF00u});
        other = materialkit::MakeTexture(1, 1, {0xFF0000FFu});
        camera.SetPerspective(60.0f, 1.0f, 100.0f);
        cTransform view;
        view.SetIdentity();
        view.translation = {1, -10, 2, 0};
        camera.SetViewTransform(view, true);
        // Three different values that are expected again in register 58 of the standard heightmap
        // material.
        camera.ambient = {0.1f, 0.2f, 0.3f, 0};
        item.camera = &camera;
        item.geometry = &geometry;
        // The opacity returns as the first component of register 28 and as the factor on the alpha
        // of several colours below.
        item.opacity = 0.5f;
        item.depthKey = RenderDepthKey(5.0f);
        world.SetIdentity();
        // A world matrix with a shift, so that it differs from the identity.
        world.m[3][0] = 5, world.m[3][1] = 6, world.m[3][2] = 7;
        ProjectionShaderInputs& inputs = GetProjectionShaderInputs();
        inputs.plane = {0, 0, 1, 0};
        inputs.firstDistance = 1.0f;
        inputs.secondDistance = 3.0f;
    }
    void TearDown() override {
        // The shader flags and the reflection flag are global and would carry over into the next
        // test.
        GetVideoDeviceState().shaderFlags = shaderflags::Vertex | shaderflags::Pixel;
        ReflectionPassFlag() = 0;
        // The textures are given up while the device still exists.
        first.reset(), second.reset(), other.reset();
        VideoReleaseDevice();  // releases the programs' device objects while they are listed
        UnregisterMaterialFamilyPrograms();
        UnregisterModelPrograms();
        VideoTest::TearDown();
    }
    // Fills both texture slots before change runs, so that a case can replace a texture, and calls
    // SetUp last, so that it sees the final fields.
    template <class T>
    std::unique_ptr<eMaterial> Textured(const std::function<void(T&)>& change = {}) {
        auto m = std::make_unique<T>();
        m->textures[0] = first->GetHandle();
        m->textures[1] = second->GetHandle();
        if (change) change(*m);
        m->SetUp();
        return m;
    }
    void DrawModel(eMaterial& m, uint32_t flags = 1) {
        // An unchecked cast: the case table must use this only for materials derived from
        // eModelMtl, and DrawPatch likewise only for heightmap materials.
        static_cast<eModelMtl&>(m).Draw(&item, world, 2.0f, flags, cColor{0xFFFFFFFF});
    }
    void DrawPatch(eMaterial& m, eTexture* heightmapTexture, uint32_t flags = 1) {
        // The offset (-8, 4) and the size 16 are what the cases expect in register 55, and the 0.5
        // returns in register 59.
        static_cast<eHeightmapMtl&>(m).Draw(&camera, nullptr, world, 1.0f, 0.5f, {-8, 4, 0, 0}, 16.0f, 2,
                                            heightmapTexture, flags);
    }
    std::array<float, 4> Constant(uint32_t reg) {
        std::array<float, 4> c{};
        // Read from the software device because the recording has no values. A failed read reports
        // itself here and leaves zeros.
        EXPECT_EQ(Software()->GetVertexShaderConstantF(reg, c.data(), 1), platform::VideoResult::Ok);
        return c;
    }

    std::unique_ptr<eTextureMap> first, second, other;
    eCamera camera;
    kit::RecordingGeom geometry;
    eRenderQueueItem item;
    cMatrix4 world;
};

const std::vector<PassCase>& PassCases() {
    using M = MaterialPasses;
    const auto model = [](eMaterial& m, M& f) { f.DrawModel(m); };
    const auto modelUnflagged = [](eMaterial& m, M& f) { f.DrawModel(m, 0); };
    // Tries each class in turn and skips the failed casts, so one function serves the five kinds
    // of material that are drawn with differing arguments.
    const auto dynamic = [](eMaterial& m, M& f) {
        if (auto* p = eProjectedDynamicMtl::Cast(&m)) p->Draw(&f.camera, f.world, 2.0f, 0.5f);
        if (auto* p = eParticleSystemMtl::Cast(&m)) p->Draw(&f.camera, f.world, 2.0f, 0.5f);
        if (auto* t = eGeomTrailMtl::Cast(&m)) t->Draw(&f.camera, f.world, 2.0f, 0.5f);
        if (auto* w = eWeatherEffectMtl::Cast(&m)) w->Draw(&f.camera, f.world, 0.5f, 9.0f, 9.0f, 1.0f, 50.0f);
        if (auto* s = eSpriteMtl::Cast(&m)) s->Draw(&f.camera, f.world, cColor{0xFF808080}, 0.5f);
    };
    const auto patch = [](eMaterial& m, M& f) { f.DrawPatch(m, f.second.get()); };
    const auto patchUnflagged = [](eMaterial& m, M& f) { f.DrawPatch(m, f.second.get(), 0); };
    const auto patchBare = [](eMaterial& m, M& f) { f.DrawPatch(m, nullptr); };
    // Two expected rows of four. Applied to (u, v, 0, 1) they give (1 - u, 1 - v), a half turn of
    // the patch: (0.25, 0) goes to (0.75, 1).
    const float rows2[8] = {-1, 0, 0, 1, 0, -1, 0, 1};
    cColor tint{0xFF808080};
    // The sprite is drawn with one colour and has another of its own. The expected product is
    // worked out by the same Modulate, so the cases do not depend on how it rounds.
    tint.Modulate(cColor{0xFF40C0FF});
    static const std::vector<PassCase> cases = {
        {"ReflectionShaders", 3, [](M& f) { return f.Textured<eReflectionModelMtl>([](auto& m) { m.combineMode = 3; }); },
         model,
         {RS("DestBlend", 2), "SetPixelShaderConstantF(0, 1) = OK", kPixelShader, Bound(0), Bound(1), VSC(14, 4),
          VSC(18, 4), TSS(1, "TextureTransformFlags", 256)},
         {VSC(0, 4), VSC(4, 4), VSC(8, 4), VSC(28, 1)},
         {TSS(0, "TextureTransformFlags", 0), TSS(1, "TextureTransformFlags", 0)},
         {"SetTransform("}, {}, {{28, {0.5f, 1, 1, 0}}}},
        {"ReflectionFixedFunction", 0, [](M& f) { return f.Textured<eReflectionModelMtl>(); }, model,
         {TSS(0, "ColorOp", 4), TSS(0, "ColorArg2", 2), TSS(1, "ColorOp", 7), TSS(1, "AlphaOp", 2), TSS(2, "ColorOp", 1),
          Bound(0), Bound(1), Transform(17), TSS(1, "TextureTransformFlags", 259), TSS(1, "TexCoordIndex", 131072),
          Transform(16), TSS(0, "TextureTransformFlags", 2), TSS(0, "TexCoordIndex", 0)},
         {Transform(256)},
         {TSS(0, "TextureTransformFlags", 0), TSS(1, "TextureTransformFlags", 0), TSS(0, "TexCoordIndex", 0),
          TSS(1, "TexCoordIndex", 0)},
         {kPixelShader, "SetVertexShaderConstantF("}, {"SetVertexShaderConstantF("}},
        {"ReflectionLayerZero", 0, [](M& f) { return f.Textured<eReflectionModelMtl>([](auto& m) {
             // With layer 0 the projected coordinates move to stage 0 and the plain ones to stage
             // 1, the reverse of the case above. Combine mode 2 shows as colour operation 10 in
             // place of 7.
             m.projectedLayer = 0, m.combineMode = 2; }); },
         model, {TSS(1, "ColorOp", 10), Transform(16), TSS(0, "TextureTransformFlags", 259),
                 TSS(0, "TexCoordIndex", 131072), TSS(1, "TextureTransformFlags", 2)}, {}, {}},
        {"ReflectionWithoutCamera", 3, [](M& f) { return f.Textured<eReflectionModelMtl>(); }, model,
         {kPixelShader, Bound(0)}, {}, {}, {"SetVertexShaderConstantF(14", "SetVertexShaderConstantF(18", "SetTransform(",
                                            "SetTextureStageState(1, TextureTransformFlags"}, {}, {}, false},
        {"ReflectionWithoutCameraFixedFunction", 0, [](M& f) { return f.Textured<eReflectionModelMtl>(); }, model,
         {Bound(1)}, {}, {}, {"SetTransform(", "TextureTransformFlags"}, {}, {}, false},
        {"RefractionShaders", 3, [](M& f) { return f.Textured<eRefractionModelMtl>([](auto& m) {
             // Register 25 gets the reciprocal of the ratio and its square: 1 / 0.8 = 1.25 and
             // 1.25 * 1.25 = 1.5625.
             m.refractionRatio = 0.8f; }); },
         model, {VSC(25, 1), VSC(18, 4)}, {}, {}, {}, {}, {{25, {1.25f, 1.5625f, 0, 0}}}},
        {"RefractionWithoutCamera", 3, [](M& f) { return f.Textured<eRefractionModelMtl>(); }, model, {}, {}, {},
         {"SetVertexShaderConstantF(25"}, {}, {}, false},
        {"ProjectedModelShaders", 3, [](M& f) { return f.Textured<eProjectedModelMtl>(); }, model,
         {kPixelShader, Bound(0), Bound(1), RS("CullMode", 2)}, {VSC(0, 4), VSC(31, 1), VSC(60, 1), VSC(61, 1)}, {},
         {"SetTexture(2,"}, {}, {{31, {0, 0, 0, 0}}, {61, {2.0f / 2.0f, 1.0f / -2.0f, 0, 0}}}},
        {"ProjectedModelFixedFunction", 0, [](M& f) { return f.Textured<eProjectedModelMtl>(); }, model,
         {TSS(0, "ColorArg2", 3), TSS(1, "ColorArg2", 2), Unbound(0), Bound(1), Bound(2)}, {Transform(256)}, {},
         {kPixelShader}, {"SetVertexShaderConstantF("}},
        {"ProjectedHeightmapShaders", 3, [](M& f) { return f.Textured<eProjectedHeightmapMtl>(); }, patch,
         {kPixelShader, Bound(0), Bound(1), VSC(23, 28)},
         {VSC(0, 4), VSC(4, 4), VSC(8, 4), VSC(55, 1), VSC(56, 2), VSC(58, 1), VSC(59, 1)}, {}, {}, {},
         {{55, {-8, 4, 16, 1}}, {58, {0, 0, 0, 0}}, {59, {0.5f, 1, 1, 0}}}},
        {"ProjectedHeightmapFixedFunction", 0, [](M& f) { return f.Textured<eProjectedHeightmapMtl>([](auto& m) {
             // The texture factor is expected to be the colour as it stands, alpha 0x80 included.
             // The standard and dynamic light heightmaps below halve the alpha by the patch's 0.5
             // instead.
             m.color = kColour; }); },
         patch,
         {TSS(0, "ColorOp", 3), TSS(0, "AlphaOp", 3), TSS(0, "ColorArg1", 0), TSS(0, "ColorArg2", 3),
          TSS(1, "ColorOp", 4), TSS(1, "ColorArg2", 2), Unbound(0), Bound(1)},
         {Transform(256), RS("TextureFactor", kColour)}, {}, {kPixelShader}, {"SetVertexShaderConstantF("}},
        {"ProjectedDynamicShaders", 3, [](M& f) { return f.Textured<eProjectedDynamicMtl>(); }, dynamic,
         {TSS(0, "TextureTransformFlags", 256), kPixelShader, Bound(0), Bound(1)}, {VSC(0, 4), VSC(24, 1), VSC(22, 1)},
         {TSS(0, "TextureTransformFlags", 0)}, {}, {}, {{24, {0.5f, 2, 1, 0}}, {22, {0, 0, 0, 0}}}},
        {"ProjectedDynamicFixedFunction", 0, [](M& f) { return f.Textured<eProjectedDynamicMtl>(); }, dynamic,
         {TSS(0, "TextureTransformFlags", 256), Unbound(0), Bound(1), Bound(2)},
         {Transform(256), RS("TextureFactor", 0x80FFFFFFu)}, {TSS(0, "TextureTransformFlags", 0)}},
        {"ShadowFillShaders", 3, [](M& f) { return f.Textured<eShadowFillModelMtl>(); }, model,
         {kPixelShader, Unbound(0)}, {VSC(31, 1)}, {}, {Bound(0)}, {}, {{31, {0, 0, 0, 0}}}},
        {"ShadowFillFixedFunction", 0, [](M& f) { return f.Textured<eShadowFillModelMtl>(); }, model,
         {TSS(0, "ColorOp", 4), TSS(0, "ColorArg1", 0), TSS(0, "ColorArg2", 3), TSS(1, "ColorOp", 1), Unbound(0)},
         {Transform(256)}, {}, {kPixelShader}},
        {"ShadowVolumeShaders", 3, [](M& f) { return f.Textured<eShadowVolumeModelMtl>(); }, model,
         {RS("ZWriteEnable", 0), RS("ZFunc", 5), RS("CullMode", 2), kPixelShader, Unbound(0), Unbound(1),
          "SetRenderTarget(0, #"},
         {VSC(31, 1)}, {"SetRenderTarget(0, #", RS("ZFunc", 4)}, {}, {}, {{31, {0, 0, 0, 0}}}},
        {"ShadowVolumeFrontFacesReflected", 3, [](M& f) { return f.Textured<eShadowVolumeModelMtl>([](auto& m) {
             // The volume with default settings culls with mode 2, and with 3 in a reflection.
             // Turning the culled side around and reflecting cancel out, so 2 is expected here and
             // 3 must not appear.
             m.cullBackFaces = 0; }); },
         model, {RS("CullMode", 2)}, {}, {}, {RS("CullMode", 3)}, {}, {}, true, true},
        {"ShadowVolumeBackFacesReflected", 3, [](M& f) { return f.Textured<eShadowVolumeModelMtl>(); }, model,
         {RS("CullMode", 3)}, {}, {}, {}, {}, {}, true, true},
        {"ExtrudedShadowVolumeShaders", 3, [](M& f) { return f.Textured<eExtrudedShadowVolumeModelMtl>([](auto& m) {
             // The pass sets the depth function to 5, and its end has to put 4 back, or the
             // materials drawn next would inherit it.
             m.firstPass = 0; }); },
         model, {RS("ZFunc", 5), RS("ZWriteEnable", 0), RS("CullMode", 2), "SetRenderTarget(0, #"}, {VSC(31, 1)},
         {RS("ZFunc", 4)}},
        {"ShadowVolumeFixedFunction", 0, [](M& f) { return f.Textured<eShadowVolumeModelMtl>(); }, model,
         {TSS(0, "ColorOp", 3), TSS(0, "AlphaOp", 3), TSS(0, "ColorArg2", 3), TSS(1, "ColorOp", 1), Unbound(0),
          Unbound(1)},
         {}, {RS("ZFunc", 4)}, {kPixelShader}},
        {"SilhouetteShaders", 3, [](M& f) { return f.Textured<eSilhouetteModelMtl>(); }, model,
         {kPixelShader, Bound(0), RS("CullMode", 3)}, {VSC(34, 4), VSC(33, 1)}, {}, {}, {},
         {{33, {0.015f, 0.015f, 0.015f, 0.015f}}}},
        {"SilhouetteReflected", 3, [](M& f) { return f.Textured<eSilhouetteModelMtl>(); }, model, {RS("CullMode", 2)},
         {}, {}, {}, {}, {}, true, true},
        {"SilhouetteFixedFunction", 0, [](M& f) { return f.Textured<eSilhouetteModelMtl>(); }, model,
         {TSS(0, "ColorArg2", 3), TSS(1, "ColorArg2", 2), Unbound(0), Bound(1), RS("CullMode", 3)}, {Transform(256)},
         {}, {kPixelShader}, {"SetVertexShaderConstantF("}},
        {"DynamicLightModelShaders", 3, [](M& f) { return f.Textured<eDynamicLightModelMtl>([](auto& m) {
             // The opacity of 0.5 scales only the alpha, from 128 / 255 to about 0.251; the red,
             // green and blue are passed on unscaled.
             m.color = kColour; }); },
         modelUnflagged, {kPixelShader, RS("DestBlend", 2), RS("ZWriteEnable", 0)}, {VSC(0, 4), VSC(4, 4), VSC(24, 1)},
         {}, {"SetTexture("}, {}, {{24, {192.0f / 255, 96.0f / 255, 32.0f / 255, 128.0f / 255 * 0.5f}}}},
        {"DynamicLightModelFixedFunction", 0, [](M& f) { return f.Textured<eDynamicLightModelMtl>([](auto& m) {
             // The same light colour without shaders: it arrives as texture factor 0x40C06020. No
             // texture may be bound and no device light touched, since the colour comes from the
             // factor alone.
             m.color = kColour; }); },
         modelUnflagged, {TSS(0, "ColorOp", 4), TSS(0, "ColorArg1", 0), TSS(0, "ColorArg2", 3), TSS(1, "ColorOp", 1)},
         {Transform(256), RS("TextureFactor", FactorOf(kColour, 0.5f))}, {}, {"SetTexture("},
         {"LightEnable(", "SetLight("}},
        {"DynamicLightHeightmapShaders", 3, [](M& f) { return f.Textured<eDynamicLightHeightmapMtl>([](auto& m) {
             // Register 25 carries the light colour here, whereas the model version above has it
             // in register 24.
             m.color = kColour; }); },
         patchUnflagged, {kPixelShader, VSC(23, 28)}, {VSC(0, 4), VSC(8, 4), VSC(25, 1)}, {}, {"SetTexture("}, {},
         {{25, {192.0f / 255, 96.0f / 255, 32.0f / 255, 128.0f / 255 * 0.5f}}}},
        {"DynamicLightHeightmapFixedFunction", 0, [](M& f) { return f.Textured<eDynamicLightHeightmapMtl>([](auto& m) {
             // Drawn with flags 0, as in the shader case, and again without binding a texture in
             // the pass.
             m.color = kColour; }); },
         patchUnflagged, {TSS(0, "ColorArg2", 3)}, {Transform(256), RS("TextureFactor", FactorOf(kColour, 0.5f))}, {},
         {"SetTexture("}},
        {"StandardHeightmapShaders", 3, [](M& f) { return f.Textured<eStandardHeightmapMtl>(); }, patch,
         {kPixelShader, Bound(0), VSC(23, 28)}, {VSC(55, 1), VSC(56, 2), VSC(58, 1), VSC(59, 1), Bound(1)}, {}, {}, {},
         {{56, {rows2[0], rows2[1], rows2[2], rows2[3]}}, {57, {rows2[4], rows2[5], rows2[6], rows2[7]}},
          {58, {0.1f, 0.2f, 0.3f, 0}}}},
        {"StandardHeightmapFixedFunction", 0, [](M& f) { return f.Textured<eStandardHeightmapMtl>([](auto& m) {
             // The colour reaches the device only with the draw, as 0x40C06020, because the alpha
             // depends on the opacity given there. The second texture is bound at that point too,
             // as it comes with the patch.
             m.color = kColour; }); },
         patch,
         {TSS(0, "ColorOp", 4), TSS(0, "ColorArg2", 2), TSS(1, "ColorOp", 5), TSS(1, "ColorArg1", 1),
          TSS(1, "AlphaOp", 2), TSS(2, "ColorOp", 1), Bound(0)},
         {Transform(256), Bound(1), RS("TextureFactor", FactorOf(kColour, 0.5f))}, {}, {kPixelShader}},
        {"StandardHeightmapWithoutTextures", 3, [](M& f) {
             auto m = f.Textured<eStandardHeightmapMtl>();
             // Destroyed when this function returns, so by BeginPass the handle stored below leads
             // to nothing. The stage then has to be cleared, or the texture bound beforehand would
             // be drawn.
             auto gone = materialkit::MakeTexture(1, 1, {0xFFFFFFFFu});
             m->textures[0] = gone->GetHandle();  // stale once the texture is gone
             return m; },
         patchBare, {Unbound(0)}, {Unbound(1)}, {}, {Bound(0)}, {Bound(1)}},
        {"ParticlesShaders", 3, [](M& f) { return f.Textured<eStandardParticleSystemMtl>(); }, dynamic,
         {kPixelShader, Bound(0), VSC(23, 1), RS("ZWriteEnable", 0)}, {VSC(0, 4), VSC(24, 1)}, {}, {}, {},
         {{24, {0.5f, 2, 1, 0}}}},
        {"ParticlesFixedFunction", 0, [](M& f) { return f.Textured<eStandardParticleSystemMtl>(); }, dynamic,
         {TSS(0, "ColorArg2", 3), Unbound(0), Bound(1), TSS(1, "TextureTransformFlags", 0), TSS(1, "TexCoordIndex", 0)},
         {Transform(256), RS("TextureFactor", 0x80FFFFFFu)}, {}, {kPixelShader}},
        {"WeatherShaders", 3, [](M& f) { return f.Textured<eStandardWeatherEffectMtl>(); }, dynamic,
         {kPixelShader, Bound(0)}, {VSC(0, 4), VSC(24, 1)}, {}, {}, {}, {{24, {0.5f, 1, 1, 0}}}},
        {"WeatherFixedFunction", 0, [](M& f) { return f.Textured<eStandardWeatherEffectMtl>(); }, dynamic,
         {Unbound(0), Bound(1)}, {Transform(256), RS("TextureFactor", 0x80FFFFFFu)}, {},
         {"SetTextureStageState(1, TextureTransformFlags"}},
        {"AnimatedTrailShaders", 3, [](M& f) { return f.Textured<eStandardGeomTrailMtl>([](auto& m) {
             // Textured runs SetUp after this change, so the generator exists by the time the pass
             // begins. Its transform is expected in the four registers from 14 on.
             m.texCoordMode = 1; }); },
         dynamic, {VSC(14, 4), Bound(0)}, {VSC(24, 1)}, {}, {}, {}, {{24, {0.5f, 2, 1, 0}}}},
        {"AnimatedTrailFixedFunction", 0, [](M& f) { return f.Textured<eStandardGeomTrailMtl>([](auto& m) {
             // The animated mode needs a transform on stage 1. The stored mode in the next case
             // must not set one, and has to switch the stage's transform off.
             m.texCoordMode = 1; }); },
         dynamic, {Transform(17), TSS(1, "TextureTransformFlags", 2), TSS(1, "TexCoordIndex", 0)}, {Transform(256)}},
        {"StoredTrailFixedFunction", 0, [](M& f) { return f.Textured<eStandardGeomTrailMtl>(); }, dynamic,
         {TSS(1, "TextureTransformFlags", 0), TSS(1, "TexCoordIndex", 0)}, {}, {}, {Transform(17)}},
        {"SpriteShaders", 3, [](M& f) { return f.Textured<eStandardSpriteMtl>([](auto& m) {
             // The expected register 23 is the product of this colour and the one passed to Draw.
             // The opacity stays apart from it, in register 24.
             m.spriteColor = 0xFF40C0FF; }); },
         dynamic,
         {RS("ZEnable", 0), RS("ZWriteEnable", 0), RS("ZFunc", 2), RS("AlphaTestEnable", 0), RS("CullMode", 1),
          RS("AlphaBlendEnable", 1), "SetVertexDeclaration(#", "SetVertexShader(#", kPixelShader, Bound(0)},
         {VSC(0, 4), VSC(23, 1), VSC(24, 1)}, {}, {}, {},
         {{23, {float(tint.Red()) / 255, float(tint.Green()) / 255, float(tint.Blue()) / 255, 1.0f}},
          {24, {0.5f, 1, 1, 0}}}},
        {"SpriteFixedFunction", 0, [](M& f) { return f.Textured<eStandardSpriteMtl>([](auto& m) {
             // Flag 1 turns on depth test, depth writes and alpha test, which the case above
             // expects to be off. The factor joins tint and opacity, so its full alpha ends as
             // 0x7F.
             m.spriteFlags = 1, m.spriteColor = 0xFF40C0FF; }); },
         dynamic,
         {RS("ZEnable", 1), RS("ZWriteEnable", 1), RS("AlphaTestEnable", 1), RS("AlphaBlendEnable", 1), Unbound(0),
          Bound(1)},
         {Transform(256), RS("TextureFactor", FactorOf(tint.value, 0.5f))}, {}, {"SetVertexDeclaration("}},
        {"SpriteUnknownFlagBits", 3, [](M& f) { return f.Textured<eStandardSpriteMtl>([](auto& m) {
             // Bits 1, 2 and 5 to 8 are set and bit 0 is clear. Depth test and depth writes are
             // expected on and the alpha test off, with the same depth function as in the shader
             // case.
             m.spriteFlags = 0x1E6; }); },
         dynamic, {RS("ZEnable", 1), RS("ZWriteEnable", 1), RS("AlphaTestEnable", 0), RS("ZFunc", 2)}, {}, {}},
    };
    return cases;
}

class MaterialPassTable : public MaterialPasses, public testing::WithParamInterface<PassCase> {};

// What each pass, draw and end of pass leaves on the device, as the families list it.
TEST_P(MaterialPassTable, LeavesTheListedStates) {
    const PassCase& c = GetParam();
    // Chosen first, so that making the material, its SetUp and the pass all work with the same
    // flags.
    GetVideoDeviceState().shaderFlags = c.shaderFlags;
    std::unique_ptr<eMaterial> m = c.make(*this);
    ReflectionPassFlag() = c.reflection ? 1 : 0;
    // A known state first: textures on stages 0-2, no blending, nothing current.
    for (uint32_t stage = 0; stage < 3; ++stage) SetStageTexture(other.get(), stage, &camera, nullptr);
    VideoSetAlphaBlend(false);
    ::SetPixelShader(nullptr);
    // With no format taken as current, a draw that relies on one has to set it anew and cannot
    // count on what an earlier test left.
    GetVideoDeviceState().currentVertexFormat = nullptr;
    // Looks for lines by presence only; their order within a phase is not checked. Clearing the
    // recording at the end gives each phase just its own calls, so a state set in BeginPass cannot
    // satisfy a line expected of the draw.
    auto check = [&](const char* phase, const std::vector<std::string>& wanted, const std::vector<std::string>& unwanted) {
        const std::vector<std::string> lines = Recording()->Lines();
        for (const std::string& w : wanted) EXPECT_GE(FindLine(lines, w), 0) << phase << ": " << w;
        for (const std::string& u : unwanted) EXPECT_LT(FindLine(lines, u), 0) << phase << " has " << u;
        Recording()->ClearLines();
    };
    // Drops the calls made while the known state was set up, which contain the very SetTexture
    // lines some cases forbid.
    Recording()->ClearLines();
    m->BeginPass(c.withCamera ? &camera : nullptr, nullptr);
    check("begin", c.begin, c.notBegin);
    c.draw(*m, *this);
    check("draw", c.drawn, c.notDrawn);
    // The registers are read after the draw and before EndPass, so they hold what BeginPass and
    // the draw have left together.
    for (const auto& [reg, value] : c.constants) {
        const std::array<float, 4> got = Constant(reg);
        // A small tolerance, because expected values such as 192 / 255 are computed along another
        // route than the material's own.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], value[k], 1e-6f) << "c" << reg << "." << k;
    }
    m->EndPass();
    check("end", c.end, {});
    ::SetPixelShader(nullptr);
}

INSTANTIATE_TEST_SUITE_P(MaterialFamilies, MaterialPassTable, testing::ValuesIn(PassCases()),
                         [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

}  // namespace
