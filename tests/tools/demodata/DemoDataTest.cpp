/*
 * Writes the demo set into temporary folders, packs it and reads it back, holding the results to
 * fixed names, counts and positions. Most tests go the same way: the set is written loose, packed
 * into a second folder, and loaded from there by the check, by a class's own LoadFromFile or by
 * the game's start-up. The data folder, the open pack, the program path and the game pool are
 * process-wide, so a test sets the folder before it opens the pack and undoes its settings at its
 * end. Other tests cover equal output from equal runs, roots that must be refused and the
 * command-line check.
 */
#include "tools/demodata/DemoData.h"

#include "cCore/cApplication.h"
#include "cCore/cMemPool.h"
#include "cCore/cPackFile.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "game/data/gcConfiguration.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/meshbuild/MeshShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Every file below root, by relative path, with its bytes.
std::map<std::string, std::string> ReadTree(const kit::TempFolder& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
        // Folders are skipped, so an empty one leaves no trace in the result. The map sorts by
        // path, which makes two trees comparable whatever order the iterator visits them in.
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), root.Path()).string();
        files[relative] = root.ReadFile(relative);
    }
    return files;
}

// Loads the set's object of classId through root's pack with T's reader.
template <class T>
std::unique_ptr<T> LoadThroughPack(const kit::TempFolder& root, uint32_t classId) {
    // The first entry of the class wins; a class with several objects in the set needs a search by
    // id instead, as the cube's test does.
    for (const demodata::DemoObject& entry : demodata::DemoObjects()) {
        if (entry.classId != classId) continue;
        auto object = std::make_unique<T>();
        object->id = entry.id;
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(SetDataFolder(root.Path().c_str()) && cPackFile::Open() && cPackFile::IsOpen());
        const std::string program = root / "demodata";
        platform::SetProgramFilePath(program.c_str());
        const bool loaded = object->LoadFromFile();
        // Path and pack are put back before the result is judged, so a failed load leaves neither
        // of them set for the next test.
        platform::SetProgramFilePath(nullptr);
        cPackFile::Close();
        EXPECT_TRUE(loaded) << entry.name;
        // Returned even when the load failed, so a non-null result only means the class was found;
        // the failure itself is already recorded above.
        return object;
    }
    ADD_FAILURE() << "no object of class " << classId;
    return nullptr;
}

}  // namespace

TEST(DemoData, EqualRunsWriteEqualBytes) {
    kit::TempFolder first, second;
    std::string error;
    // Fatal, because comparing the trees of runs that failed would prove nothing.
    ASSERT_TRUE(demodata::WriteDemoData(first.Path().c_str(), &error)) << error;
    ASSERT_TRUE(demodata::WriteDemoData(second.Path().c_str(), &error)) << error;
    const auto a = ReadTree(first), b = ReadTree(second);
    EXPECT_GT(a.size(), demodata::DemoObjects().size() + 2);  // the arena's files and two raw files
    EXPECT_TRUE(a == b);
    // Four bytes a sample. The cast comes first so that the whole product is computed as size_t.
    EXPECT_EQ(a.at(demodata::kHillRawPath).size(), size_t(demodata::kHillSide) * demodata::kHillSide * 4);
}

TEST(DemoData, EveryObjectLoadsBackThroughThePack) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);

    std::vector<demodata::LoadedObject> loaded;
    std::string error;
    ASSERT_TRUE(demodata::CheckDemoData(packed.Path().c_str(), &loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), demodata::DemoObjects().size() + 1);  // and the arena
    for (const demodata::LoadedObject& object : loaded) EXPECT_GT(object.bytes, 0u) << object.object.name;

    auto twoBone = LoadThroughPack<eDynamicMesh>(packed, TypeId::eDynamicMesh);
    // Fatal before the first member access: the helper returns null when the set has no object of
    // the class.
    ASSERT_NE(twoBone, nullptr);
    EXPECT_EQ(twoBone->skeleton.GetCount(), 2);
    EXPECT_STREQ(twoBone->skeleton[1].name.text, "tip");
    ASSERT_NE(twoBone->geometry, nullptr);
    EXPECT_EQ(twoBone->geometry->sourceVertexCount, 4u);
    EXPECT_EQ(twoBone->geometry->vertexCount, 3u);

    // The game and the start map are found by their place from the end of the list, so an object
    // added after them shifts both indexes.
    const demodata::LoadedObject& game = loaded[loaded.size() - 3];
    EXPECT_EQ(game.object.classId, TypeId::gcGame);
    EXPECT_EQ(game.details, "maps 2 start map 0000DE3000000010");
    const demodata::LoadedObject& startMap = loaded[loaded.size() - 2];
    EXPECT_EQ(startMap.object.classId, TypeId::gcMap);
    EXPECT_EQ(startMap.details,
              "kind 0: demo_entity spawn value 1 at (0, 4, 0) > template demo_entity > model demo_cube > mesh demo_cube "
              "(24 vertices) > skin demo_cube_skin > set demo_cube_mtls > material demo_cube_mtl > texture demo_red (4 x 4)");

    auto box = LoadThroughPack<eStaticMesh>(packed, TypeId::eStaticMesh);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->geometry, nullptr);
    EXPECT_EQ(box->geometry->vertexCount, 24u);
    EXPECT_EQ(box->geometry->batchCount, 1u);

    auto hill = LoadThroughPack<eHeightmapTemplate>(packed, TypeId::eHeightmapTemplate);
    ASSERT_NE(hill, nullptr);
    EXPECT_EQ(hill->size, 65);
    EXPECT_EQ(hill->patchesPerSide, 16);
    ASSERT_NE(hill->vertexData, nullptr);  // rebuilt from the raw file
    // The 65 samples a side span 64 cells, 4 for each of the 16 patches. A patch of 4 x 4 cells
    // has 5 x 5 = 25 vertices, and 16 x 16 x 25 = 6400: neighbouring patches each hold their own
    // copy of the shared edge.
    EXPECT_EQ(hill->vertexData->vertexCount, 6400u);
    EXPECT_NEAR(hill->maxHeight, 16.0f, 0.01f);  // the peak sample 0.125
    EXPECT_NEAR(hill->minHeight, 0.0f, 0.01f);
}

TEST(DemoData, CheckFailsWithoutThePackOrAnObject) {
    kit::TempFolder loose, packed, partial;
    WriteAndPack(loose, packed);
    std::vector<demodata::LoadedObject> loaded;
    std::string error;
    // The loose folder holds the same objects as files but no pack, so this shows that the check
    // does not fall back to loose files.
    EXPECT_FALSE(demodata::CheckDemoData(loose.Path().c_str(), &loaded, &error));
    EXPECT_NE(error.find("data.pak"), std::string::npos) << error;

    // A pack without the box mesh: the objects before it load, the box does not.
    std::filesystem::remove(std::filesystem::path(loose.Path()) / "Meshes/0000DE3000000007.msh");
    ASSERT_TRUE(tools::BuildPack(loose.Path(), partial / "data.pak", 2048).ok);
    // Emptied so that the count below is of the second check alone.
    loaded.clear();
    EXPECT_FALSE(demodata::CheckDemoData(partial.Path().c_str(), &loaded, &error));
    EXPECT_NE(error.find("demo_box"), std::string::npos) << error;
    // Depends on the order of the set: six objects come before the box, and the check stops at the
    // first failure. An object added ahead of the box changes this number.
    EXPECT_EQ(loaded.size(), 6u);
}

TEST(DemoData, TheCubeIsTwelveOutwardTrianglesOfOneRigidPartOnItsRootBone) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);
    std::unique_ptr<eDynamicMesh> cube;
    for (const demodata::DemoObject& entry : demodata::DemoObjects()) {
        // Chosen by id because the cube shares its class with the two-bone mesh, which is the one
        // a search by class returns.
        if (entry.id != demodata::IdOf(demodata::kCubeMesh)) continue;
        cube = std::make_unique<eDynamicMesh>();
        cube->id = entry.id;
        ASSERT_TRUE(SetDataFolder(packed.Path().c_str()) && cPackFile::Open());
        EXPECT_TRUE(cube->LoadFromFile());
        cPackFile::Close();
    }
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->skeleton.GetCount(), 1);
    EXPECT_STREQ(cube->skeleton[0].name.text, "root");
    // Half the diagonal of a cube of side 1: the square root of 3 x 0.5 x 0.5 = 0.75 is 0.8660254.
    EXPECT_NEAR(cube->radius, 0.8660254f, 1e-6f);
    ASSERT_NE(cube->geometry, nullptr);
    // Each of the 8 corners occurs once for each of its 3 faces, as the normals differ: 24
    // vertices. Six faces of two triangles give 12 triangles and 36 indices.
    EXPECT_EQ(cube->geometry->vertexCount, 24u);
    EXPECT_EQ(cube->geometry->indexCount, 36u);
    ASSERT_EQ(cube->geometry->parts[0].rigidCount, 1u);
    // Counted in triangles, not indices: 36 / 3 = 12, so this one rigid run covers the whole cube.
    EXPECT_EQ(cube->geometry->parts[0].rigid[0].count, 12u);
    EXPECT_EQ(cube->geometry->parts[0].rigid[0].bone, 0u);

    // Every vertex on the cube's surface; every triangle faces away from the centre.
    eDynamicMesh built;
    meshbuild::SkinnedGeometry g;
    // The geometry is built afresh, as the checks below need positions, normals and indices in
    // plain arrays.
    meshbuild::BuildCube(demodata::kCubeSide, built, g);
    for (const meshbuild::Vertex& v : g.vertices) {
        // A face normal along one axis picks out that one coordinate: (0.5, -0.5, 0.5) with normal
        // (1, 0, 0) gives 0.5. An inward normal would give -0.5.
        const float dot = v.position[0] * v.normal[0] + v.position[1] * v.normal[1] + v.position[2] * v.normal[2];
        EXPECT_FLOAT_EQ(dot, 0.5f);
        for (float p : v.position) EXPECT_FLOAT_EQ(std::fabs(p), 0.5f);
    }
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        const float* a = g.vertices[g.indices[t]].position;
        const float* b = g.vertices[g.indices[t + 1]].position;
        const float* c = g.vertices[g.indices[t + 2]].position;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of the two edges follows the winding. For a = (0.5, -0.5, -0.5), b =
        // (0.5, 0.5, -0.5), c = (0.5, 0.5, 0.5) the edges are (0, 1, 0) and (0, 1, 1), and n is
        // (1, 0, 0).
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The cube is centred on the origin, so a also points outward from the centre. Swapping
        // two indices turns the sign, and a triangle without area gives 0; both fail.
        EXPECT_GT(n[0] * a[0] + n[1] * a[1] + n[2] * a[2], 0.0f) << "triangle " << t / 3;
    }
}

TEST(DemoData, TheCubeTextureIsSixteenRedTexels) {
    kit::TempFolder root;
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(root.Path().c_str(), &error)) << error;
    const std::string file = root.ReadFile("Textures/0000DE3000000009.txr");
    std::string red;
    // The length is passed because the literal begins with zero bytes, where a plain C string
    // would end.
    for (int i = 0; i < 16; ++i) red += std::string("\x00\x00\xFF\xFF", 4);
    EXPECT_NE(file.find(red), std::string::npos);
    // The run of 64 bytes is found but one of 68 is not, so there are exactly sixteen such texels
    // in a row.
    EXPECT_EQ(file.find(red + std::string("\x00\x00\xFF\xFF", 4)), std::string::npos);
}

TEST(DemoData, ARootThatCannotBeWrittenGetsNoPartialSet) {
    kit::TempFolder parent;
    // A plain file stands where the root's parent folder would have to be, so the root cannot be
    // created.
    ASSERT_TRUE(parent.WriteFile("file", "not a folder"));
    std::string error;
    EXPECT_FALSE(demodata::WriteDemoData((parent / "file/demo").c_str(), &error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(parent.WriteFile("used/keep", "kept"));
    // Cleared so that the message examined next can only come from the second call.
    error.clear();
    EXPECT_FALSE(demodata::WriteDemoData((parent / "used").c_str(), &error));
    EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    EXPECT_EQ(parent.ReadFile("used/keep"), "kept");
    EXPECT_EQ(ReadTree(parent).size(), 2u);  // nothing beside them, no ".partial" folder
}


// Configuration, game and start map through the game's own readers, as its
// start-up and its loader make them, from the pack.
TEST(DemoData, TheStartMapHoldsTheEntityWhoseChainResolvesToTheRedTexture) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);
    ASSERT_TRUE(SetDataFolder(packed.Path().c_str()) && cPackFile::Open() && cPackFile::IsOpen());
    ASSERT_TRUE(CreateGameConfiguration());
    // Lives on this test's stack, so it must be uninstalled before the test returns, and only
    // after the game is deleted.
    cStaticMemPool gamePool("Game", 0, 0);
    SetGamePool(&gamePool);
    gcGame* game = CreateGame();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->LoadFromFile());
    ASSERT_EQ(game->mapLoadingScreens.GetCount(), 2);
    EXPECT_TRUE(game->mapLoadingScreens[0].IsNull());
    EXPECT_TRUE(game->mapLoadingScreens[1].IsNull());
    gcMap* map = game->FindOrLoadMap(game->startMap, false);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->id, demodata::IdOf(demodata::kMap));

    cGroup* entities = map->groups[gcMap::kEntityGroupSlot];
    ASSERT_NE(entities, nullptr);
    // The cube's entity and the network guest's seat.
    ASSERT_EQ(entities->GetCount(), 2u);
    const cGUID entityId = demodata::IdOf(demodata::kEntity);
    // Looked up by id, since the group also holds the guest's seat and their order is not part of
    // the test.
    gcEntity* entity = gcEntity::Cast(entities->FindById(&entityId));
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->name.text, "demo_entity");
    EXPECT_EQ(entity->id, demodata::IdOf(demodata::kEntity));
    EXPECT_EQ(entity->flags & cObject::kPlaceholder, 0);
    EXPECT_EQ(entity->spawnValue, 1u);
    EXPECT_EQ(entity->wantedController, -1);
    const cTransform& at = entity->GetTransform();
    EXPECT_EQ(at.translation.x, 0.0f);
    EXPECT_EQ(at.translation.y, 4.0f);
    EXPECT_EQ(at.translation.z, 0.0f);
    // Three ones on the diagonal are enough: the rows of a rotation have length 1, so the other
    // elements must be 0.
    EXPECT_EQ(at.rotation.row0.x, 1.0f);
    EXPECT_EQ(at.rotation.row1.y, 1.0f);
    EXPECT_EQ(at.rotation.row2.z, 1.0f);

    // The template the map lists, down to the texture: every link loaded.
    auto* entityTemplate = Loaded<gcEntityTemplate>(entity->entityTemplate);
    ASSERT_NE(entityTemplate, nullptr);
    EXPECT_EQ(entityTemplate->id, demodata::IdOf(demodata::kEntityTemplate));
    EXPECT_EQ(entityTemplate->controllerTemplates.GetCount(), 0u);
    auto* model = Loaded<eDynamicModelTemplate>(entityTemplate->geometryTemplate);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->id, demodata::IdOf(demodata::kCubeTemplate));
    auto* mesh = Loaded<eDynamicMesh>(model->mesh);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->geometry, nullptr);
    EXPECT_EQ(mesh->geometry->vertexCount, 24u);
    ASSERT_EQ(model->skins.GetCount(), 1);
    auto* skin = Loaded<eSkin>(model->skins[0]);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->variants.GetCount(), 1);
    auto* set = Loaded<eModelMtlSet>(skin->variants[0]);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->materials.GetCount(), 1);
    auto* material = Loaded<eOnePassModelMtl>(set->materials[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->texCoordMode, 0);
    EXPECT_EQ(material->color, 0xFFFFFFFFu);
    EXPECT_EQ(material->emissive, 0xFFFFFFFFu);
    auto* texture = Loaded<eTextureMap>(material->textures[0]);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->id, demodata::IdOf(demodata::kCubeTexture));
    EXPECT_EQ(texture->width, 4);
    EXPECT_EQ(texture->height, 4);

    // "OnMapStarted": the one activation of the entities of group bit 0,
    // then the front end's menu is shown.
    gcAction* first = map->events[gcMap::OnMapStarted].list.head;
    ASSERT_NE(first, nullptr);
    auto* show = gcDoUIShowDialog::Cast(first->GetNext());
    ASSERT_NE(show, nullptr);
    const cObject* menu = show->dialog.selector.object.Get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->id, demodata::IdOf(demodata::kMenuDialog));
    EXPECT_EQ(show->GetNext(), nullptr);
    auto* activate = gcDoEntityActivate::Cast(first);
    ASSERT_NE(activate, nullptr);
    EXPECT_EQ(activate->op, gcDoEntityActivate::kActivate);
    EXPECT_FALSE(activate->time.IsSet());
    std::string text;
    activate->ToScriptText(text);
    // The question marks are escaped because two of them before a parenthesis form a trigraph for
    // a square bracket in older C++ standards. The 1 is the mask of group bit 0.
    EXPECT_EQ(text, "Entity\?\?\?( 1 )");

    // The game goes first, while its pool is still installed and the pack open; the pack is closed
    // last.
    delete game;
    SetGamePool(nullptr);
    delete GetGameGlobals();
    delete GetGameConfiguration();
    cPackFile::Close();
}

// Its output, stderr too, is the loaded objects' lines alone.
TEST(DemoData, TheCheckPrintsTheEntitysChainAndSucceeds) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);
    // Standard error joins the same pipe, so a stray warning from the program fails the line check
    // below.
    const std::string command = std::string(BRZ_DEMODATA_PROGRAM) + " --check " + packed.Path() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Appends by count, as the buffer is not terminated. Reading runs to the end of the output
    // before pclose, so the program cannot stall on a full pipe.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("loaded gcMap 0000DE3000000010 demo_map "), std::string::npos) << output;
    EXPECT_NE(output.find(": kind 0: demo_entity spawn value 1 at (0, 4, 0) > template demo_entity > model demo_cube"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("> texture demo_red (4 x 4)\n"), std::string::npos) << output;
    // Visits the start of each line: "loaded a\nloaded b\n" gives 0 and 9, then 18, which is the
    // size and ends the loop.
    for (size_t start = 0; start < output.size(); start = output.find('\n', start) + 1) {
        EXPECT_EQ(output.compare(start, 7, "loaded "), 0) << output.substr(start, output.find('\n', start) - start);
        // Needed for a last line without a newline: find gives npos there, and npos + 1 wraps to
        // 0, which would start the walk again without end.
        if (output.find('\n', start) == std::string::npos) break;
    }
    EXPECT_EQ(output.find("<none>"), std::string::npos) << output;
}
