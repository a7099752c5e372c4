/*
 * Generates the demo arena as a game map with its asset files, and reads such a map back into a
 * one-line description. WriteArena creates the map, and helpers then fill listed slots in it,
 * setting each object's fields before saving it and linking objects by handle, so whatever is
 * pointed at must be listed first. The map itself is saved last, once its instances, entities,
 * variables and events are in place. DescribeArena walks the same links from the map's members
 * down to meshes, shapes and animations. On both paths the first failure puts a message in error
 * and returns false.
 */
#include "tools/demodata/ArenaData.h"

#include "cCore/cMemPool.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticLight.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStaticInstance.h"
#include "game/script/gcDoSwitch.h"
#include "game/script/gcValVariable.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/FightData.h"
#include "tools/demodata/GroundData.h"
#include "tools/demodata/HudData.h"
#include "tools/demodata/HudSounds.h"
#include "tools/demodata/MatchData.h"
#include "tools/demodata/NavData.h"
#include "tools/demodata/NetworkData.h"
#include "tools/demodata/SceneryData.h"
#include "tools/demodata/ShadowData.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"
#include "tools/meshbuild/MeshShapes.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace demodata {

namespace {

constexpr uint32_t kPillarTexel = 0xFF8C8070u;
constexpr float kSkyHalf = 60.0f;
// The size of one stored position step: 1.0 unit is kept as 1024, and a 16-bit key reaches just
// under 32 units either way.
constexpr float kPositionFactor = 1.0f / 1024.0f;
constexpr double kPi = 3.141592653589793;

template <class T>
void Fill(cArray<T>& array, const std::vector<T>& values) {
    // If the array cannot take the new size, nothing is copied, since the loop would write to
    // elements that are not there.
    if (!array.Resize(int32_t(values.size()))) return;
    for (size_t i = 0; i < values.size(); ++i) array[int32_t(i)] = values[i];
}

// A quantised rotation of degrees about the unit axis (x, y, z); sine and
// cosine in double, rounded, so every machine stores the same keys.
eRotationKey About(double x, double y, double z, double degrees) {
    // A quaternion holds half the angle, hence 360 and not 180. For 60 degrees about x, half is 30
    // degrees in radians and s is 0.5, so the key is (8192, 0, 0, 14189).
    const double half = degrees * kPi / 360.0;
    const double s = std::sin(half);
    // 16384 stands for 1.0, so with a unit axis each component stays well inside 16 bits. The
    // cosine goes last.
    return {{int16_t(std::lround(x * s * 16384.0)), int16_t(std::lround(y * s * 16384.0)),
             int16_t(std::lround(z * s * 16384.0)), int16_t(std::lround(std::cos(half) * 16384.0))}};
}

// The strike's thrust at tick t, 0 to 1: still until its window opens, out
// within the window's first key interval (so the hit sphere sweeps in from
// outside what it strikes), then back by the end.
double Thrust(int32_t t) {
    // The way back relies on the strike lasting longer than open plus one key interval. Halfway
    // between out and end the result is 0.5, and at end it is 0.
    const int32_t open = kStrikeWindow[0], out = open + kKeyInterval, end = kAnimationLengths[2];
    return t <= open ? 0.0 : t <= out ? double(t - open) / kKeyInterval : double(end - t) / double(end - out);
}

// Channel 0 the root, channel 1 the tip (head). Each animation turns the
// head through its own curve; the walk also carries the root forward along
// +y, which the biped controllers take as root motion; the strike thrusts
// the tip (where its hits count) forward and back through its window.
void BuildAnimation(eAnimation& a, int32_t kind) {
    using namespace channelflags;
    a.length = kAnimationLengths[kind];
    a.keyInterval = kKeyInterval;
    // One key more than there are intervals, so both ends have a key: a length of 300 with an
    // interval of 30 would give 11. The length should be a multiple of the interval, or the last
    // key falls short of it.
    a.keyCount = int16_t(a.length / kKeyInterval + 1);
    a.channelCount = 2;
    // Kinds 0 and 1, the idle and the walk, repeat; the strike and the hit play once.
    a.loops = kind <= 1 ? 1 : 0;
    a.positionFactor = kPositionFactor;
    a.scaleFactor = kPositionFactor;
    const bool walks = kind == 1, thrusts = kind == 2;
    // These flags must agree with the keys stored below: a constant track has exactly one key, any
    // other has keyCount keys. The root never rotates and the tip always does; only the walk moves
    // the root and only the strike moves the tip.
    Fill<uint8_t>(a.channelFlags, {uint8_t(RotationConstant | NoScaleKeys | (walks ? 0 : PositionConstant)),
                                   uint8_t((thrusts ? 0 : PositionConstant) | NoScaleKeys)});
    // The root's single rotation key, no turn at all, comes first. The loop appends the tip's keys
    // after it, so the array holds 1 + keyCount keys in channel order.
    std::vector<eRotationKey> rotations = {About(0, 0, 1, 0)};
    std::vector<eVectorKey> positions, tip;
    const int32_t last = a.keyCount - 1;
    const int16_t up = int16_t(std::lround(1.0 / kPositionFactor));  // the tip, one unit up
    for (int32_t k = 0; k <= last; ++k) {
        // Needs at least two keys, that is a length of one interval or more, as last is the
        // divisor.
        const double phase = double(k) / double(last);  // 0 to 1 over the animation
        // Both curves are 0 at phase 0 and 1, so each animation starts and ends with the head
        // upright. The wave swings to both sides, which lets a loop close without a jump; the bump
        // goes one way and peaks in the middle.
        const double wave = std::sin(phase * 2.0 * kPi), bump = std::sin(phase * kPi);
        const double degrees = kind == 0 ? 4.0 * wave : kind == 1 ? 10.0 * wave : kind == 2 ? 60.0 * bump : -30.0 * bump;
        // The walk sways about y; the nod, the strike (forward) and the hit (back) turn about x.
        rotations.push_back(About(walks ? 0 : 1, walks ? 1 : 0, 0, degrees));
        // The last key stands a full stride from the first, so one pass of the loop carries the
        // root by kWalkStride. The stride has to stay below 32 units to fit the 16-bit key.
        if (walks) positions.push_back({{0, int16_t(std::lround(phase * kWalkStride / kPositionFactor)), 0}});
        // Each key repeats the height, because a position key replaces the whole offset: with z
        // left at 0 the head would drop to the root during the strike.
        if (thrusts) tip.push_back({{0, int16_t(std::lround(Thrust(k * kKeyInterval) * kStrikeThrust / kPositionFactor)), up}});
    }
    if (!walks) positions.push_back({{0, 0, 0}});
    if (!thrusts) tip = {{{0, 0, up}}};
    // Root keys go before tip keys, as in the rotations. The walk ends up with keyCount + 1
    // positions, the strike with 1 + keyCount, the other two with 2.
    positions.insert(positions.end(), tip.begin(), tip.end());
    Fill(a.rotationKeys, rotations);
    Fill(a.positionKeys, positions);
}

// A box of half-size half about (0, 0, centre) in bone's space, appended as one rigid piece on it.
eRigidPiece AppendBox(float half, float centre, uint16_t bone, meshbuild::SkinnedGeometry& g) {
    eRigidPiece piece;
    // Both offsets must be read before the box is appended, while the sizes still point at where
    // its data will begin.
    piece.startIndex = uint32_t(g.indices.size());
    piece.baseVertex = uint16_t(g.vertices.size());
    std::vector<meshbuild::Vertex> vertices;
    std::vector<uint16_t> indices;
    // The faces are built in empty local arrays, so the indices count from 0 for this box.
    // Appending straight to g could number them from the vertices already there, and baseVertex
    // would then be added on top.
    meshbuild::AppendBoxFaces(half, vertices, indices);
    for (meshbuild::Vertex& v : vertices) v.position[2] += centre;
    g.vertices.insert(g.vertices.end(), vertices.begin(), vertices.end());
    g.indices.insert(g.indices.end(), indices.begin(), indices.end());
    piece.vertexCount = uint16_t(vertices.size());
    // The count is in triangles, not indices: 36 indices give 12.
    piece.count = uint16_t(indices.size() / 3);
    piece.bone = bone;
    return piece;
}

// The fighter: the two-bone skeleton, part 0 the body on the root, part 1
// the head on the tip (rigid pieces draw with their bone's matrix alone, so
// their vertices are in the bone's space: the tip stands one unit up; each
// piece's indices count from its own first vertex), and a capsule "body"
// standing on the feet.
constexpr float kTipHeight = 1.0f;
void BuildFighterMesh(eDynamicMesh& mesh, meshbuild::SkinnedGeometry& g) {
    // The bones referred to by number below, 0 for the root and 1 for the tip, come from this
    // skeleton.
    meshbuild::BuildTwoBoneSkeleton(mesh);
    g.parts[0].rigid = {AppendBox(kBodyHalf, kBodyCentre, 0, g)};
    // The head's centre is given from the feet, so the tip's height is taken off to bring it into
    // the bone's space: a centre at 1.25 would become 0.25. The tip's own position in the
    // animations adds the unit back.
    g.parts[1].rigid = {AppendBox(kHeadHalf, kHeadCentre - kTipHeight, 1, g)};
    g.name = "demo_fighter";
    auto* capsule = new eCapsuleShape;
    capsule->radius = kCapsuleRadius;
    capsule->halfLength = kCapsuleHalfLength;
    capsule->localTransform.SetIdentity();
    // Raises the capsule's middle from the origin, which is at the feet.
    capsule->localTransform.translation = {0.0f, 0.0f, kCapsuleCentre, 0.0f};
    // The farthest point of a capsule from its middle is the end of a cap: half the straight part
    // plus the radius, so 0.45 and 0.35 give 0.8.
    capsule->boundingRadius = kCapsuleRadius + kCapsuleHalfLength;
    // BuildFighterModel gives its biped part the same name, so the two must change together.
    capsule->name.SetText("body");
    capsule->name.ComputeHash();
    (void)mesh.shapes.Resize(1);
    mesh.shapes.SetElement(0, capsule);
}

// A box of half-size half whose collision mesh is its own twelve triangles.
bool BuildSolidBox(float half, eStaticMesh& mesh, meshbuild::StaticGeometry& g, std::string* error) {
    // BuildBox fills g, which then serves twice: the caller writes it as the drawn geometry, and
    // the loops below feed it to the collision builder.
    meshbuild::BuildBox(half, mesh, g);
    meshbuild::CollisionMeshBuilder builder;
    // Vertices are added in g's order, so g's indices can name them unchanged in AddTriangle.
    for (const meshbuild::Vertex& v : g.vertices) builder.AddVertex(v.position[0], v.position[1], v.position[2]);
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        builder.AddTriangle(g.indices[i], g.indices[i + 1], g.indices[i + 2]);
    }
    // The shape stays with the unique_ptr until the build succeeds. A failed build frees it and
    // leaves the mesh's ownedObject as it was; only release() hands it over.
    auto shape = std::make_unique<eMeshShape>();
    if (!builder.Build(shape.get(), error)) return false;
    mesh.ownedObject = shape.release();
    return true;
}

// Flat within 60 % of the half side, then a rim rising to 0.05 (6.4 units, a
// sample of 1 being 128 units) at the edge; plain arithmetic, the same bits everywhere.
std::vector<uint8_t> ArenaRawBytes() {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kArenaSide) * kArenaSide * 4);
    // The index of the centre: with 65 samples a side it is 32, and the distances below run from
    // -1 to 1 across the side.
    const float middle = float(kArenaSide - 1) * 0.5f;
    for (int32_t y = 0; y < kArenaSide; ++y) {
        for (int32_t x = 0; x < kArenaSide; ++x) {
            const float dx = (float(x) - middle) / middle, dy = (float(y) - middle) / middle;
            // Corners lie about 1.41 from the centre; the clamp keeps them at the rim's full
            // height instead of letting them rise further.
            const float r = std::fmin(std::sqrt(dx * dx + dy * dy), 1.0f);
            // Maps 0.6 to 1 onto 0 to 1. At r = 0.8, t is 0.5 and the height 0.0125, which is 1.6
            // units. Squaring t makes the rim leave the flat part without a crease.
            const float t = r > 0.6f ? (r - 0.6f) / 0.4f : 0.0f;
            const float height = 0.05f * t * t;
            uint32_t bits;
            std::memcpy(&bits, &height, 4);
            // Writes the float's bits lowest byte first, so the file does not depend on the byte
            // order of the machine that runs the tool.
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(bits >> shift));
        }
    }
    return bytes;
}

// A biped controller template (the player's or the computer's): the
// animation set in kAnimationNames' order and the attack set of the one
// strike, whose hits count within its window on a sphere about the head.
gcBipedControllerTemplate* MakeController(bool player, eAnimation* const animations[kAnimationCount]) {
    // Only the class differs between the two kinds; both get the same animations and the same
    // strike.
    gcBipedControllerTemplate* controller = nullptr;
    if (player) {
        controller = new gcPCBipedControllerTemplate;
    } else {
        controller = new gcNPCBipedControllerTemplate;
    }
    // Each object below is constructed with the one that holds it and then placed in that holder's
    // list, so both links have to be made for a new element.
    auto* moves = new gcEntityAnimationConfigSet(controller);
    (void)moves->elements.Resize(kAnimationCount);
    for (int32_t i = 0; i < kAnimationCount; ++i) {
        auto* config = new gcEntityAnimationConfig(moves);
        // The sets refer to the animations by handle. All of them must therefore exist before a
        // controller is made, which is why WriteFighters builds them first.
        config->animation = animations[i]->GetHandle();
        moves->elements.SetElement(uint32_t(i), config);
    }
    (void)controller->animationSets.Resize(1);
    controller->animationSets.SetElement(0, moves);

    auto* attacks = new gcEntityAttackSet(controller);
    auto* strike = new gcEntityAttack(attacks);
    // Index 2 is the strike, the same one whose length Thrust uses. The hit window set here is
    // also the window of the tip's thrust, so the head moves out just as its hits begin to count.
    strike->config.animation = animations[2]->GetHandle();
    strike->windowStart = kStrikeWindow[0];
    strike->windowEnd = kStrikeWindow[1];
    auto* head = new gcEntityAttackHelper(strike);
    // The hit sphere follows this bone, which is the one the strike's position keys push forward.
    head->bone.SetText("tip");
    head->bone.ComputeHash();
    head->radius = kStrikeReach;
    (void)strike->hitPoints.Resize(1);
    strike->hitPoints.SetElement(0, head);
    (void)attacks->elements.Resize(1);
    attacks->elements.SetElement(0, strike);
    (void)controller->attackSets.Resize(1);
    controller->attackSets.SetElement(0, attacks);
    return controller;
}

// The model template of fighter f: the shared mesh in the fighter's skin, a
// biped physics controller on the capsule and the head's look-at limits.
void BuildFighterModel(eDynamicModelTemplate& model, const eDynamicMesh& mesh, const eSkin& skin) {
    model.mesh = mesh.GetHandle();
    (void)model.skins.Resize(1);
    model.skins[0] = skin.GetHandle();
    auto* biped = new eBipedControllerTemplate;
    auto* part = new eBipedControllerConfig(biped);
    // The same name as the capsule in the fighter's mesh.
    part->name.SetText("body");
    part->name.ComputeHash();
    part->mass = kFighterMass;
    (void)biped->partList.Resize(1);
    biped->partList.SetElement(0, part);
    (void)model.controllerTemplates.Resize(1);
    model.controllerTemplates.SetElement(0, biped);
    (void)model.aimSettings.Resize(1);
    model.aimSettings.SetElement(0, NewLookAt());
    // Comes last, when the mesh, skin, controller and look-at entries are all set.
    model.Initialise(nullptr, 0);
}

// Writes what the fighters share first, the animations and the one mesh, then for each fighter its
// own surface, skin, model, template and entity. It returns at the first failure, and files
// already saved by then stay on disk.
bool WriteFighters(gcMap& map, std::string* error) {
    auto fail = [&](const char* what) {
        *error = std::string("writing ") + what + " failed";
        return false;
    };
    // Kept for the whole function, because every controller made below refers to these same
    // objects.
    eAnimation* animations[kAnimationCount] = {};
    for (int32_t i = 0; i < kAnimationCount; ++i) {
        animations[i] = ListedObject<eAnimation>(map, Slot(kIdleAnimation + i), kAnimationNames[i]);
        if (animations[i] == nullptr) return fail(kAnimationNames[i]);
        BuildAnimation(*animations[i], i);
        if (!animations[i]->SaveToFile()) return fail(kAnimationNames[i]);
    }
    auto* mesh = ListedObject<eDynamicMesh>(map, kFighterMesh, "demo_fighter");
    if (mesh == nullptr) return fail("demo_fighter");
    meshbuild::SkinnedGeometry geometry;
    BuildFighterMesh(*mesh, geometry);
    // The vertices and indices live in geometry, not in the mesh object, so the writer is given
    // both.
    if (!SaveObjectFile(*mesh, [&](cObjectStream& stream) { meshbuild::WriteDynamicMesh(stream, *mesh, &geometry); })) {
        return fail("demo_fighter");
    }

    cGroup* entities = map.FindGroup(gcEntity::GetStaticType());
    // The entities are created and initialised with the pool that owns the map.
    cMemPool* pool = cMemPool::FindOwner(&map);
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const char* name = kFighterNames[f];
        const Surface surface = MakeSurface(map, FighterSlot(kFighterTexture, f), name, 2);
        auto* skin = ListedObject<eSkin>(map, FighterSlot(kFighterSkin, f), name);
        auto* model = ListedObject<eDynamicModelTemplate>(map, FighterSlot(kFighterModel, f), name);
        auto* entityTemplate = ListedObject<gcEntityTemplate>(map, FighterSlot(kFighterTemplate, f), name);
        // The id is derived from the slot, so DescribeFighter can find the entity again by the
        // same slot.
        const cGUID entityId = IdOf(FighterSlot(kFighter, f));
        gcEntity* entity =
            entities != nullptr
                ? gcEntity::Cast(entities->CreateItem(gcEntity::GetStaticType(), &entityId, pool, false, true))
                : nullptr;
        if (surface.set == nullptr || skin == nullptr || model == nullptr || entityTemplate == nullptr ||
            entity == nullptr) {
            *error = "the arena's groups have no room for the fighters";
            return false;
        }
        (void)skin->variants.Resize(1);
        skin->variants[0] = surface.set->GetHandle();
        BuildFighterModel(*model, *mesh, *skin);
        entityTemplate->geometryTemplate = model->GetHandle();
        // Red has the player's controller first and the computer's second,
        // blue the computer's alone; in the arena ("Watch") both fighters
        // take the computer's.
        const int32_t computer = f == 0 ? 1 : 0;
        (void)entityTemplate->controllerTemplates.Resize(uint32_t(computer + 1));
        // For red, computer is 1: two controllers, the player's at 0 and the computer's at 1. For
        // blue it is 0: a single one, the computer's, at 0.
        if (computer != 0) entityTemplate->controllerTemplates.SetElement(0, MakeController(true, animations));
        entityTemplate->controllerTemplates.SetElement(uint32_t(computer), MakeController(false, animations));
        // By default red is thus the player's and blue the computer's. The arena's entities
        // override this through wantedController below.
        entityTemplate->defaultController = 0;
        // Has to come before the template is saved, since it is handed the template to change.
        if (!AttachShadow(map, *entityTemplate, error)) return false;
        if (!SaveSurface(surface, kFighterTexels[f]) || !skin->SaveToFile() || !model->SaveToFile() ||
            !entityTemplate->SaveToFile()) {
            return fail(name);
        }
        entity->SetName(name);
        entity->entityTemplate = entityTemplate->GetHandle();
        // Picks the computer's controller for both: index 1 for red, index 0 for blue.
        entity->wantedController = int8_t(computer);
        // WriteArena's start event uses this same value as its mask to activate the fighters.
        entity->spawnValue = kEntitySpawnValue;
        // The template handle and the controller choice are set before this call, and the
        // placement follows it.
        entity->Initialise(pool, 0);
        cTransform at = TransformIdentity();
        at.translation = cVector3{kFighterStart[f][0], kFighterStart[f][1], kFighterStart[f][2], 0.0f};
        entity->SetTransform(at, true);
    }
    return true;
}

// Floor, pillars, sky and lights.
bool WriteStage(gcMap& map, const char* root, std::string* error) {
    auto fail = [&](const char* what) {
        *error = std::string("writing ") + what + " failed";
        return false;
    };
    // The heights are not part of this object: it names the raw data, and ArenaRawBytes is written
    // as a separate file under root.
    auto* floor = ListedObject<eHeightmapTemplate>(map, kArenaFloor, "demo_arena");
    if (floor == nullptr) return fail("demo_arena");
    floor->rawName.SetText("demo_arena");
    floor->size = kArenaSide;
    floor->cellSize = kArenaCell;
    // A patch spans four cells, so the side should be a multiple of 4 plus 1: 65 samples make 64
    // cells, 16 patches a side and 256 in all.
    floor->patchesPerSide = (kArenaSide - 1) / 4;
    (void)floor->patches.Resize(floor->patchesPerSide * floor->patchesPerSide);
    if (!floor->SaveToFile()) return fail("demo_arena");
    if (!WriteLooseFile(std::string(root) + "/" + kArenaRawPath, ArenaRawBytes())) return fail(kArenaRawPath);
    // The floor's first sample at the corner: its middle sits on the origin.
    const float half = float(kArenaSide - 1) * kArenaCell * 0.5f;
    // For 65 samples and a cell of 0.5, half is 16, so the floor would run from -16 to 16 on both
    // axes.
    if (PlaceInstance(map, kFloorInstance, *floor, -half, -half, 0.0f) == nullptr) return fail("the floor instance");

    // The pillars and the stage the fighters stand on: boxes of stone with
    // collision, the stage's top flush with the floor's flat middle.
    const Surface stone = MakeSurface(map, kPillarTexture, "demo_pillar");
    // One surface serves the pillars and the stage; it is saved once, after both models have taken
    // its handle.
    if (stone.set == nullptr) return fail("demo_pillar");
    // Lists, builds and saves one box with its model, and returns null if any step fails. The
    // model is saved after it has the handles of its mesh and material.
    auto solid = [&](Slot meshSlot, Slot modelSlot, const char* name, float boxHalf) -> eStaticModelTemplate* {
        auto* mesh = ListedObject<eStaticMesh>(map, meshSlot, name);
        auto* model = ListedObject<eStaticModelTemplate>(map, modelSlot, name);
        meshbuild::StaticGeometry geometry;
        if (mesh == nullptr || model == nullptr || !BuildSolidBox(boxHalf, *mesh, geometry, error)) return nullptr;
        model->mesh = mesh->GetHandle();
        model->materialSet = stone.set->GetHandle();
        const bool saved =
            SaveObjectFile(*mesh, [&](cObjectStream& s) { meshbuild::WriteStaticMesh(s, *mesh, &geometry); }) &&
            model->SaveToFile();
        return saved ? model : nullptr;
    };
    eStaticModelTemplate* pillar = solid(kPillarMesh, kPillarModel, "demo_pillar", kPillarHalf);
    eStaticModelTemplate* stage = solid(kStageMesh, kStageModel, "demo_stage", kStageHalf);
    if (pillar == nullptr || stage == nullptr || !SaveSurface(stone, kPillarTexel)) return fail("the stone boxes");
    for (uint32_t i = 0; i < kPillarCount; ++i) {
        // Bit 0 of i picks the side in x and bit 1 the side in y: 0 is (-, -), 1 is (+, -), 2 is
        // (-, +) and 3 is (+, +).
        const float x = (i & 1) != 0 ? kPillarOffset : -kPillarOffset;
        const float y = (i & 2) != 0 ? kPillarOffset : -kPillarOffset;
        // The box is centred on its own origin, so lifting it by its half-size puts its base at
        // height 0.
        if (PlaceInstance(map, Slot(kPillarInstance + i), *pillar, x, y, kPillarHalf) == nullptr) {
            return fail("a pillar instance");
        }
    }
    // Lowered by its half-size, which leaves the top at height 0.
    if (PlaceInstance(map, kStageInstance, *stage, 0.0f, 0.0f, -kStageHalf) == nullptr) return fail("the stage");

    const Surface blue = MakeSurface(map, kSkyTexture, "demo_sky");
    auto* skyMesh = ListedObject<eStaticMesh>(map, kSkyMesh, "demo_sky");
    auto* skyModel = ListedObject<eStaticModelTemplate>(map, kSkyModel, "demo_sky");
    auto* sky = ListedObject<eSky>(map, kSky, "demo_sky");
    if (blue.set == nullptr || skyMesh == nullptr || skyModel == nullptr || sky == nullptr) return fail("demo_sky");
    meshbuild::StaticGeometry skyGeometry;
    // Unlike the stone boxes, the sky is not passed through the collision builder.
    BuildInsideBox(kSkyHalf, *skyMesh, skyGeometry);
    skyModel->mesh = skyMesh->GetHandle();
    skyModel->materialSet = blue.set->GetHandle();
    (void)sky->backgroundTemplates.Resize(1);
    sky->backgroundTemplates[0] = skyModel->GetHandle();
    if (!SaveSurface(blue, kSkyTexel) ||
        !SaveObjectFile(*skyMesh, [&](cObjectStream& s) { meshbuild::WriteStaticMesh(s, *skyMesh, &skyGeometry); }) ||
        !skyModel->SaveToFile() || !sky->SaveToFile()) {
        return fail("demo_sky");
    }

    auto* sun = ListedObject<eStaticSunLight>(map, kSunLight, "demo_sun");
    auto* lamp = ListedObject<eStaticPointLight>(map, kLampLight, "demo_lamp");
    if (sun == nullptr || lamp == nullptr) return fail("the lights");
    sun->heading = 30.0f;
    sun->pitch = -50.0f;
    sun->colour = cColor{0xFFFFF0D0u};
    lamp->intensity = 2.0f;
    lamp->colour = cColor{0xFFFFC080u};
    // Four units above the origin, over the middle of the stage.
    lamp->transform.translation = cVector3{0.0f, 0.0f, 4.0f, 0.0f};
    if (!sun->SaveToFile() || !lamp->SaveToFile()) return fail("the lights");
    return true;
}

// "switch (demo_winner)": for each fighter a case showing its winner text.
bool AppendWinnerText(gcStatementList& ended, gcMap& map) {
    // Looked up, not created, so the variable must already be in the map when this runs. If it is
    // not, the list is left untouched.
    gcVariable* winner = ListedMember<gcVariable>(map, kWinnerVariable);
    if (winner == nullptr) return false;
    auto* branch = new gcDoSwitch(ended.owner);
    auto* value = new gcValVariable(branch);
    value->resource = winner->GetHandle();
    branch->value.SetChild(value);
    ended.Append(branch);
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* shown = new gcDoSwitchCase(branch);
        // Fighters are numbered from 1 here: fighter 0 is shown for the value 1, fighter 1 for 2.
        // A value of 0 matches no case and shows nothing.
        shown->SetChild(0, Number(shown, float(f + 1)));
        branch->cases.Append(shown);
        if (!AppendShowWinner(shown->body, map, f)) return false;
    }
    return true;
}

}  // namespace

// Runs the steps in a fixed order and stops at the first that fails. The map object belongs to
// this function and is freed on every return; what remains is the saved files and whatever the
// steps put into game.
bool WriteArena(gcGame& game, const char* root, std::string* error) {
    std::unique_ptr<gcMap> map(game.CreateMap(IdOf(kArenaMap), 1));
    if (map == nullptr) {
        *error = "the arena map has no room";
        return false;
    }
    map->SetName("demo_arena");
    // The order matters to a maintainer: the shadows are written before the fighters, whose
    // templates get theirs through AttachShadow.
    if (!WriteStage(*map, root, error) || !WriteGround(*map, error) || !WriteShadows(*map, error) ||
        !WriteFighters(*map, error) || !WriteScenery(*map, error) || !WriteNavMesh(*map, error)) {
        return false;
    }
    for (int32_t f = 0; f < kFighterCount; ++f) {
        if (ListedVariable(*map, Slot(kHealthVariable + f), kHealthNames[f], kStartHealth) == nullptr) {
            *error = "the arena has no room for its variables";
            return false;
        }
    }
    // As on the start map, "OnMapStarted" activates the fighters; their state machines play the match.
    gcEvent& started = map->events[gcMap::OnMapStarted];
    auto* activate = new gcDoEntityActivate(started.list.owner);
    // Selects the entities by mask instead of naming one, so a single statement covers both
    // fighters.
    activate->target = gcDoEntityActivate::kTargetMask;
    activate->mask = kEntitySpawnValue;
    activate->op = gcDoEntityActivate::kActivate;
    started.list.Append(activate);
    if (!WriteHud(*map, root, error)) return false;
    if (!WriteFightMode(game, *map)) {
        *error = "the arena has no room for the fight mode";
        return false;
    }
    // The match's timers, script and variables; its end brings the menu back.
    // A landed hit plays the hit sound, the round's end shows the winner.
    bool hooked = true;
    // The hooks return nothing, so a failure inside them is carried out through hooked, which they
    // capture by reference.
    MatchHooks hooks;
    // The append stands left of && so that it still runs after an earlier failure, while hooked,
    // once false, stays false.
    hooks.landedHit = [&](gcStatementList& landed, int32_t) { hooked = AppendHitSound(landed, *map) && hooked; };
    hooks.roundEnd = [&](gcStatementList& ended) { hooked = AppendWinnerText(ended, *map) && hooked; };
    if (!WriteMatch(*map, error, hooks)) return false;
    // Only meaningful after WriteMatch, which is what calls the hooks.
    if (!hooked) {
        *error = "the arena's display has no room for the match's sound and winner";
        return false;
    }
    if (!WriteGuestSeat(game, *map, kArenaGuest, error)) return false;
    // Saved last, so the file holds everything the steps above added to the map.
    if (!map->SaveToFile()) {
        *error = "writing demo_arena's map failed";
        return false;
    }
    return true;
}

}  // namespace demodata

namespace demodata {

namespace {

// "fighter NAME (gcPCBipedController) at (x, y, z): capsule r 0.35 half 0.45,
// biped mass 80, 4 animations, strike window 120-210 on tip".
bool DescribeFighter(gcMap& map, int32_t f, std::string* details, std::string* error) {
    // Follows the handles from entity to template to model to mesh. Each step passes a null on, so
    // the one test on mesh below covers the whole chain.
    auto* entity = Member<gcEntity>(map, TypeId::gcEntity, FighterSlot(kFighter, f));
    auto* entityTemplate = entity != nullptr ? Loaded<gcEntityTemplate>(entity->entityTemplate) : nullptr;
    auto* model = entityTemplate != nullptr ? Loaded<eDynamicModelTemplate>(entityTemplate->geometryTemplate) : nullptr;
    auto* mesh = model != nullptr ? Loaded<eDynamicMesh>(model->mesh) : nullptr;
    if (mesh == nullptr) {
        *error = std::string("the arena's fighter ") + kFighterNames[f] + " does not resolve to its mesh";
        return false;
    }
    // Exactly one shape is expected; with none or several the capsule counts as missing.
    auto* capsule = mesh->shapes.GetCount() == 1 ? eCapsuleShape::Cast(mesh->shapes.GetElement(0)) : nullptr;
    auto* biped = model->controllerTemplates.GetCount() == 1
                      ? eBipedControllerTemplate::Cast(model->controllerTemplates.GetElement(0))
                      : nullptr;
    auto* part = biped != nullptr ? eBipedControllerConfig::Cast(biped->partList.GetElement(0)) : nullptr;
    // The controller the arena's entity runs, and the first (the player's for red).
    const int32_t wanted = entity->wantedController < 0 ? 0 : entity->wantedController;
    auto* controller = uint32_t(wanted) < entityTemplate->controllerTemplates.GetCount()
                           ? gcBipedControllerTemplate::Cast(entityTemplate->controllerTemplates.GetElement(uint32_t(wanted)))
                           : nullptr;
    auto* first = gcBipedControllerTemplate::Cast(entityTemplate->controllerTemplates.GetElement(0));
    auto* moves = controller != nullptr ? gcEntityAnimationConfigSet::Cast(controller->animationSets.GetElement(0)) : nullptr;
    auto* attacks = controller != nullptr ? gcEntityAttackSet::Cast(controller->attackSets.GetElement(0)) : nullptr;
    gcEntityAttack* strike = attacks != nullptr ? attacks->GetAttack(0) : nullptr;
    // A strike can only come from a controller that exists, so this test also covers the later use
    // of controller.
    if (capsule == nullptr || part == nullptr || moves == nullptr || strike == nullptr) {
        *error = std::string("the arena's fighter ") + kFighterNames[f] + " lacks its capsule, biped or sets";
        return false;
    }
    int32_t animations = 0;
    for (uint32_t i = 0; i < moves->elements.GetCount(); ++i) {
        auto* config = gcEntityAnimationConfig::Cast(moves->elements.GetElement(i));
        // Only animations that really load are counted. One that does not lowers the number in the
        // text, but the fighter is still described.
        if (config != nullptr && Loaded<eAnimation>(config->animation) != nullptr) ++animations;
    }
    // A strike without a hit point is not an error here; its bone is printed as "-".
    auto* helper = strike->hitPoints.GetCount() > 0 ? gcEntityAttackHelper::Cast(strike->hitPoints.GetElement(0)) : nullptr;
    const cVector3 at = entity->GetTransform().translation;
    cType* made = controller->GetControllerType();
    cType* firstMade = first != nullptr ? first->GetControllerType() : nullptr;
    *details += Describe("; fighter %s (%s, first %s) at (%g, %g, %g): %u parts, capsule r %g half %g, biped mass %g, "
                         "%d animations, strike window %d-%d on %s",
                         entity->name.text, made != nullptr ? ClassName(made->id) : "?",
                         firstMade != nullptr ? ClassName(firstMade->id) : "?", at.x, at.y, at.z, mesh->partCount,
                         capsule->radius, capsule->halfLength, part->mass, animations, strike->windowStart,
                         strike->windowEnd, helper != nullptr ? helper->bone.text : "-");
    return true;
}

}  // namespace

// Checks the stage itself, then lets the other parts add to the text. Missing pieces are errors,
// so a true result means that every check passed.
bool DescribeArena(gcMap& map, std::string* details, std::string* error) {
    auto* floorInstance = Member<gcStaticInstance>(map, TypeId::gcStaticInstance, kFloorInstance);
    auto* floor = floorInstance != nullptr ? Loaded<eHeightmapTemplate>(floorInstance->geomTemplate) : nullptr;
    // A missing instance leaves floor null, so the second test never reads through a null
    // floorInstance.
    if (floor == nullptr || floorInstance->geometry == nullptr) {
        *error = "the arena's floor does not resolve";
        return false;
    }
    int32_t pillars = 0;
    for (uint32_t i = 0; i < kPillarCount; ++i) {
        auto* instance = Member<gcStaticInstance>(map, TypeId::gcStaticInstance, Slot(kPillarInstance + i));
        auto* model = instance != nullptr ? Loaded<eStaticModelTemplate>(instance->geomTemplate) : nullptr;
        auto* mesh = model != nullptr ? Loaded<eStaticMesh>(model->mesh) : nullptr;
        // A pillar counts only if its mesh loads, its instance has geometry and its collision
        // shape is a mesh shape.
        if (mesh != nullptr && instance->geometry != nullptr && eMeshShape::Cast(mesh->GetCollisionShape()) != nullptr) {
            ++pillars;
        }
    }
    auto* sky = Member<eSky>(map, TypeId::eSky, kSky);
    // Each light found adds 1, so the sum runs from 0 to 2. Both are looked up under the common
    // light type, then by their own slot.
    const int32_t lights = int32_t(Member<eStaticSunLight>(map, TypeId::eStaticLight, kSunLight) != nullptr) +
                           int32_t(Member<eStaticPointLight>(map, TypeId::eStaticLight, kLampLight) != nullptr);
    if (pillars != int32_t(kPillarCount) || sky == nullptr || sky->backgroundInstances.GetCount() != 1 || lights != 2) {
        *error = Describe("the arena holds %d of %u pillars with collision, %s sky and %d of 2 lights", pillars,
                          kPillarCount, sky != nullptr ? "a" : "no", lights);
        return false;
    }
    *details = Describe("floor %s (%d samples, cell %g), %d pillars with collision, sky %s, %d lights", floor->name.text,
                        floor->size, floor->cellSize, pillars, sky->name.text, lights);
    // The text was assigned just above, which discards what details held before. The steps that
    // append, such as DescribeFighter, must therefore come after it.
    if (!DescribeScenery(map, details, error)) return false;
    if (!DescribeNavMesh(map, details, error)) return false;
    for (int32_t f = 0; f < kFighterCount; ++f) {
        if (!DescribeFighter(map, f, details, error)) return false;
    }
    if (!DescribeMatch(map, details, error)) return false;
    return DescribeHud(map, details, error);
}

}  // namespace demodata
