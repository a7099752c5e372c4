/*
 * Writes a small demo data set as object files under a folder, and loads such a set back to check
 * it. WriteDemoData builds in a side folder through WriteObjects, which makes loose model, mesh
 * and terrain objects, then the configuration, the game and its two maps, and renames the result
 * into place. CheckDemoData goes the other way: it opens the root's pack, loads the entries of
 * DemoObjects one by one, and leaves the configuration, the game and the maps to LoadGameObjects,
 * since they depend on one another. The table in DemoObjects ties the halves together, so ids and
 * names there must match those the writers give. Failures come back as false with a reason in
 * error.
 */
#include "tools/demodata/DemoData.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cMemPool.h"
#include "cCore/cPackFile.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "engine/world/eConfigBase.h"
#include "gGame/gcRegisterAllClasses.h"
#include "game/data/gcConfiguration.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/FightData.h"
#include "tools/demodata/FrontEndData.h"
#include "tools/demodata/NetworkData.h"
#include "tools/meshbuild/MeshBuilder.h"
#include "tools/meshbuild/MeshShapes.h"
#include "platform/os/ProgramFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace demodata {

namespace {

// Both seeds are fixed so that the generators hand out the same values in each run; a changed seed
// changes the ids and stamps in the files.
constexpr uint32_t kStampSeed = 0xDE30DE30u;
constexpr int32_t kTextureSide = 16;

constexpr uint32_t kRandomSeed = 0xDE30u;
constexpr int32_t kCubeTextureSide = 4;
constexpr uint32_t kDemoBodies = 100;

template <class T>
T& Named(T& object, Slot slot, const char* name) {
    // The id decides which file the object goes to: CheckDemoData sets nothing but the id before
    // it asks for the path. The name is compared after loading, so both must agree with the
    // object's row in DemoObjects.
    object.id = IdOf(slot);
    object.SetName(name);
    return object;
}

// A 4 x 4 checker of two warm greys, A8R8G8B8.
std::vector<uint8_t> CheckerPixels() {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kTextureSide; ++y) {
        for (int32_t x = 0; x < kTextureSide; ++x) {
            // Integer division makes squares of 4 texels, four to a row at a side of 16. For x =
            // 5, y = 0 the sum is 1 + 0, odd, so the texel is the dark one; at x = 5, y = 4 it is
            // 1 + 1, even, so the light one.
            const uint32_t argb = ((x / 4 + y / 4) % 2) == 0 ? 0xFFD0C0A0u : 0xFF605040u;
            // Lowest byte first, whatever the machine's own byte order: 0xFFD0C0A0 goes out as A0
            // C0 D0 FF, that is blue, green, red, alpha.
            for (int shift = 0; shift < 32; shift += 8) pixels.push_back(uint8_t(argb >> shift));
        }
    }
    return pixels;
}

meshbuild::Vertex V(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    meshbuild::Vertex vertex;
    vertex.position[0] = x, vertex.position[1] = y, vertex.position[2] = z;
    vertex.normal[0] = nx, vertex.normal[1] = ny, vertex.normal[2] = nz;
    vertex.uv[0] = u, vertex.uv[1] = v;
    return vertex;
}

// Bones "root" and "tip" one unit apart on z, an aim node "look" on the tip;
// part 0 a skinned piece of a 1-, 2-, 3- and 4-bone vertex, part 1 a rigid
// triangle on the tip; a tetrahedron shadow hull.
void BuildTwoBoneMesh(eDynamicMesh& m, meshbuild::SkinnedGeometry& g) {
    // The skeleton comes from the shared builder; the rest of the function fills in the geometry
    // by hand. WriteObjects passes m and g together to WriteDynamicMesh, so g has to live until
    // the mesh is saved.
    meshbuild::BuildTwoBoneSkeleton(m);
    auto source = [](float x, float z, std::initializer_list<uint8_t> bones, uint32_t run) {
        meshbuild::SourceVertex v;
        v.position[0] = x;
        v.position[2] = z;
        int i = 0;
        // Copies as many bone indices as the list holds, with no check against the array's size;
        // the lists below have one to four entries.
        for (uint8_t b : bones) v.bones[i++] = b;
        // The same three weights go into each vertex, whatever its number of bones. They add up to
        // 0.875, which leaves 0.125 of a full weight of 1 for a fourth bone.
        v.weights[0] = 0.5f, v.weights[1] = 0.25f, v.weights[2] = 0.125f;
        v.normal[0] = 0.0f, v.normal[1] = -1.0f, v.normal[2] = 0.0f;
        v.runLength = run;
        return v;
    };
    // Ordered by bone count, one vertex each with 1, 2, 3 and 4 bones, to match the boneCounts of
    // the piece below. A vertex moved or added here needs the same change there.
    g.sources = {source(-0.25f, 0.0f, {1}, 1), source(0.25f, 0.0f, {0, 1}, 0), source(0.25f, 1.0f, {1, 0, 1}, 0),
                 source(-0.25f, 1.0f, {0, 1, 0, 1}, 0)};
    eSkinnedPiece piece;
    piece.startIndex = 0;
    piece.firstSourceVertex = 0;
    piece.vertexCount = 4;
    piece.count = 2;
    // One vertex for each number of bones from 1 to 4; the four counts sum to vertexCount.
    piece.boneCounts[0] = 1, piece.boneCounts[1] = 1, piece.boneCounts[2] = 1, piece.boneCounts[3] = 1;
    g.parts[0].skinned = {piece};
    g.parts[1].rigid = {{6, 0, 3, 1, 1}};
    g.vertices = {V(0, 0, 0, 0, -1, 0, 0, 0), V(0, 0, 1, 0, -1, 0, 0, 1), V(1, 0, 1, 0, -1, 0, 1, 1)};
    // The first six indices make the skinned quad from two triangles, 0 1 2 and 0 2 3, over its
    // four source vertices. The last three, from position 6 on, are the rigid triangle's and count
    // from 0 again, over the three entries of g.vertices.
    g.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    g.name = "demo_twobone";
}

// A gentle hill: samples 0.125 (1 - r^2)^2 within 32 samples of the centre,
// 0 beyond (a sample of 1 is 128 units high: the peak stands 16 units over
// ground 256 units wide); plain arithmetic, so every machine writes the same bits.
std::vector<uint8_t> HillRawBytes() {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kHillSide) * kHillSide * 4);
    for (int32_t y = 0; y < kHillSide; ++y) {
        for (int32_t x = 0; x < kHillSide; ++x) {
            // Centre and radius are the fixed number 32, not derived from kHillSide, so the peak
            // sits in the middle for a side of 65 samples; another side needs other numbers here.
            const float dx = float(x - 32) / 32.0f, dy = float(y - 32) / 32.0f;
            const float r2 = dx * dx + dy * dy;
            // At x = 48, y = 32, dx is 0.5 and r2 is 0.25, so the sample is 0.125 * 0.75 * 0.75 =
            // 0.0703125, or 9 units high. The formula reaches 0 at r2 = 1, so the hill meets the
            // flat ground without a step.
            const float height = r2 < 1.0f ? 0.125f * (1.0f - r2) * (1.0f - r2) : 0.0f;
            uint32_t bits;
            // Takes the float's bit pattern through memcpy, as reading it through a cast pointer
            // would be undefined; the shifts below then write it lowest byte first on any machine.
            std::memcpy(&bits, &height, 4);
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(bits >> shift));
        }
    }
    return bytes;
}

}  // namespace

// Gives "?" for an id without a row or a name, so callers can put the result straight into a
// message.
const char* ClassName(uint32_t classId) {
    const cTypeTableRow* row = FindTypeTableRow(classId);
    return row != nullptr && row->className != nullptr ? row->className : "?";
}

// Built on the first call and shared from then on. CheckDemoData loads and reports in this order,
// passing over the configuration, game and map rows, which LoadGameObjects looks up by class
// through EntryOf. The arena map has no row; LoadGameObjects makes its entry itself.
const std::vector<DemoObject>& DemoObjects() {
    static const std::vector<DemoObject> objects = {
        {TypeId::eTextureMap, IdOf(kTexture), "demo_checker"},
        {TypeId::eOnePassModelMtl, IdOf(kMaterial), "demo_model_mtl"},
        {TypeId::eModelMtlSet, IdOf(kMaterialSet), "demo_model_mtls"},
        {TypeId::eSkin, IdOf(kSkin), "demo_skin"},
        {TypeId::eDynamicMesh, IdOf(kTwoBoneMesh), "demo_twobone"},
        {TypeId::eDynamicModelTemplate, IdOf(kTwoBoneTemplate), "demo_twobone"},
        {TypeId::eStaticMesh, IdOf(kBoxMesh), "demo_box"},
        {TypeId::eHeightmapTemplate, IdOf(kHill), "demo_hill"},
        {TypeId::eTextureMap, IdOf(kCubeTexture), "demo_red"},
        {TypeId::eOnePassModelMtl, IdOf(kCubeMaterial), "demo_cube_mtl"},
        {TypeId::eModelMtlSet, IdOf(kCubeMaterialSet), "demo_cube_mtls"},
        {TypeId::eSkin, IdOf(kCubeSkin), "demo_cube_skin"},
        {TypeId::eDynamicMesh, IdOf(kCubeMesh), "demo_cube"},
        {TypeId::eDynamicModelTemplate, IdOf(kCubeTemplate), "demo_cube"},
        {TypeId::gcEntityTemplate, IdOf(kEntityTemplate), kEntityName},
        {TypeId::gcConfiguration, kConfigurationId, GetPlatformName(GetPlatform())},
        {TypeId::gcGame, kGameId, "demo_game"},
        {TypeId::gcMap, IdOf(kMap), "demo_map"},
    };
    return objects;
}

namespace {

// The start map, kind 0. Its groups list the red cube's objects and the
// entity's template, each written to its own file: a red texture through a
// plain one-pass material (colour and emissive white, so both pipelines give
// the texel) up to the model template. Listed in the map, each loads in the
// map's group order and finds the ones listed before it, so no object file
// is opened from inside more than one other. The entity group holds the
// entity inline, and "OnMapStarted" activates every entity whose group mask
// has bit 0. Last the front end's dialogs.
bool WriteMapContent(gcMap& map, const gcStringTable& strings, std::string* error) {
    // Each call may give null when the map has no room. The results are tested together below,
    // before any of them is used, so a new listed object has to join that test.
    auto* texture = ListedObject<eTextureMap>(map, kCubeTexture, "demo_red");
    auto* material = ListedObject<eOnePassModelMtl>(map, kCubeMaterial, "demo_cube_mtl");
    auto* materialSet = ListedObject<eModelMtlSet>(map, kCubeMaterialSet, "demo_cube_mtls");
    auto* skin = ListedObject<eSkin>(map, kCubeSkin, "demo_cube_skin");
    auto* mesh = ListedObject<eDynamicMesh>(map, kCubeMesh, "demo_cube");
    auto* model = ListedObject<eDynamicModelTemplate>(map, kCubeTemplate, "demo_cube");
    auto* entityTemplate = ListedObject<gcEntityTemplate>(map, kEntityTemplate, kEntityName);
    cGroup* entities = map.FindGroup(gcEntity::GetStaticType());
    const cGUID entityId = IdOf(kEntity);
    // The entity comes from the pool that holds the map itself, and the same pool is handed to its
    // Initialise further down.
    cMemPool* pool = cMemPool::FindOwner(&map);
    // The entity gets a fixed id, by which DescribeEntityChain finds it again in the loaded map.
    gcEntity* entity =
        entities != nullptr
            ? gcEntity::Cast(entities->CreateItem(gcEntity::GetStaticType(), &entityId, pool, false, true))
            : nullptr;
    if (texture == nullptr || material == nullptr || materialSet == nullptr || skin == nullptr || mesh == nullptr ||
        model == nullptr || entityTemplate == nullptr || entity == nullptr) {
        *error = "the map's groups have no room for the cube";
        return false;
    }
    texture->format = 2;
    texture->width = texture->height = kCubeTextureSide;
    texture->mipMapped = false;
    material->texCoordMode = 0;
    material->color = 0xFFFFFFFFu;
    material->emissive = 0xFFFFFFFFu;
    // From here the links are set from the bottom up: texture into material, material into set,
    // set into skin, skin and mesh into model, model into entity template. They are all in place
    // before the first save below, since each file is written from the object as it stands then.
    material->textures[0] = texture->GetHandle();
    (void)materialSet->materials.Resize(1);
    materialSet->materials[0] = material->GetHandle();
    (void)skin->variants.Resize(1);
    skin->variants[0] = materialSet->GetHandle();
    meshbuild::SkinnedGeometry geometry;
    geometry.name = "demo_cube";
    // Fills the mesh object and the separate geometry in one go. Both are needed again when the
    // mesh file is written, so geometry must stay in scope until then.
    meshbuild::BuildCube(kCubeSide, *mesh, geometry);
    model->mesh = mesh->GetHandle();
    (void)model->skins.Resize(1);
    model->skins[0] = skin->GetHandle();
    model->Initialise(nullptr, 0);
    entityTemplate->geometryTemplate = model->GetHandle();

    // Returns false so that a failed save can set the error and leave in one statement.
    auto fail = [&](const cObject& object) {
        *error = std::string("writing ") + object.name.text + " failed";
        return false;
    };
    if (!SaveTextureFile(*texture, SolidPixels(kCubeTextureSide, kCubeTexel))) return fail(*texture);
    // The casts give the braced list one element type, without which the loop would not compile.
    for (cObject* object : {static_cast<cObject*>(material), static_cast<cObject*>(materialSet),
                            static_cast<cObject*>(skin)}) {
        if (!object->SaveToFile()) return fail(*object);
    }
    // The mesh is not saved by a plain SaveToFile, because its vertices are in geometry, outside
    // the object; the writer passed in gets both.
    if (!SaveObjectFile(*mesh, [&](cObjectStream& stream) { meshbuild::WriteDynamicMesh(stream, *mesh, &geometry); })) {
        return fail(*mesh);
    }
    if (!model->SaveToFile()) return fail(*model);
    if (!entityTemplate->SaveToFile()) return fail(*entityTemplate);

    // The entity has no save of its own here. It goes out with the map, which WriteObjects saves
    // after this function returns, so changes to it count up to that point.
    entity->SetName(kEntityName);
    entity->entityTemplate = entityTemplate->GetHandle();
    entity->wantedController = -1;
    entity->spawnValue = kEntitySpawnValue;
    entity->Initialise(pool, 0);
    cTransform at = TransformIdentity();
    at.translation = cVector3{kEntityPosition[0], kEntityPosition[1], kEntityPosition[2], 0.0f};
    entity->SetTransform(at, true);

    gcEvent& started = map.events[gcMap::OnMapStarted];
    auto* activate = new gcDoEntityActivate(started.list.owner);
    activate->target = gcDoEntityActivate::kTargetMask;
    // The same constant as the entity's spawnValue above, so a new value reaches both the entity
    // and the action that has to match it.
    activate->mask = kEntitySpawnValue;
    activate->op = gcDoEntityActivate::kActivate;
    // The action is left to the event's list from here on; nothing in this function deletes it.
    started.list.Append(activate);
    return WriteFrontEnd(map, strings, error);
}

// Works in a fixed order: data folder, types, globals and seeds first, then the stand-alone
// objects, the configuration, the game and the two maps. It returns at the first failure and
// leaves behind what is already on disk; WriteDemoData deletes that.
bool WriteObjects(const char* root, std::string* error, bool netDemo) {
    if (!SetDataFolder(root)) {
        *error = "the data root is too long";
        return false;
    }
    // CheckDemoData does the same before it makes its first object: types come before objects,
    // both when writing and when loading.
    RegisterEngineAndGameTypes();
    if (!MakeWriterGlobals()) {
        *error = "the game's globals have no room";
        return false;
    }
    // Event ids and file stamps come from these generators: equal runs, equal bytes.
    SeedRandom(kRandomSeed, 0);
    // The values depend on the order of draws as well as on the seeds, so a step added between
    // others that draws from a generator changes the values that later steps get, and with them
    // the files.
    SeedUniqueWord(kStampSeed);

    // These objects belong to no map; the unique pointers own them until the function returns, and
    // just their files remain.
    auto texture = std::make_unique<eTextureMap>();
    Named(*texture, kTexture, "demo_checker");
    texture->format = 2;
    texture->width = texture->height = kTextureSide;
    texture->mipMapped = false;

    auto material = std::make_unique<eOnePassModelMtl>();
    Named(*material, kMaterial, "demo_model_mtl");
    auto materialSet = std::make_unique<eModelMtlSet>();
    Named(*materialSet, kMaterialSet, "demo_model_mtls");
    auto skin = std::make_unique<eSkin>();
    Named(*skin, kSkin, "demo_skin");

    auto twoBone = std::make_unique<eDynamicMesh>();
    Named(*twoBone, kTwoBoneMesh, "demo_twobone");
    meshbuild::SkinnedGeometry twoBoneGeometry;
    BuildTwoBoneMesh(*twoBone, twoBoneGeometry);

    auto modelTemplate = std::make_unique<eDynamicModelTemplate>();
    Named(*modelTemplate, kTwoBoneTemplate, "demo_twobone");

    auto box = std::make_unique<eStaticMesh>();
    Named(*box, kBoxMesh, "demo_box");
    meshbuild::StaticGeometry boxGeometry;
    meshbuild::BuildBox(0.5f, *box, boxGeometry);

    auto hill = std::make_unique<eHeightmapTemplate>();
    Named(*hill, kHill, "demo_hill");
    hill->rawName.SetText("demo_hill");
    hill->size = kHillSide;
    // Each patch spans 4 cells, and a row has one cell fewer than samples: 65 samples give 64
    // cells, 16 patches a side and 256 in all. The division drops a remainder, so the side should
    // be a multiple of 4 plus 1.
    hill->patchesPerSide = (kHillSide - 1) / 4;
    (void)hill->patches.Resize(hill->patchesPerSide * hill->patchesPerSide);

    // References are written only for registered objects.
    cObject* all[] = {texture.get(), material.get(),      materialSet.get(), skin.get(),
                      twoBone.get(), modelTemplate.get(), box.get(),         hill.get()};
    // Comes before the first GetHandle call and before the first object is saved, so a full table
    // stops the run before any of these eight files exists.
    for (cObject* object : all) {
        if (!object->RegisterHandle()) {
            *error = "the object table is full";
            return false;
        }
    }
    material->textures[0] = texture->GetHandle();
    (void)materialSet->materials.Resize(2);
    // Two entries, both the one material; the mesh built above likewise has two parts, one skinned
    // and one rigid.
    materialSet->materials[0] = material->GetHandle();
    materialSet->materials[1] = material->GetHandle();
    (void)skin->variants.Resize(1);
    skin->variants[0] = materialSet->GetHandle();

    eDynamicModelTemplate& t = *modelTemplate;
    t.mesh = twoBone->GetHandle();
    (void)t.skins.Resize(1);
    t.skins[0] = skin->GetHandle();
    t.partialSlotCount = 1;
    (void)t.overrideNames.Resize(1);
    t.overrideNames[0].SetText("tip");
    // The hash is taken from the text, so it has to follow SetText and be done again if the name
    // changes.
    t.overrideNames[0].ComputeHash();
    (void)t.aimSettings.Resize(1);
    t.aimSettings.SetElement(0, NewLookAt());
    t.Initialise(nullptr, 0);

    auto fail = [&](const cObject& object) {
        *error = std::string("writing ") + object.name.text + " failed";
        return false;
    };
    // The links are complete by now, so the order of the saves is free as far as the objects'
    // contents go; each one stops the run if it fails.
    if (!SaveTextureFile(*texture, CheckerPixels())) return fail(*texture);
    for (cObject* object : {static_cast<cObject*>(material.get()), static_cast<cObject*>(materialSet.get()),
                            static_cast<cObject*>(skin.get())}) {
        if (!object->SaveToFile()) return fail(*object);
    }
    if (!SaveObjectFile(*twoBone, [&](cObjectStream& stream) {
            meshbuild::WriteDynamicMesh(stream, *twoBone, &twoBoneGeometry);
        })) {
        return fail(*twoBone);
    }
    if (!modelTemplate->SaveToFile()) return fail(*modelTemplate);
    if (!SaveObjectFile(*box, [&](cObjectStream& stream) { meshbuild::WriteStaticMesh(stream, *box, &boxGeometry); })) {
        return fail(*box);
    }
    if (!hill->SaveToFile()) return fail(*hill);
    // The template above holds only the name and size of the height data; the samples go into a
    // loose file under root. CheckDemoData sets the program's path to the root so that loading
    // finds it there.
    if (!WriteLooseFile(std::string(root) + "/" + kHillRawPath, HillRawBytes())) {
        *error = std::string("writing ") + kHillRawPath + " failed";
        return false;
    }
    // A configuration of defaults, current while the map is made (its pool
    // budgets come from it), then the game: its map list is the start map
    // with the cube and the arena, neither with a loading screen of its own,
    // and it lists the front end's string table; then both maps.
    // Its physics counts are sized for the demo's scenes of up to
    // kDemoBodies simulated bodies, so that a pile of them is never short.
    gcConfiguration configuration;
    // If the link gives no eConfigBase, the counts stay at their defaults and no error is raised.
    // The sizes have to be set before the save below, which is what the checker later loads.
    if (eConfigBase* engine = eConfigBase::Cast(configuration.engine.Get())) engine->SizePhysicsFor(kDemoBodies);
    if (!configuration.SaveToFile()) return fail(configuration);
    // Declared after the configuration and before the map, so that on any return the map goes
    // first, then the game, then the configuration that both were made under.
    gcGame game;
    game.SetName("demo_game");
    (void)game.maps.Resize(2);
    game.maps[0] = IdOf(kMap);
    game.maps[1] = IdOf(kArenaMap);
    game.startMap = IdOf(kMap);
    (void)game.mapLoadingScreens.Resize(2);
    game.mapLoadingScreens[0] = cGUID{};
    game.mapLoadingScreens[1] = cGUID{};
    if (ListedVariable(game, kFightModeVariable, kFightModeName, 0.0f) == nullptr) {
        *error = "the game has no room for its variables";
        return false;
    }
    const gcStringTable* strings = WriteFrontEndStrings(game, error);
    // The calls run from left to right and stop at the first that fails, so error keeps that one's
    // reason. The string table is kept for the map's dialogs, written below.
    if (strings == nullptr || !WriteProfileSettings(game, error) || !WriteGuestTemplate(game, error)) return false;
    // The file gets what the game holds at this point, so whatever belongs in it has to be set
    // above this line.
    if (!game.SaveToFile()) return fail(game);
    std::unique_ptr<gcMap> map(game.CreateMap(IdOf(kMap), 0));
    if (map == nullptr) {
        *error = "the map has no room";
        return false;
    }
    map->SetName("demo_map");
    // The host clock is the one thing netDemo adds here, and it is written last, once the map's
    // content and the guest's seat are in.
    if (!WriteMapContent(*map, *strings, error) || !WriteGuestSeat(game, *map, kMenuGuest, error) ||
        (netDemo && !WriteHostClock(*map, error))) {
        return false;
    }
    if (!map->SaveToFile()) return fail(*map);
    // Frees the start map before WriteArena makes the second one, so the two are not held at once.
    map.reset();
    return WriteArena(game, root, error);
}

}  // namespace

// Accepts a root that does not exist or is an empty folder and refuses one with content, so an
// existing set is not overwritten. The file system calls that take code report through it and do
// not throw for file system errors.
bool WriteDemoData(const char* root, std::string* error, bool netDemo) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path target(root);
    if (fs::exists(target, code) && !fs::is_empty(target, code)) {
        *error = std::string(root) + " exists and is not empty";
        return false;
    }
    // The set is written beside the root and renamed into place whole, so a
    // failure leaves no partial set.
    const fs::path partial = target.string() + ".partial";
    // Clears what an interrupted run may have left, which would otherwise be mixed into this set.
    fs::remove_all(partial, code);
    // create_directories also returns false when the folder is already there, so a leftover that
    // could not be removed ends here too.
    if (!fs::create_directories(partial, code)) {
        *error = "cannot create " + partial.string();
        return false;
    }
    const bool written = WriteObjects(partial.c_str(), error, netDemo);
    if (written) {
        // Only an empty target gets past the check at the top, so this removes no data.
        if (fs::exists(target, code)) fs::remove(target, code);
        // The rename overwrites whatever remove left in code, so the test below judges the rename
        // alone.
        fs::rename(partial, target, code);
        if (!code) return true;
        *error = "cannot rename " + partial.string() + " to " + root;
    }
    // Reached when writing failed or when the rename did; error already has its text in both
    // cases.
    fs::remove_all(partial, code);
    return false;
}

namespace {

// Returns the first row of a class, which is enough for the configuration, the game and the map,
// each listed once. For a class with two rows, such as eTextureMap, the second would not be found.
const DemoObject& EntryOf(uint32_t classId) {
    for (const DemoObject& entry : DemoObjects()) {
        if (entry.classId == classId) return entry;
    }
    // Static, so that the reference returned is still valid after the call.
    static const DemoObject none;
    return none;
}

// Gives 0 both when the object has no path and when the file does not open; the size is just
// reported, so neither counts as an error.
uint64_t FileBytes(const cObject& object) {
    char path[kObjectPathSize] = {};
    uint64_t bytes = 0;
    if (!object.GetObjectFilePath(path)) return 0;
    if (cFile* file = cFile::Open(path)) {
        bytes = file->size;
        cFile::Close(file);
    }
    return bytes;
}

// The object a link names, when it resolves to a loaded object of class T
// (no placeholder); else null, the link's name added to the error.
template <class T>
T* Resolved(const cObjectHandle& handle, const char* link, std::string* error) {
    // Three cases end as null: a link to nothing, a placeholder, and an object of another class,
    // which Cast turns down. The error is written only then, so a successful call leaves an
    // earlier text alone.
    cObject* object = handle.Get();
    T* typed = object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
    if (typed == nullptr) *error = std::string("the entity's ") + link + " does not resolve";
    return typed;
}

// The map's entity and what it is drawn with, down to the texture, each link
// resolved and loaded: "demo_entity spawn value 1 at (0, 4, 0) > template
// demo_entity > model demo_cube > ...".
bool DescribeEntityChain(gcMap& map, std::string* chain, std::string* error) {
    // Follows one link at a time from entity to texture, taking the first skin, material set,
    // material and texture at each level. Each step needs the one before, so it returns at the
    // first that fails.
    const cGUID entityId = IdOf(kEntity);
    cGroup* entities = map.FindGroupOf(TypeId::gcEntity);
    gcEntity* entity = entities != nullptr ? gcEntity::Cast(entities->FindById(&entityId)) : nullptr;
    if (entity == nullptr || (entity->flags & cObject::kPlaceholder) != 0) {
        *error = "the map holds no entity " + std::string(kEntityName);
        return false;
    }
    const cVector3 at = entity->GetTransform().translation;
    *chain = Describe("%s spawn value %u at (%g, %g, %g)", entity->name.text, entity->spawnValue, at.x, at.y, at.z);
    auto* entityTemplate = Resolved<gcEntityTemplate>(entity->entityTemplate, "template", error);
    if (entityTemplate == nullptr) return false;
    auto* model = Resolved<eDynamicModelTemplate>(entityTemplate->geometryTemplate, "model template", error);
    if (model == nullptr) return false;
    auto* mesh = Resolved<eDynamicMesh>(model->mesh, "mesh", error);
    if (mesh == nullptr) return false;
    auto* skin = model->skins.GetCount() > 0 ? Resolved<eSkin>(model->skins[0], "skin", error) : nullptr;
    if (skin == nullptr) return false;
    auto* set = skin->variants.GetCount() > 0 ? Resolved<eModelMtlSet>(skin->variants[0], "material set", error) : nullptr;
    if (set == nullptr) return false;
    auto* material = set->materials.GetCount() > 0 ? Resolved<eMaterial>(set->materials[0], "material", error) : nullptr;
    if (material == nullptr) return false;
    auto* texture = Resolved<eTextureMap>(material->textures[0], "texture", error);
    if (texture == nullptr) return false;
    *chain += Describe(" > template %s > model %s > mesh %s (%u vertices) > skin %s > set %s > material %s > texture %s "
                       "(%d x %d)",
                       entityTemplate->name.text, model->name.text, mesh->name.text,
                       mesh->geometry != nullptr ? mesh->geometry->vertexCount : 0u, skin->name.text, set->name.text,
                       material->name.text, texture->name.text, texture->width, texture->height);
    return true;
}

// Configuration and game as the game's start-up makes them: the current
// configuration from its file (in a pool of its own, the size of the global
// one, so that checks repeat in one process), then the game in a "Game" pool
// of its own, loaded from its file on this thread.
bool LoadGameObjects(std::vector<LoadedObject>* outObjects, std::string* error) {
    // Both pools are locals and end with this function, so the objects made in them have to be
    // deleted before it returns. For that reason failures below set ok to false and run on to the
    // clean-up at the end.
    cStaticMemPool configurationPool("Configuration", 16384 * kMemoryScale, 0);
    bool ok = CreateGameConfiguration(&configurationPool);
    if (!ok) {
        *error = "the configuration does not load (CreateGameConfiguration)";
    } else {
        gcConfiguration& configuration = *GetGameConfiguration();
        LoadedObject loaded{EntryOf(TypeId::gcConfiguration), FileBytes(configuration), {}};
        int32_t records = 0;
        // Counts the records whose link resolves; empty ones lower the number in the report but
        // are no failure.
        for (uint32_t i = 0; i < gcConfiguration::kRecordCount; ++i) {
            if (configuration.Record(i).Get() != nullptr) ++records;
        }
        loaded.details = Describe("records %d", records);
        outObjects->push_back(std::move(loaded));
    }
    cStaticMemPool gamePool("Game", 0, 0);
    // Has to precede CreateGame, which makes the game in this pool.
    SetGamePool(&gamePool);
    gcGame* game = ok ? CreateGame() : nullptr;
    // The order matters: null is ruled out before the load, and the id is compared after it, so a
    // file that holds another game's id is caught as well.
    if (ok && (game == nullptr || !game->LoadFromFile() || game->id != kGameId)) {
        *error = "the game object does not load (CreateGame)";
        ok = false;
    } else if (ok) {
        LoadedObject loaded{EntryOf(TypeId::gcGame), FileBytes(*game), {}};
        loaded.details = Describe("maps %d start map %08X%08X", int(game->maps.GetCount()), game->startMap.word0,
                                  game->startMap.word1);
        outObjects->push_back(std::move(loaded));
        // The start map as the loader thread loads it, here on this thread.
        gcMap* map = game->FindOrLoadMap(game->startMap, false);
        // The id is compared too, so a map that comes back under another id counts as not loaded.
        if (map == nullptr || map->id != game->startMap) {
            *error = "the start map does not load (FindOrLoadMap)";
            ok = false;
        } else {
            LoadedObject mapLoaded{EntryOf(TypeId::gcMap), FileBytes(*map), {}};
            std::string chain;
            ok = DescribeEntityChain(*map, &chain, error);
            mapLoaded.details = Describe("kind %d: ", map->GetKind()) + chain;
            // Added even if the chain failed; the entry then shows the map's kind and as much of
            // the chain as was described, while ok and error carry the failure.
            outObjects->push_back(std::move(mapLoaded));
        }
        // The arena, the game's second map, loaded the same way.
        gcMap* arena = ok ? game->FindOrLoadMap(IdOf(kArenaMap), false) : nullptr;
        // With ok already false, neither this branch nor the next runs, so the arena is skipped
        // and the first error stays.
        if (ok && (arena == nullptr || arena->id != IdOf(kArenaMap))) {
            *error = "the arena map does not load (FindOrLoadMap)";
            ok = false;
        } else if (ok) {
            LoadedObject arenaLoaded{{TypeId::gcMap, IdOf(kArenaMap), "demo_arena"}, FileBytes(*arena), {}};
            ok = DescribeArena(*arena, &arenaLoaded.details, error);
            outObjects->push_back(std::move(arenaLoaded));
        }
    }
    // Runs on success and failure alike; deleting a null pointer does nothing. The game goes
    // first, while its pool and the configuration still exist.
    delete GetCurrentGame();
    SetGamePool(nullptr);
    delete GetGameGlobals();
    delete GetGameConfiguration();
    return ok;
}

}  // namespace

// Loaded entries are appended to outObjects, which is not cleared first. On a failure the list
// keeps what loaded before it, so a caller can show how far the check came.
bool CheckDemoData(const char* root, std::vector<LoadedObject>* outObjects, std::string* error) {
    if (!SetDataFolder(root) || !cPackFile::Open() || !cPackFile::IsOpen()) {
        *error = std::string(root) + " has no readable data.pak";
        return false;
    }
    RegisterEngineAndGameTypes();
    // Raw height files sit beside the program: the root stands in for its folder.
    const std::string program = std::string(root) + "/demodata";
    // The path names a file in the root, and just its folder matters here. The string lives until
    // the path is reset at the end of the function.
    platform::SetProgramFilePath(program.c_str());
    bool ok = true;
    for (const DemoObject& entry : DemoObjects()) {
        // These three need pools and a current configuration and game, so LoadGameObjects loads
        // them after the loop.
        if (entry.classId == TypeId::gcConfiguration || entry.classId == TypeId::gcGame ||
            entry.classId == TypeId::gcMap) {
            continue;
        }
        cType* type = cType::Find(entry.classId);
        cBase* made = type != nullptr && type->factory != nullptr ? type->factory(nullptr, nullptr) : nullptr;
        // Owns the object for this round of the loop, so each one is freed before the next is
        // loaded, and on a break as well.
        std::unique_ptr<cObject> object(made != nullptr ? cObject::Cast(made) : nullptr);
        LoadedObject loaded;
        loaded.object = entry;
        char path[kObjectPathSize] = {};
        cObjectInfo info;
        if (object == nullptr) {
            *error = Describe("class %u has no factory", entry.classId);
            ok = false;
            break;
        }
        // Must come before GetObjectFilePath, which has nothing else to tell this object from
        // others of its class.
        object->id = entry.id;
        // The separate LoadObjectFile call fills info, whose class id is compared below;
        // LoadFromFile then loads the object itself. If no path can be made, path is still all
        // zeros and prints as empty text.
        if (!object->GetObjectFilePath(path) || !LoadObjectFile(path, &info) || !object->LoadFromFile()) {
            *error = Describe("%s %s does not load from %s", ClassName(entry.classId), entry.name, path);
            ok = false;
            break;
        }
        if (cFile* file = cFile::Open(path)) {
            loaded.bytes = file->size;
            cFile::Close(file);
        }
        // A file can load and still be the wrong one, so the name and class it holds are compared
        // with the table's row.
        if (std::strcmp(object->name.text, entry.name) != 0 || info.classId != entry.classId) {
            *error = Describe("%s holds \"%s\" of class %u", path, object->name.text, info.classId);
            ok = false;
            break;
        }
        // At most one branch applies, as Cast gives null for the other classes. A mesh or
        // heightmap without geometry reports 0 vertices, and an entity template matches no branch,
        // so its details stay empty.
        if (auto* mesh = eDynamicMesh::Cast(object.get())) {
            loaded.details = Describe("bones %d sources %u vertices %u", int(mesh->skeleton.GetCount()),
                                      mesh->geometry != nullptr ? mesh->geometry->sourceVertexCount : 0u,
                                      mesh->geometry != nullptr ? mesh->geometry->vertexCount : 0u);
        } else if (auto* box = eStaticMesh::Cast(object.get())) {
            loaded.details = Describe("levels %d vertices %u", int(box->levels.GetCount()),
                                      box->geometry != nullptr ? box->geometry->vertexCount : 0u);
        } else if (auto* hill = eHeightmapTemplate::Cast(object.get())) {
            loaded.details = Describe("size %d patches %d vertices %u", hill->size, int(hill->patches.GetCount()),
                                      hill->vertexData != nullptr ? hill->vertexData->vertexCount : 0u);
        } else if (auto* modelTemplate = eDynamicModelTemplate::Cast(object.get())) {
            loaded.details = Describe("partial slots %u overrides %d", modelTemplate->partialSlotCount,
                                      int(modelTemplate->overrideNames.GetCount()));
        } else if (auto* skin = eSkin::Cast(object.get())) {
            loaded.details = Describe("variants %d", int(skin->variants.GetCount()));
        } else if (auto* set = eModelMtlSet::Cast(object.get())) {
            loaded.details = Describe("materials %d", int(set->materials.GetCount()));
        } else if (auto* onePass = eOnePassModelMtl::Cast(object.get())) {
            loaded.details = Describe("colour %08X texture mode %d", onePass->color, onePass->texCoordMode);
        } else if (auto* map = eTextureMap::Cast(object.get())) {
            loaded.details = Describe("%d x %d format %d", map->width, map->height, map->format);
        }
        outObjects->push_back(std::move(loaded));
    }
    // Skipped if an object above failed, so that object's error is the one returned.
    ok = ok && LoadGameObjects(outObjects, error);
    // The loop leaves by break and not by return, so the program path is reset and the pack closed
    // after a failure too.
    platform::SetProgramFilePath(nullptr);
    cPackFile::Close();
    return ok;
}

}  // namespace demodata
