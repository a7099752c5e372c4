/*
 * Pins the stored layout of the model template, its rules for older versions and its set-up from a
 * mesh. A kit fixture supplies a filled template; bytes the kit builds for a chosen version go
 * through Load into an empty template, whose fields are then compared with the source. Lines sent
 * to the geometry log are collected on the way, so a refused read can be checked for its single
 * message. The closing test covers the look-at template on its own, down to the order of its
 * stored fields.
 */
#include "engine/geometry/eDynamicModelTemplate.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eKeyframedController.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

namespace {

class ModelTemplate : public testing::Test {
protected:
    void SetUp() override {
        eDynamicModelLookAtTemplate::GetStaticType();
        eKeyframedControllerTemplate::GetStaticType();
        // The sink captures this test object, so it must be replaced in TearDown, which runs
        // before log is destroyed.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        f = kit::MakeModelFixture();
        t = f->modelTemplate.get();
        // The four distances differ from one another, and 7 also differs from the 3 that older
        // versions end up with, so a swapped or defaulted field shows.
        t->lodDistance = 250.0f;
        t->fadeDistance = 400.0f;
        t->nearDistance = 2.0f;
        t->shadowExtrusionLength = 7.0f;
        t->ownTintSwitch = 1;
        t->entitySwitch = 1;
    }
    void TearDown() override { SetGeometryLogSink({}); }
    // Reads bytes into a template whose mesh handle stands already (the reference does not resolve here).
    bool Load(eDynamicModelTemplate& out, const std::vector<uint8_t>& bytes) {
        out.mesh = t->mesh;
        cMemoryStream in(bytes);
        const bool ok = out.Read(in, nullptr);
        // Checked after a refused read as well: the stream has to stand at its end whether Read
        // returns true or false.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        return ok;
    }
    std::vector<std::string> log;
    std::unique_ptr<kit::ModelFixture> f;
    // Borrowed from f, which owns the template.
    eDynamicModelTemplate* t = nullptr;
};

TEST_F(ModelTemplate, RoundTripsAndInitialisesFromTheMesh) {
    cMemoryStream out;
    t->Write(out);
    // Compared with the kit's bytes for version 16, because a mistake shared by Write and Read
    // would pass the round trip below.
    EXPECT_TRUE(kit::SameBytes(kit::ModelTemplateBytes(*t, 16), out.Bytes()));
    eDynamicModelTemplate copy;
    ASSERT_TRUE(Load(copy, out.Bytes()));
    EXPECT_EQ(copy.lodDistance, 250.0f);
    EXPECT_EQ(copy.fadeDistance, 400.0f);
    EXPECT_EQ(copy.nearDistance, 2.0f);
    EXPECT_EQ(copy.shadowExtrusionLength, 7.0f);
    EXPECT_EQ(copy.partialSlotCount, 1u);
    EXPECT_EQ(copy.ownTintSwitch, 1);
    EXPECT_EQ(copy.entitySwitch, 1);
    ASSERT_NE(copy.GetAimSettings(0), nullptr);
    EXPECT_EQ(copy.GetAimSettings(0)->headingMax, 60.0f);
    EXPECT_STREQ(copy.GetAimSettings(0)->nodeName.text, "look");  // from the mesh's aim node
    ASSERT_EQ(copy.overrideBones.GetCount(), 1);
    EXPECT_EQ(copy.overrideBones[0], 1);
    EXPECT_NE(eKeyframedControllerTemplate::Cast(copy.defaultControllerTemplate.Get()), nullptr);
    EXPECT_EQ(copy.GetShapeCount(), 1);
    EXPECT_EQ(copy.GetInstanceType(), eDynamicModel::GetStaticType());
}

TEST_F(ModelTemplate, OlderVersionsFollowTheirRules) {
    eDynamicModelTemplate v15, v14;
    ASSERT_TRUE(Load(v15, kit::ModelTemplateBytes(*t, 15)));
    EXPECT_EQ(v15.fadeDistance, 400.0f);
    ASSERT_TRUE(Load(v14, kit::ModelTemplateBytes(*t, 14)));
    EXPECT_EQ(v14.fadeDistance, 250.0f);  // the LOD distance
    EXPECT_EQ(v14.shadowExtrusionLength, 7.0f);
    for (uint32_t version : {9u, 10u, 11u, 13u}) {
        eDynamicModelTemplate old;
        ASSERT_TRUE(Load(old, kit::ModelTemplateBytes(*t, version))) << version;
        EXPECT_EQ(old.nearDistance, 2.0f) << version;
        EXPECT_EQ(old.shadowExtrusionLength, 3.0f) << version;
    }
    // Up to 12 the bool sets the mesh's colour switch, only without CPU-skinned vertices.
    eDynamicModelTemplate v12;
    ASSERT_TRUE(Load(v12, kit::ModelTemplateBytes(*t, 12, true)));
    EXPECT_EQ(f->mesh->perInstanceColours, 0);  // the fixture mesh is CPU-skinned
    const uint32_t skinned = f->mesh->geometry->sourceVertexCount;
    // With the count at 0 the mesh passes for one without CPU-skinned vertices, so the same bytes
    // now turn the colour switch on. The real count is put back afterwards.
    f->mesh->geometry->sourceVertexCount = 0;
    ASSERT_TRUE(Load(v12, kit::ModelTemplateBytes(*t, 12, true)));
    EXPECT_EQ(f->mesh->perInstanceColours, 1);
    f->mesh->geometry->sourceVertexCount = skinned;
}

TEST_F(ModelTemplate, VersionsOutsideNineToSixteenFail) {
    for (uint32_t version : {8u, 17u}) {
        log.clear();
        std::vector<uint8_t> bytes = kit::ModelTemplateBytes(*t, 16);
        // Byte 8 holds the version. The values 8 and 17 lie one step outside the accepted range,
        // while the rest stays in the version 16 layout.
        bytes[8] = uint8_t(version);
        eDynamicModelTemplate copy;
        EXPECT_FALSE(Load(copy, bytes)) << version;
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST_F(ModelTemplate, PartialSlotCountStopsAtTheLargestSlotIndex) {
    // 0x7FFF is 32767, the largest signed 16-bit value, and 0x8000 is one more. A refused count
    // must leave 0 in the template, not the stored number.
    for (uint32_t count : {0x7FFFu, 0x8000u, 20000000u}) {
        log.clear();
        t->partialSlotCount = count;
        eDynamicModelTemplate copy;
        const bool fits = count <= eDynamicModelTemplate::kMaxPartialSlots;
        EXPECT_EQ(Load(copy, kit::ModelTemplateBytes(*t, 16)), fits) << count;
        EXPECT_EQ(copy.partialSlotCount, fits ? count : 0u);
        EXPECT_EQ(log.size(), fits ? 0u : 1u) << count;
    }
}

TEST_F(ModelTemplate, InitialiseKeepsOneDefaultControllerAndMarksUnknownOverrides) {
    eDynamicModelTemplate fresh;
    fresh.mesh = t->mesh;
    ASSERT_TRUE(fresh.overrideNames.Resize(2));
    // No bone of the mesh has this name, so its entry becomes -1. The known name after it still
    // resolves to bone 1: a failed lookup does not end the pass.
    fresh.overrideNames[0].SetText("nowhere");
    fresh.overrideNames[0].ComputeHash();
    fresh.overrideNames[1] = t->overrideNames[0];
    fresh.Initialise(nullptr, 0);
    cBase* first = fresh.defaultControllerTemplate.Get();
    ASSERT_NE(eKeyframedControllerTemplate::Cast(first), nullptr);
    // A second pass must keep the controller template made by the first, hence the comparison by
    // address.
    fresh.Initialise(nullptr, 0);
    EXPECT_EQ(fresh.defaultControllerTemplate.Get(), first);
    EXPECT_EQ(fresh.GetDefaultControllerTemplate()->mesh, t->mesh);
    EXPECT_EQ(fresh.overrideBones[0], -1);
    EXPECT_EQ(fresh.overrideBones[1], 1);
    EXPECT_EQ(fresh.aimSettings.GetCount(), 1u);  // resized to the aim nodes, element empty
    EXPECT_EQ(fresh.GetAimSettings(0), nullptr);

    // A placeholder keeps the aim settings; no mesh empties them.
    f->mesh->flags |= cObject::kPlaceholder;
    fresh.Initialise(nullptr, 0);
    EXPECT_EQ(fresh.aimSettings.GetCount(), 1u);
    f->mesh->flags &= uint16_t(~cObject::kPlaceholder);
    fresh.mesh = cObjectHandle{};
    fresh.Initialise(nullptr, 0);
    EXPECT_EQ(fresh.aimSettings.GetCount(), 0u);
}

TEST_F(ModelTemplate, CopyClonesOwnedObjects) {
    eDynamicModelTemplate copy;
    copy.CopyFrom(t);
    EXPECT_EQ(copy.fadeDistance, 400.0f);
    EXPECT_EQ(copy.lodDistance, 250.0f);
    ASSERT_NE(copy.GetAimSettings(0), nullptr);
    // Owned objects must be separate instances in the copy, while the skins below are compared as
    // equal references.
    EXPECT_NE(copy.GetAimSettings(0), t->GetAimSettings(0));
    EXPECT_NE(copy.defaultControllerTemplate.Get(), t->defaultControllerTemplate.Get());
    EXPECT_NE(copy.defaultControllerTemplate.Get(), nullptr);
    EXPECT_EQ(copy.skins[0], t->skins[0]);
}

// The marking walk of a collection passes no callback: the marked mesh is
// passed over, the unmarked skin walked and marked.
TEST_F(ModelTemplate, TheMarkingWalkWithoutACallbackPassesMarkedReferencesOver) {
    // The bit set here is the one handed to the walk, so the walk meets one marked and one
    // unmarked reference.
    f->mesh->flags |= 0x0800;
    t->VisitReferences(0x0800, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(f->skin->flags & 0x0800, 0);
}

TEST(eDynamicModelLookAtTemplate, StoresLimitsAndSmoothingButNotTheName) {
    eDynamicModelLookAtTemplate a;
    a.limitsEnabled = 0;
    // Five different values, so two limits stored in the wrong order would change the bytes.
    a.headingMin = -1, a.headingMax = 2, a.pitchMin = -3, a.pitchMax = 4, a.smoothing = 0.5f;
    a.nodeName.SetText("neck");
    cMemoryStream out;
    a.Write(out);
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(2).U8(0).Hex("000080BF 00000040 000040C0 00008040 0000003F").Close().Get(),
                               out.Bytes()));
    std::vector<uint8_t> bytes = out.Bytes();
    bytes[12] = 7;  // any non-zero byte enables the limits
    cMemoryStream in(bytes);
    eDynamicModelLookAtTemplate b;
    ASSERT_TRUE(b.Read(in, nullptr));
    EXPECT_EQ(b.limitsEnabled, 1);
    EXPECT_EQ(b.smoothing, 0.5f);
    EXPECT_EQ(b.nodeName.length, 0);
    // CopyFrom carries the node name over although the stored form leaves it out.
    b.CopyFrom(&a);
    char name[20] = {};
    b.GetDisplayName(name);
    EXPECT_STREQ(name, "neck");
    // Byte 8 is the version again: 2 is what Write stores, and 1 is refused.
    bytes[8] = 1;
    cMemoryStream old(bytes);
    EXPECT_FALSE(b.Read(old, nullptr));
}

}  // namespace
