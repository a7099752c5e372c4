/*
 * Builds the arena's rooms, its two regions with the trigger that asks for the second, and its
 * rain as objects listed in a map, and saves their files. WriteScenery runs the three steps in
 * order and stops at the first that fails, with the reason in error. The order matters: the rain
 * step looks up the environment that the rooms step listed and saves it again with one more switch
 * set. DescribeScenery goes the other way: on a loaded map it follows the handles and slots, and
 * either appends a summary or names what does not resolve. WriteBoxModel is shared with the
 * shadows' wall.
 */
#include "tools/demodata/SceneryData.h"

#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/geometry/eWeatherEffect.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/world/eBspTree.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "game/data/gcTrigger.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcStaticInstance.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/ShadowData.h"
#include "tools/meshbuild/MeshShapes.h"

#include <cmath>

namespace demodata {

namespace {

cBox BoxOf(const float min[3], const float max[3]) {
    cBox box;
    box.min = cVector3{min[0], min[1], min[2], 0.0f};
    box.max = cVector3{max[0], max[1], max[2], 0.0f};
    return box;
}

// With the constants as they are, the box runs from (4, 13, 0) to (7, 16, 3). The door, the hut's
// room and the position of its walls all derive from kHutMin and kHutSide too, so the hut is moved
// by changing those and not by editing one of its parts.
cBox HutBox() {
    const float max[3] = {kHutMin[0] + kHutSide, kHutMin[1] + kHutSide, kHutMin[2] + kHutSide};
    return BoxOf(kHutMin, max);
}

// The box's six faces as planes facing inwards, chained so that the walk
// ends inside exactly for points on or inside all six.
void SetInwardBoxTree(eBspTree& tree, const cBox& box) {
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    (void)tree.planes.Resize(6);
    (void)tree.nodes.Resize(6);
    // Two planes per axis: index 2 * axis is the min face, the next one the max face. A plane's d
    // is its normal times a point on it, so the max face's distance changes sign with its normal.
    // For the hut's y axis: plane 2 is (0, 1, 0) with d 13, plane 3 is (0, -1, 0) with d -16; a
    // point at y = 14 gives 14 >= 13 and -14 >= -16, so it is in front of both.
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (int32_t side = 0; side < 2; ++side) {
            const float facing = side == 0 ? 1.0f : -1.0f;  // from the min face inwards, then from the max face
            cPlane& plane = tree.planes[2 * axis + side];
            plane = {0.0f, 0.0f, 0.0f, (side == 0 ? mins[axis] : maxs[axis]) * facing};
            (&plane.x)[axis] = facing;
        }
    }
    // Node i tests plane i. Being behind any one plane settles the answer as outside; being in
    // front leads to the next node, and only the sixth node's front answers inside. The planes and
    // nodes must therefore keep the same count and order.
    for (int32_t i = 0; i < 6; ++i) {
        tree.nodes[i].bytes[eBspTree::kPlane] = uint8_t(i);
        tree.nodes[i].bytes[eBspTree::kBack] = eBspTree::kOutside;
        tree.nodes[i].bytes[eBspTree::kFront] = i < 5 ? uint8_t(i + 1) : eBspTree::kInside;
    }
}

// A box room of the map with its portals (flags: the side each is seen from).
eRoom* MakeRoom(gcMap& map, Slot slot, const char* name, const cBox& bounds, ePortal& portal, uint16_t side) {
    // Lists the room but does not save it: the caller still has to add the hut's geometry and
    // transform, and saves both rooms once everything is linked.
    auto* room = ListedObject<eRoom>(map, slot, name);
    if (room == nullptr) return nullptr;
    room->bounds = bounds;
    // The tree is created in the pool that owns the room, with the room as its parent, so it is
    // not a separate listed object and has no slot of its own.
    room->bsp.Set(CreateInPool<eBspTree>(cMemPool::FindOwner(room), room));
    SetInwardBoxTree(*room->GetTree(), bounds);
    (void)room->portals.Resize(1);
    (void)room->portalFlags.Resize(1, 0);
    room->portals[0] = portal.GetHandle();
    // Runs parallel to portals: entry 0 here belongs to portal 0. Both rooms share the one door,
    // and only this flag tells them apart: the hut gets kOnBackSide, the yard 0, matching the
    // door's plane, whose front faces the yard.
    room->portalFlags[0] = side;
    return room;
}

// The door: the hut's front face, the plane y = kHutMin[1] facing the yard
// (its front side), the width along x and the height along z.
void ShapeDoor(ePortal& door) {
    const cVector3 origin{kHutMin[0], kHutMin[1], kHutMin[2], 0.0f};
    door.width = door.height = kHutSide;
    door.localFrame = TransformIdentity();
    door.localFrame.rotation.row0 = cVector3{1.0f, 0.0f, 0.0f, 0.0f};
    door.localFrame.rotation.row1 = cVector3{0.0f, -1.0f, 0.0f, 0.0f};
    door.localFrame.rotation.row2 = cVector3{0.0f, 0.0f, 1.0f, 0.0f};
    door.localFrame.translation = origin;
    // The corners go round the opening counterclockwise as seen from the yard: (4, 13, 0), (7, 13,
    // 0), (7, 13, 3), (4, 13, 3). Their winding gives the same normal, -y, as the plane below;
    // keep the two in step when the door changes.
    door.corners[0] = origin;
    door.corners[1] = cVector3{origin.x + kHutSide, origin.y, origin.z, 0.0f};
    door.corners[2] = cVector3{origin.x + kHutSide, origin.y, origin.z + kHutSide, 0.0f};
    door.corners[3] = cVector3{origin.x, origin.y, origin.z + kHutSide, 0.0f};
    // Normal -y with d = -13. A yard point at y = 6 gives -6 + 13 = 7, in front; a hut point at y
    // = 14 gives -14 + 13 = -1, behind. The rooms' side flags rely on this sign.
    door.plane = {0.0f, -1.0f, 0.0f, -kHutMin[1]};
}

}  // namespace

// The box is centred on the model's own origin, so whoever uses the model has to move it into
// place. The surface takes three slots from surfaceSlot on (texture, material, set), which is why
// the callers' mesh slots start three further.
eStaticModelTemplate* WriteBoxModel(gcMap& map, Slot surfaceSlot, Slot meshSlot, Slot modelSlot, const char* name,
                                    float half, bool inside, uint32_t texel, uint8_t passMask) {
    const Surface surface = MakeSurface(map, surfaceSlot, name);
    auto* mesh = ListedObject<eStaticMesh>(map, meshSlot, name);
    auto* model = ListedObject<eStaticModelTemplate>(map, modelSlot, name);
    if (surface.set == nullptr || mesh == nullptr || model == nullptr) return nullptr;
    // Filled by the box builders alongside the mesh and needed again when the mesh file is
    // written, so it has to live until the save below.
    meshbuild::StaticGeometry geometry;
    if (inside) {
        BuildInsideBox(half, *mesh, geometry);
    } else {
        meshbuild::BuildBox(half, *mesh, geometry);
    }
    // The links and the pass mask are set before anything is saved, so that the files hold them.
    // The saves stop at the first failure, and files already written by then stay where they are.
    model->mesh = mesh->GetHandle();
    model->materialSet = surface.set->GetHandle();
    surface.material->passMask = passMask;
    const bool saved = SaveSurface(surface, texel) &&
                       SaveObjectFile(*mesh, [&](cObjectStream& s) { meshbuild::WriteStaticMesh(s, *mesh, &geometry); }) &&
                       model->SaveToFile();
    return saved ? model : nullptr;
}

namespace {

// The yard and the hut, the door between them, the set over both (the hut
// first, so a point inside it answers the hut) and the environment with the
// sky that the map hands the set.
bool WriteRooms(gcMap& map, std::string* error) {
    // Half of the side, 1.5, because the builder takes a half size; true builds the walls to be
    // seen from inside.
    eStaticModelTemplate* walls =
        WriteBoxModel(map, kHutTexture, kHutMesh, kHutModel, "demo_hut", kHutSide * 0.5f, true, kHutTexel);
    auto* door = ListedObject<ePortal>(map, kHutDoor, "demo_hut_door");
    auto* set = ListedObject<eRoomSet>(map, kArenaRoomSet, "demo_arena_rooms");
    auto* environment = ListedObject<eRoomEnvironment>(map, kSceneryEnvironment, "demo_arena_air");
    if (walls == nullptr || door == nullptr || set == nullptr || environment == nullptr) {
        *error = "writing the arena's rooms failed";
        return false;
    }
    ShapeDoor(*door);
    const cBox hutBox = HutBox();
    eRoom* hut = MakeRoom(map, kHutRoom, "demo_hut", hutBox, *door, eRoom::kOnBackSide);
    eRoom* yard = MakeRoom(map, kYardRoom, "demo_yard", BoxOf(kYardMin, kYardMax), *door, 0);
    if (hut == nullptr || yard == nullptr) {
        *error = "the arena has no room for its rooms";
        return false;
    }
    // The walls' model lies about its own origin, so the room's transform carries it to the hut's
    // centre: (4, 13, 0) plus 1.5 on each axis is (5.5, 14.5, 1.5).
    hut->geometryTemplate = walls->GetHandle();
    hut->transform = TransformIdentity();
    const float middle = kHutSide * 0.5f;
    hut->transform.translation = cVector3{kHutMin[0] + middle, kHutMin[1] + middle, kHutMin[2] + middle, 0.0f};
    (void)set->tree.nodes.Resize(1);
    (void)set->tree.rooms.Resize(2);
    // The tree is a single node that holds both rooms. The yard's bounds serve as its box because
    // they enclose the hut's; a hut moved beyond the yard would fall outside the node.
    set->tree.nodes[0].count = 2;
    set->tree.nodes[0].box = yard->bounds;
    set->tree.rooms[0] = hut->GetHandle();
    set->tree.rooms[1] = yard->GetHandle();
    (void)set->portals.Resize(1);
    set->portals[0] = door->GetHandle();
    cGroup* skies = map.FindGroupOf(TypeId::eSky);
    const cGUID skyId = IdOf(kSky);
    // The sky is optional here: a map without it still gets its rooms, and the environment is left
    // with no sky set. A sky written after this step would not be picked up.
    if (cObject* sky = skies != nullptr ? skies->FindById(&skyId) : nullptr) environment->sky = sky->GetHandle();
    map.roomSet = set->GetHandle();
    map.worldReference = environment->GetHandle();
    // Saved only now, after the handles between door, rooms, set and environment are in place. The
    // map's own two references above are written when the caller saves the map.
    if (!door->SaveToFile() || !hut->SaveToFile() || !yard->SaveToFile() || !set->SaveToFile() ||
        !environment->SaveToFile()) {
        *error = "writing the arena's rooms failed";
        return false;
    }
    return true;
}

// Appends a set of two region ids to the group, in the group's own pool; null when the pool cannot
// create it. An empty second id makes a set of one region. The ids' order counts: DescribeScenery
// looks for the far region in entry 1.
gcRegionSet* AddSet(gcRegionSetGroup& group, uint32_t key, const cGUID& first, const cGUID& second) {
    auto* set = static_cast<gcRegionSet*>(CreateInPool<gcRegionSet>(cMemPool::FindOwner(&group), &group));
    if (set == nullptr) return nullptr;
    set->key = key;  // fixed, so equal runs give equal bytes
    set->regionIds[0] = first;
    set->regionIds[1] = second;
    const uint32_t at = group.elements.GetCount();
    (void)group.elements.Resize(at + 1);
    group.elements.SetElement(at, set);
    return set;
}

// The regions: the near one (empty) loads with the map and holds the first
// slot, so the set of both asks for one new region and streams it in the
// background; the far one holds the stone blocks. The trigger asks for it.
bool WriteRegions(gcMap& map, std::string* error) {
    // Fills in the reason and returns false, so that each failing step can leave with a single
    // return.
    auto fail = [&](const char* what) {
        *error = std::string("writing ") + what + " failed";
        return false;
    };
    eStaticModelTemplate* block =
        WriteBoxModel(map, kBlockTexture, kBlockMesh, kBlockModel, "demo_block", kBlockHalf, false, kBlockTexel);
    if (block == nullptr) return fail("demo_block");
    const cGUID nearId = IdOf(kNearRegion), farId = IdOf(kFarRegion);
    // Each region exists in memory only long enough to be filled and written to its file; the near
    // one gets number 0, the far one 1. What the map keeps for the sets below is the ids.
    for (const cGUID& id : {nearId, farId}) {
        gcRegion* region = map.CreateRegion(id, id == nearId ? 0 : 1, false);
        if (region == nullptr) return fail("a region");
        region->SetName(id == nearId ? "demo_arena_near" : "demo_arena_far");
        bool placed = true;
        // The condition on the id ends the loop at once for the near region, which is thus saved
        // empty. PlaceInstance comes before "&& placed", so the remaining blocks are still
        // attempted after one fails, while the failure is kept. The blocks' centres lie at
        // kBlockHalf, so they stand on z = 0.
        for (uint32_t i = 0; id == farId && i < kBlockCount; ++i) {
            placed = PlaceInstance(*region, Slot(kBlockInstance + i), *block, kBlockRow[i][0], kBlockRow[i][1],
                                   kBlockHalf) != nullptr &&
                     placed;
        }
        const bool saved = placed && region->SaveToFile();
        // Deleted before the result is tested, so the failing path releases the region as well.
        delete region;
        if (!saved) return fail(id == nearId ? "demo_arena_near" : "demo_arena_far");
    }

    auto* group = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(&map), &map));
    if (group == nullptr || !map.regionSetGroups.Resize(1)) return fail("the region sets");
    group->SetName("demo_arena_regions");
    map.regionSetGroups.SetElement(0, group);
    // The first set is the near region alone. The second repeats it before the far one, so
    // changing from the default set to this one adds a region and drops none.
    if (AddSet(*group, kNearSetKey, nearId, {}) == nullptr || AddSet(*group, kStreamedSetKey, nearId, farId) == nullptr) {
        return fail("the region sets");
    }
    map.defaultRegionSetKey = kNearSetKey;

    auto* trigger = ListedObject<gcTrigger>(map, kMeetingTrigger, "demo_meeting");
    if (trigger == nullptr) return fail("demo_meeting");
    trigger->mode = gcTrigger::kModeObject;  // any entity: no object named
    trigger->volume.kind = eVolume::kBox;
    // The volume takes full edges, the constants are halves: 1.6 by 2 by 2. Placed about the
    // centre below, it covers x -0.8 to 0.8, y 5 to 7 and z 0 to 2.
    trigger->volume.size = cVector3{2.0f * kMeetingHalf[0], 2.0f * kMeetingHalf[1], 2.0f * kMeetingHalf[2], 0.0f};
    // Half the box's diagonal, the sphere about its centre that reaches the corners: the root of
    // 0.64 + 1 + 1, about 1.62. It has to be worked out anew whenever the size changes.
    trigger->volume.radius = std::sqrt(kMeetingHalf[0] * kMeetingHalf[0] + kMeetingHalf[1] * kMeetingHalf[1] +
                                       kMeetingHalf[2] * kMeetingHalf[2]);
    trigger->volume.transform = TransformIdentity();
    trigger->volume.transform.translation = cVector3{kMeetingCentre[0], kMeetingCentre[1], kMeetingCentre[2], 0.0f};
    // The statement names its set by key, so kStreamedSetKey has to match a set added above.
    // DescribeScenery expects this to be the list's only statement.
    auto* load = new gcDoLoadRegionSet(trigger->onEnter.list.owner);
    load->setNumber = kStreamedSetKey;
    trigger->onEnter.list.Append(load);
    return true;
}

// The rain: its material and template, the map's calm weather system over
// it, and the rooms' environment letting the camera draw it.
bool WriteRain(gcMap& map, std::string* error) {
    auto* material = ListedObject<eStandardWeatherEffectMtl>(map, kRainMaterial, "demo_rain");
    auto* rain = ListedObject<eWeatherEffectTemplate>(map, kRainTemplate, "demo_rain");
    // Looked up, not created: WriteRooms listed it, and without that step this is null and the
    // rain fails.
    auto* environment = ListedMember<eRoomEnvironment>(map, kSceneryEnvironment);
    // The map has to bring its weather system along, as none is created here. The null test stands
    // before the Resize, which would otherwise go through a null pointer.
    if (material == nullptr || rain == nullptr || environment == nullptr || map.weather == nullptr ||
        !map.weather->effectTemplates.Resize(1)) {
        *error = "writing demo_rain failed";
        return false;
    }
    material->color = kRainTexel;
    rain->count = kRainDrops;
    rain->pitch = -90.0f;
    rain->fallSpeed = kRainFallSpeed;
    rain->size = kRainDropSize;
    rain->nearDistance = kRainNear;
    rain->depth = kRainDepth;
    rain->farFade = 0.0f;
    rain->windFactor = 0.0f;
    rain->windVariation = 0.0f;
    rain->material = material->GetHandle();
    eWeatherSystem& weather = *map.weather;
    weather.effectTemplates[0] = rain->GetHandle();
    // No spread about the wind's centre: its targets draw nothing that shows.
    weather.headingRange = weather.pitchRange = 0.0f;
    weather.speed = weather.speedVariation = weather.intervalVariation = 0.0f;
    // WriteRooms has already saved the environment without this switch, so it is saved a second
    // time below. DescribeScenery reports the rain as not drawn when the switch reads 0.
    environment->secondSwitch = 1;
    if (!material->SaveToFile() || !rain->SaveToFile() || !environment->SaveToFile()) {
        *error = "writing demo_rain failed";
        return false;
    }
    return true;
}

}  // namespace

bool WriteScenery(gcMap& map, std::string* error) {
    return WriteRooms(map, error) && WriteRegions(map, error) && WriteRain(map, error);
}

// Adds nothing to details until its own parts have resolved; the shadows come last, so when only
// they fail, details already holds the scenery's text.
bool DescribeScenery(gcMap& map, std::string* details, std::string* error) {
    auto* set = Loaded<eRoomSet>(map.roomSet);
    auto* environment = Loaded<eRoomEnvironment>(map.worldReference);
    auto* hut = Member<eRoom>(map, TypeId::eRoom, kHutRoom);
    auto* door = Member<ePortal>(map, TypeId::ePortal, kHutDoor);
    auto* trigger = Member<gcTrigger>(map, TypeId::gcTrigger, kMeetingTrigger);
    const gcRegionSet* streamed = nullptr;
    int32_t group = -1, index = -1;
    if (map.FindRegionSetByKey(kStreamedSetKey, &group, &index)) streamed = map.GetRegionSetEntry(group, index);
    // Asks for exactly one statement on entering, and for that one to be a region set load. The
    // cast gives null for another kind.
    const bool loads = trigger != nullptr && trigger->onEnter.list.GetCount() == 1 &&
                       gcDoLoadRegionSet::Cast(trigger->onEnter.list.head) != nullptr;
    // The hut's staticGeometry is tested besides the hut itself, because a room can be present
    // without the geometry its template should have given it.
    if (set == nullptr || environment == nullptr || hut == nullptr || door == nullptr ||
        hut->staticGeometry == nullptr || streamed == nullptr || !loads) {
        *error = "the arena's rooms, environment, door, region sets or trigger do not resolve";
        return false;
    }
    auto* sky = Loaded<eSky>(environment->sky);
    const eWeatherSystem* weather = map.weather;
    // Looks at the running effect in the weather system, not just the template handle, so this
    // also shows that loading turned the template into an effect.
    auto* rain = weather != nullptr && weather->effects.GetCount() == 1
                     ? eWeatherEffect::Cast(weather->effects.GetElement(0))
                     : nullptr;
    const eWeatherEffectTemplate* drops = rain != nullptr ? rain->GetWeatherTemplate() : nullptr;
    if (drops == nullptr || Loaded<eStandardWeatherEffectMtl>(drops->material) == nullptr) {
        *error = "the arena's weather does not resolve";
        return false;
    }
    *details += Describe(", %d room set with %u portal (%s into %s), sky %s through %s, region %s streamed by trigger %s,"
                         " weather %s (%d drops%s)",
                         1, set->portals.GetCount(), door->name.text, hut->name.text,
                         sky != nullptr ? sky->name.text : "-", environment->name.text,
                         streamed->regionIds[1] == IdOf(kFarRegion) ? "demo_arena_far" : "?", trigger->name.text,
                         drops->name.text, rain->particles.GetCount(),
                         environment->GetSecondSwitchValue() != 0.0f ? "" : ", not drawn");
    return DescribeShadows(map, details, error);
}

}  // namespace demodata
