#include "tools/demodata/DemoData.h"

#include "cCore/cApplication.h"
#include "cCore/cPackFile.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticMesh.h"
#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/meshbuild/MeshShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Every file below root, by relative path, with its bytes.
std::map<std::string, std::string> ReadTree(const kit::TempFolder& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), root.Path()).string();
        files[relative] = root.ReadFile(relative);
    }
    return files;
}

// The demo set written under loose, packed into packed's "data.pak", the raw
// height files copied loose beside it.
void WriteAndPack(const kit::TempFolder& loose, const kit::TempFolder& packed) {
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(loose.Path().c_str(), &error)) << error;
    ASSERT_TRUE(tools::BuildPack(loose.Path(), packed / "data.pak", 2048).ok);
    ASSERT_TRUE(packed.WriteFile(demodata::kHillRawPath, loose.ReadFile(demodata::kHillRawPath)));
}

// Loads the set's object of classId through root's pack with T's reader.
template <class T>
std::unique_ptr<T> LoadThroughPack(const kit::TempFolder& root, uint32_t classId) {
    for (const demodata::DemoObject& entry : demodata::DemoObjects()) {
        if (entry.classId != classId) continue;
        auto object = std::make_unique<T>();
        object->id = entry.id;
        EXPECT_TRUE(SetDataFolder(root.Path().c_str()) && cPackFile::Open() && cPackFile::IsOpen());
        const std::string program = root / "demodata";
        platform::SetProgramFilePath(program.c_str());
        const bool loaded = object->LoadFromFile();
        platform::SetProgramFilePath(nullptr);
        cPackFile::Close();
        EXPECT_TRUE(loaded) << entry.name;
        return object;
    }
    ADD_FAILURE() << "no object of class " << classId;
    return nullptr;
}

}  // namespace

TEST(DemoData, EqualRunsWriteEqualBytes) {
    kit::TempFolder first, second;
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(first.Path().c_str(), &error)) << error;
    ASSERT_TRUE(demodata::WriteDemoData(second.Path().c_str(), &error)) << error;
    const auto a = ReadTree(first), b = ReadTree(second);
    EXPECT_EQ(a.size(), demodata::DemoObjects().size() + 1);  // and the raw file
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.at(demodata::kHillRawPath).size(), size_t(demodata::kHillSide) * demodata::kHillSide * 4);
}

TEST(DemoData, EveryObjectLoadsBackThroughThePack) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);

    std::vector<demodata::LoadedObject> loaded;
    std::string error;
    ASSERT_TRUE(demodata::CheckDemoData(packed.Path().c_str(), &loaded, &error)) << error;
    ASSERT_EQ(loaded.size(), demodata::DemoObjects().size());
    for (const demodata::LoadedObject& object : loaded) EXPECT_GT(object.bytes, 0u) << object.object.name;

    auto twoBone = LoadThroughPack<eDynamicMesh>(packed, TypeId::eDynamicMesh);
    ASSERT_NE(twoBone, nullptr);
    EXPECT_EQ(twoBone->skeleton.GetCount(), 2);
    EXPECT_STREQ(twoBone->skeleton[1].name.text, "tip");
    ASSERT_NE(twoBone->geometry, nullptr);
    EXPECT_EQ(twoBone->geometry->sourceVertexCount, 4u);
    EXPECT_EQ(twoBone->geometry->vertexCount, 3u);

    const demodata::LoadedObject& game = loaded[loaded.size() - 2];
    EXPECT_EQ(game.object.classId, TypeId::gcGame);
    EXPECT_EQ(game.details, "maps 1 start map 0000DE3000000010");
    EXPECT_EQ(loaded.back().object.classId, TypeId::gcMap);
    EXPECT_EQ(loaded.back().details, "kind 0");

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
    EXPECT_EQ(hill->vertexData->vertexCount, 6400u);
    EXPECT_NEAR(hill->maxHeight, 16.0f, 0.01f);  // the peak sample 0.125
    EXPECT_NEAR(hill->minHeight, 0.0f, 0.01f);
}

TEST(DemoData, CheckFailsWithoutThePackOrAnObject) {
    kit::TempFolder loose, packed, partial;
    WriteAndPack(loose, packed);
    std::vector<demodata::LoadedObject> loaded;
    std::string error;
    EXPECT_FALSE(demodata::CheckDemoData(loose.Path().c_str(), &loaded, &error));
    EXPECT_NE(error.find("data.pak"), std::string::npos) << error;

    // A pack without the box mesh: the objects before it load, the box does not.
    std::filesystem::remove(std::filesystem::path(loose.Path()) / "Meshes/0000DE3000000007.msh");
    ASSERT_TRUE(tools::BuildPack(loose.Path(), partial / "data.pak", 2048).ok);
    loaded.clear();
    EXPECT_FALSE(demodata::CheckDemoData(partial.Path().c_str(), &loaded, &error));
    EXPECT_NE(error.find("demo_box"), std::string::npos) << error;
    EXPECT_EQ(loaded.size(), 6u);
}

TEST(DemoData, TheCubeIsTwelveOutwardTrianglesOfOneRigidPartOnItsRootBone) {
    kit::TempFolder loose, packed;
    WriteAndPack(loose, packed);
    std::unique_ptr<eDynamicMesh> cube;
    for (const demodata::DemoObject& entry : demodata::DemoObjects()) {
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
    EXPECT_NEAR(cube->radius, 0.8660254f, 1e-6f);
    ASSERT_NE(cube->geometry, nullptr);
    EXPECT_EQ(cube->geometry->vertexCount, 24u);
    EXPECT_EQ(cube->geometry->indexCount, 36u);
    ASSERT_EQ(cube->geometry->parts[0].rigidCount, 1u);
    EXPECT_EQ(cube->geometry->parts[0].rigid[0].count, 12u);
    EXPECT_EQ(cube->geometry->parts[0].rigid[0].bone, 0u);

    // Every vertex on the cube's surface; every triangle faces away from the centre.
    eDynamicMesh built;
    meshbuild::SkinnedGeometry g;
    meshbuild::BuildCube(demodata::kCubeSide, built, g);
    for (const meshbuild::Vertex& v : g.vertices) {
        const float dot = v.position[0] * v.normal[0] + v.position[1] * v.normal[1] + v.position[2] * v.normal[2];
        EXPECT_FLOAT_EQ(dot, 0.5f);
        for (float p : v.position) EXPECT_FLOAT_EQ(std::fabs(p), 0.5f);
    }
    for (size_t t = 0; t < g.indices.size(); t += 3) {
        const float* a = g.vertices[g.indices[t]].position;
        const float* b = g.vertices[g.indices[t + 1]].position;
        const float* c = g.vertices[g.indices[t + 2]].position;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GT(n[0] * a[0] + n[1] * a[1] + n[2] * a[2], 0.0f) << "triangle " << t / 3;
    }
}

TEST(DemoData, TheCubeTextureIsSixteenRedTexels) {
    kit::TempFolder root;
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(root.Path().c_str(), &error)) << error;
    const std::string file = root.ReadFile("Textures/0000DE3000000009.txr");
    std::string red;
    for (int i = 0; i < 16; ++i) red += std::string("\x00\x00\xFF\xFF", 4);
    EXPECT_NE(file.find(red), std::string::npos);
    EXPECT_EQ(file.find(red + std::string("\x00\x00\xFF\xFF", 4)), std::string::npos);
}

TEST(DemoData, ARootThatCannotBeWrittenGetsNoPartialSet) {
    kit::TempFolder parent;
    ASSERT_TRUE(parent.WriteFile("file", "not a folder"));
    std::string error;
    EXPECT_FALSE(demodata::WriteDemoData((parent / "file/demo").c_str(), &error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(parent.WriteFile("used/keep", "kept"));
    error.clear();
    EXPECT_FALSE(demodata::WriteDemoData((parent / "used").c_str(), &error));
    EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    EXPECT_EQ(parent.ReadFile("used/keep"), "kept");
    EXPECT_EQ(ReadTree(parent).size(), 2u);  // nothing beside them, no ".partial" folder
}
