/*
 * Checks the asset group classes, each of which holds elements of one asset type, against a table
 * of expected ids, folders, extensions and flags. One parameterised test builds a group through
 * its type's factory for each row and compares the group, its element type and its stored bytes
 * with that row. Two further tests cover casting and copying between group classes, and who frees
 * the members after a clone. Every test registers its classes before it uses them.
 */
#include "engine/world/eAssetGroups.h"

#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eMesh.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct Row {
    const char* name;
    // A getter and not the type itself, so building the table at static initialisation looks up no
    // type; the call is made in the test, after SetUp has registered the classes.
    cType* (*groupType)();
    uint32_t groupId, elementId;
    const char* folder;
    const char* extension;
    // Bit 0 decides two expectations below: when set, the element is standalone and a new group
    // has listsAll 0; when clear, as with NavMesh's 4, the element is embedded and listsAll is 1.
    // The other bits are just compared as part of the whole value.
    uint32_t elementFlags;
};

const Row kRows[] = {
    {"Texture", &eTextureGroup::GetStaticType, 11, 10, "Textures", "txr", 5},
    {"Material", &eMaterialGroup::GetStaticType, 17, 16, "Materials", "mtl", 5},
    {"Mesh", &eMeshGroup::GetStaticType, 15, 14, "Meshes", "msh", 1},
    {"GeomTemplate", &eGeomTemplateGroup::GetStaticType, 31, 32, "GeomTemplates", "gt", 5},
    {"MaterialSet", &eMaterialSetGroup::GetStaticType, 40, 35, "MaterialSets", "ms", 5},
    {"SoundData", &eSoundDataGroup::GetStaticType, 39, 38, "Sounds", "snd", 1},
    {"Surface", &eSurfaceGroup::GetStaticType, 58, 57, "Surfaces", "srf", 5},
    {"StaticLight", &eStaticLightGroup::GetStaticType, 80, 74, "StaticLight", "lit", 0},
    {"Sprite", &eSpriteGroup::GetStaticType, 62, 61, "Sprites", "spr", 5},
    {"Point", &ePointGroup::GetStaticType, 68, 67, "Points", "pnt", 0},
    {"LensFlare", &eLensFlareGroup::GetStaticType, 412, 411, "LensFlares", "lfl", 1},
    {"Portal", &ePortalGroup::GetStaticType, 543, 542, "Portals", "prt", 3},
    {"RoomEnvironment", &eRoomEnvironmentGroup::GetStaticType, 566, 565, "RoomEnvironments", "re", 0},
    {"CameraEffect", &eCameraEffectGroup::GetStaticType, 433, 97, "CameraEffects", "cfx", 5},
    {"Animation", &eAnimationGroup::GetStaticType, 47, 46, "Animations", "anm", 1},
    {"Path", &ePathGroup::GetStaticType, 25, 24, "Paths", "pth", 0},
    {"SurfaceSet", &eSurfaceSetGroup::GetStaticType, 60, 59, "SurfaceSets", "ss", 5},
    {"Font", &eFontGroup::GetStaticType, 65, 64, "Fonts", "fnt", 5},
    {"Skin", &eSkinGroup::GetStaticType, 70, 69, "Skins", "skn", 5},
    {"NavMesh", &eNavMeshGroup::GetStaticType, 197, 196, "NavMeshes", "nav", 4},
    {"Sky", &eSkyGroup::GetStaticType, 474, 473, "Skies", "sky", 0},
    {"Room", &eRoomGroup::GetStaticType, 541, 540, "Rooms", "rm", 3},
    {"RoomSet", &eRoomSetGroup::GetStaticType, 547, 546, "RoomSets", "rst", 3},
    {"SurfacePropertyTable", &eSurfacePropertyTableGroup::GetStaticType, 697, 696, "SurfaceProperties", "spt", 5},
};

class AssetGroups : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { RegisterWorldClasses(); }
};

TEST_P(AssetGroups, NameTheirElementsRecordAndAreEmbeddedExactlyWhenItIsNotStandalone) {
    const Row& row = GetParam();
    cType* type = row.groupType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->id, row.groupId);
    EXPECT_EQ(type->parent, cGroup::GetStaticType());
    EXPECT_EQ(type->flags, 8u);
    ASSERT_NE(type->factory, nullptr);
    // The factory hands over a new object, which the unique_ptr frees; group is a cast view of the
    // same object and owns nothing.
    std::unique_ptr<cBase> made(type->factory(nullptr, nullptr));
    cGroup* group = cGroup::Cast(made.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetType(), type);
    const cType* element = group->GetElementType();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->id, row.elementId);
    EXPECT_EQ(element->flags, row.elementFlags);
    EXPECT_STREQ(group->GetElementFolder(), row.folder);
    EXPECT_STREQ(group->GetElementExtension(), row.extension);
    EXPECT_EQ(group->IsElementStandalone(), (row.elementFlags & 1) != 0);
    EXPECT_EQ(group->listsAll, (row.elementFlags & 1) == 0 ? 1 : 0);
    EXPECT_FALSE(group->CanSave());
    // A version-1 chunk around the group's own, which reads back.
    kit::Bytes expected;
    // The same bytes are expected for every row, whatever its flags: the outer chunk, the group's
    // own version-2 chunk inside it and a single zero byte.
    expected.Open(1).Open(2).U8(0).Close().Close();
    cMemoryStream out;
    group->Write(out);
    EXPECT_TRUE(kit::SameBytes(expected.Get(), out.Bytes()));
    cMemoryStream in(out.Bytes());
    EXPECT_TRUE(group->Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
}

INSTANTIATE_TEST_SUITE_P(eAssetGroups, AssetGroups, testing::ValuesIn(kRows), kit::CaseName());

TEST(eAssetGroups, CastsAndCopiesOnlyWithinTheirOwnClass) {
    RegisterWorldClasses();
    eTextureGroup textures;
    eMeshGroup meshes;
    eSoundDataGroup sounds;
    EXPECT_EQ(CastToGroup<eTextureGroup>(&textures), &textures);
    EXPECT_EQ(CastToGroup<eTextureGroup>(&meshes), nullptr);
    // The two values are set apart first, so a copy across classes would show up as 0 in textures.
    textures.listsAll = 1;
    meshes.listsAll = 0;
    textures.CopyFrom(&meshes);
    EXPECT_EQ(textures.listsAll, 1) << "another class: nothing copied";
    eSoundDataGroup other;
    // sounds starts at 0, since its element type has flag bit 0 set, so the 1 can come only from
    // the copy.
    other.listsAll = 1;
    sounds.CopyFrom(&other);
    EXPECT_EQ(sounds.listsAll, 1);
}

// Fault: a copy that took the source's ring would free its members twice.
TEST(eAssetGroups, ACopyOwnsNoMembers) {
    kit::RegisterKitClasses();
    auto* source = new kit::CountedGroup;
    for (uint32_t i = 0; i < 3; ++i) {
        const cGUID id{0x60, i};
        ASSERT_NE(source->CreateItem(kit::CountedObject::GetStaticType(), &id, nullptr, false, false), nullptr);
    }
    source->listsAll = 0;
    auto* copy = static_cast<kit::CountedGroup*>(source->Clone(nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->listsAll, 0);
    EXPECT_EQ(copy->firstMember, nullptr);
    // Zeroed just before the deletes, so the count covers them alone: source and copy together
    // have to free the three created members once each.
    kit::CountedObject::destroyed = 0;
    delete source;
    delete copy;
    EXPECT_EQ(kit::CountedObject::destroyed, 3);
}

}  // namespace
