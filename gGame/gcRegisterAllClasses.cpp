/*
 * Sets up what the layers above the core need before the game starts, as one table of named steps
 * with optional teardowns. A single cStartUpSteps object runs the table, and its Undo takes the
 * finished steps back after a failure or at the end. The pools sit in an array indexed by
 * StartUpPool; their steps fill it, and later steps and the game reach them through
 * GetStartUpPool. Many steps only wrap an installer that has no result, to give the table the bool
 * it expects.
 */
#include "gGame/gcRegisterAllClasses.h"

#include "cCore/cMemPool.h"
#include "cCore/cStartUpSteps.h"
#include "engine/audio_input/eInputTimings.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eAnimationTimings.h"
#include "engine/geometry/eCameraEffect.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/geometry/eSky.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eGeomCurve.h"
#include "engine/geometry/eGeomTrail.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eGeomWake.h"
#include "engine/geometry/eMesh.h"
#include "engine/geometry/eParticleSystem.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eBodyWorldConstraint.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCollisionQueries.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eCylinderShape.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSphereShape.h"
#include "engine/physics/eTriangleShape.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eTexture.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVirtualTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eWorld.h"
#include "engine/world/nav/eNavMesh.h"
#include "engine/world/path/ePath.h"
#include "engine/world/path/ePoint.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eLightGrid.h"
#include "engine/geometry/eLightingClasses.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "engine/physics/eSimpleMotor.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcRegisterEntityClasses.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcRegisterFlowClasses.h"
#include "game/flow/gcSaveOperations.h"
#include "game/script/gcRegisterScriptClasses.h"
#include "game/script/gcTimer.h"
#include "game/ui/gcInterfaceServiceEntries.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"
#include "network/nwConfigBase.h"
#include "network/nwEntityMessages.h"
#include "network/nwLobbySubscribers.h"
#include "network/nwMapSession.h"
#include "network/nwMovieMessages.h"
#include "network/nwMsg.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/script/gcRegisterNetworkScriptClasses.h"

#include <cstdio>
#include <iterator>

namespace {

// Owns the pools: MakePool fills a slot with new, and DestroyPool deletes the pool and puts null
// back. A null slot therefore means that the pool does not exist.
cStaticMemPool* pools[static_cast<uint32_t>(StartUpPool::Count)] = {};

// Growth 1.0 and no external buffer; a reservation of 0 is made later by the pool's user.
template <StartUpPool which>
bool MakePool(const char* name, uint32_t bytes, uint32_t flags) {
    // A reference to the slot, so the new pool can be had from GetStartUpPool at once;
    // MakePhysicsPool relies on that.
    cStaticMemPool*& pool = pools[static_cast<uint32_t>(which)];
    pool = new cStaticMemPool(name, bytes, flags);
    if (pool == nullptr) return false;
    // A null base is a failure only when bytes were asked for. The Physics and Game pools pass 0,
    // so for them a null base is the expected state.
    if (bytes != 0 && pool->fastAllocator.base == nullptr) {
        std::fprintf(stderr, "start-up: pool \"%s\" could not reserve %u bytes\n", name, bytes);
        return false;
    }
    return true;
}

// One instance for each pool gives the table a plain function without arguments. Setting the slot
// to null keeps GetStartUpPool from handing out a deleted pool, and deleting a null slot does
// nothing.
template <StartUpPool which>
void DestroyPool() {
    cStaticMemPool*& pool = pools[static_cast<uint32_t>(which)];
    delete pool;
    pool = nullptr;
}

// The registration has no result to report, so this step always counts as done; the wrappers below
// that end in a plain true work the same way.
bool RegisterTypes() {
    RegisterEngineAndGameTypes();
    return true;
}

bool LinkModelPrograms() {
    RegisterModelPrograms();
    return true;
}

bool LinkScreenPrograms() {
    RegisterScreenPrograms();
    return true;
}

bool InstallTargetWalks() {
    InstallRenderTargetWalks();
    return true;
}

// Puts a default-made set in place of the installed one, so the walks are replaced as a whole and
// not entry by entry.
void UninstallTargetWalks() {
    SetRenderTargetWalks({});
}

bool LinkMaterialPrograms() {
    RegisterMaterialFamilyPrograms();
    return true;
}

bool LinkVideoHolders() {
    VideoRegisterResourceHolders();
    return true;
}

bool RegisterMessages() {
    RegisterMessageTypes();
    return true;
}

bool MakeVolumeLinkPool() {
    // Sized from the same count that MakeVolumeLinks passes to Create. The two must change
    // together, or the manager would ask for more links than its pool was sized for.
    return MakePool<StartUpPool::VolumeLinks>("VolumeLinkManager", LinkPoolBytes(kVolumeLinkCount), 5);
}

bool MakeVolumeLinks() {
    // Takes the pool from the step just before; if the steps were swapped, GetStartUpPool would
    // answer null here.
    return GetVolumeLinkManager().Create(GetStartUpPool(StartUpPool::VolumeLinks), kVolumeLinkCount);
}

// Teardowns run newest first, so the manager lets go of its links while the pool under them still
// exists.
void DestroyVolumeLinks() {
    GetVolumeLinkManager().Destroy();
}

bool MakeGeomLinkPool() {
    // The same pairing as for the volume links: kGeomLinkCount sizes the pool here and the manager
    // in the next step.
    return MakePool<StartUpPool::GeomLinks>("GeomLinkManager", LinkPoolBytes(kGeomLinkCount), 5);
}

bool MakeGeomLinks() {
    return GetGeomLinkManager().Create(GetStartUpPool(StartUpPool::GeomLinks), kGeomLinkCount);
}

void DestroyGeomLinks() {
    GetGeomLinkManager().Destroy();
}

// The physics world reserves the pool when it is created; start-up hands it over.
bool MakePhysicsPool() {
    // Stops before the hand-over when the pool could not be made, so the physics layer is not
    // given a pool from a failed step.
    if (!MakePool<StartUpPool::Physics>("Physics Pool", 0, 5)) return false;
    SetPhysicsMemPool(GetStartUpPool(StartUpPool::Physics));
    return true;
}

void DestroyPhysicsPool() {
    // The physics layer must forget the pool before it is deleted, or it would keep a pointer to
    // freed memory.
    SetPhysicsMemPool(nullptr);
    DestroyPool<StartUpPool::Physics>();
}

bool MakeGamePool() {
    // This step gives the pool to nobody; StartUpGame passes it on later through SetGamePool.
    return MakePool<StartUpPool::Game>("Game", 0, 0);
}

bool SetTimings() {
    // The ticks per frame keep the frame mode's value (20 by default, 10 at 59.94 Hz).
    SetAnimationTimings();
    SetInputTimings();
    SetNetworkTimings();
    return true;
}

bool EmptySoundCategories() {
    InitSoundCategories();
    return true;
}

bool InstallWorld() {
    InstallWorldServices();
    return true;
}

void UninstallWorld() {
    RemoveWorldServices();
}

// Ray and sphere casts, the sphere cull and the broad phase's static cull.
bool InstallQueries() {
    InstallCollisionQueries();
    return true;
}

// The sky draw of room environments and the camera's effects.
bool InstallEffectHooks() {
    SetSkySubmitHook(&SubmitSky);
    SetCameraEffectsSubmit(&SubmitCameraEffects);
    SetParticleWindSource(&CurrentWeatherWind);
    return true;
}

// Clears the three hooks that InstallEffectHooks sets. A hook added there needs its null here too,
// or it would stay set after the teardown.
void RemoveEffectHooks() {
    SetSkySubmitHook(nullptr);
    SetCameraEffectsSubmit(nullptr);
    SetParticleWindSource(nullptr);
}

// Paired with DisconnectGameData in the table. The four steps after this one have no teardown, so
// Undo runs nothing for them.
bool ConnectData() {
    ConnectGameData();
    return true;
}

bool ConnectFlowData() {
    InstallFlowDataServices();
    return true;
}

// The saves' entries, and the least forms of subsystems not built yet: each refuses what it cannot do,
// with one line.
bool InstallUnbuiltSeams() {
    InstallSaveServices(SaveServices());
    // A local copy of the session's entries, so one of them can be replaced below before the set
    // is installed.
    gcNetworkServices network = NetworkSessionServices();
    // Captures nothing, so it holds no state that could go away before a call. It turns the flow's
    // name and flag into a network message and broadcasts that.
    network.broadcastPlayMovie = [](const char* name, bool skippable) {
        gcMsgPlayMovie message;
        // A null name becomes empty text, since %s must not be given null. snprintf cuts a name
        // longer than the array and still ends it with a zero.
        std::snprintf(message.name, sizeof message.name, "%s", name != nullptr ? name : "");
        message.skippable = skippable ? 1 : 0;
        BroadcastPlayMovie(message);
    };
    // Has to follow the assignment above, so that the installed set already holds the play-movie
    // entry.
    InstallNetworkServices(network);
    InstallCinematicServices(CinematicSeamServices());
    InstallEntityNetworkCalls(EntityNetworkCalls());
    return true;
}

bool ConnectEntities() {
    // Entity entries and attack states belong to one step, so they are always installed together
    // and in this order.
    InstallEntityServiceEntries();
    InstallEntityAttackStates();
    return true;
}

bool ConnectInterfaces() {
    InstallInterfaceFlowServices(InterfaceServiceEntries());
    InstallInterfaceServices(InterfaceDataEntries());
    InstallUIMessageDelivery();
    return true;
}

bool MakeDeviceLock() {
    GetVideoDeviceLock();  // lives until the process ends
    return true;
}

bool FillPhysicsCallbackTable() {
    InitFeaturePairTable();
    return true;
}

// Each pool comes before the link manager that draws from it.
// The model and material programs join the format and shader lists before the
// holders that create their device objects.
const cStartUpStep kSteps[] = {
    {"types", RegisterTypes, nullptr},
    {"model programs", LinkModelPrograms, UnregisterModelPrograms},
    {"screen programs", LinkScreenPrograms, UnregisterScreenPrograms},
    {"render target walks", InstallTargetWalks, UninstallTargetWalks},
    {"material programs", LinkMaterialPrograms, UnregisterMaterialFamilyPrograms},
    {"video resource holders", LinkVideoHolders, nullptr},
    {"message types", RegisterMessages, nullptr},
    {"pool VolumeLinkManager", MakeVolumeLinkPool, DestroyPool<StartUpPool::VolumeLinks>},
    {"volume link manager", MakeVolumeLinks, DestroyVolumeLinks},
    {"pool GeomLinkManager", MakeGeomLinkPool, DestroyPool<StartUpPool::GeomLinks>},
    {"geometry link manager", MakeGeomLinks, DestroyGeomLinks},
    {"pool Physics Pool", MakePhysicsPool, DestroyPhysicsPool},
    {"pool Game", MakeGamePool, DestroyPool<StartUpPool::Game>},
    {"timings", SetTimings, nullptr},
    {"sound categories", EmptySoundCategories, nullptr},
    {"device lock", MakeDeviceLock, nullptr},
    {"physics callback table", FillPhysicsCallbackTable, nullptr},
    {"world services", InstallWorld, UninstallWorld},
    {"collision queries", InstallQueries, RemoveCollisionQueries},
    {"effect hooks", InstallEffectHooks, RemoveEffectHooks},
    {"game data services", ConnectData, DisconnectGameData},
    {"flow data services", ConnectFlowData, nullptr},
    {"unbuilt subsystems' seams", InstallUnbuiltSeams, nullptr},
    {"entity services", ConnectEntities, nullptr},
    {"interface services", ConnectInterfaces, nullptr},
};

// Lives as long as the program and not just for one call: Undo depends on what Run recorded, and
// SetRegistrationTrace sets its hook on this same object.
cStartUpSteps steps = {kSteps, std::size(kSteps)};
// True from a complete run of the table until the next Undo. A failed run leaves it false.
bool registered = false;

}  // namespace

bool RegisterAllClasses() {
    if (registered) return true;
    // Run answers null when the whole table succeeded, or else the step that stopped it, whose
    // name goes into the message.
    if (const cStartUpStep* failed = steps.Run()) {
        std::fprintf(stderr, "start-up: registration step \"%s\" failed\n", failed->name);
        // Has to happen here: registered is still false, so a later UnregisterAllClasses would
        // return at once and leave the finished steps standing.
        steps.Undo();
        return false;
    }
    registered = true;
    return true;
}

void UnregisterAllClasses() {
    if (!registered) return;
    // Among the pools the order is Game, Physics, geometry links and their pool, then volume links
    // and their pool. Each link manager is thus gone before the memory it draws from.
    steps.Undo();
    // Lets a later RegisterAllClasses run the table again.
    registered = false;
}

bool AreAllClassesRegistered() {
    return registered;
}

// The calls are made for their effect alone and their results are dropped. Classes come in through
// a group function of their layer or through GetStaticType directly; a new class needs one of the
// two.
void RegisterEngineAndGameTypes() {
    // Each class registers its ancestors first, so the order never changes an id.
    RegisterTextureClasses();
    RegisterGeneratedTextureClasses();
    RegisterMaterialClasses();
    RegisterModelMaterialClasses();
    RegisterMaterialFamilyClasses();
    RegisterHeightmapClasses();
    RegisterStaticModelClasses();
    RegisterGeomTemplateClasses();
    eMeshGroup::GetStaticType();
    eNavMesh::GetStaticType();
    ePath::GetStaticType();
    ePoint::GetStaticType();
    eSkin::GetStaticType();
    eSkinGroup::GetStaticType();
    eDynamicMesh::GetStaticType();
    eDynamicModelTemplate::GetStaticType();
    eDynamicModel::GetStaticType();
    eDynamicModelLookAtTemplate::GetStaticType();
    eLightGrid::GetStaticType();
    eSprite::GetStaticType();
    eSpriteGroup::GetStaticType();
    eFont::GetStaticType();
    eFontGroup::GetStaticType();
    RegisterEffectClasses();
    RegisterLightingClasses();
    RegisterParticleClasses();
    RegisterTrailClasses();
    RegisterCurveClasses();
    RegisterWakeClasses();
    RegisterWorldClasses();
    // Each of the three controller kinds has three records: template, controller and config. All
    // three need their call.
    eBipedControllerTemplate::GetStaticType();
    eBipedController::GetStaticType();
    eBipedControllerConfig::GetStaticType();
    eKeyframedControllerTemplate::GetStaticType();
    eKeyframedController::GetStaticType();
    eKeyframedControllerConfig::GetStaticType();
    eRigidBodyControllerTemplate::GetStaticType();
    eRigidBodyController::GetStaticType();
    eRigidBodyControllerConfig::GetStaticType();
    // Constraint and motor have two records each, the config and the object itself.
    eBodyWorldConstraintConfig::GetStaticType();
    eBodyWorldConstraint::GetStaticType();
    eSimpleMotorConfig::GetStaticType();
    eSimpleMotor::GetStaticType();
    eSphereShape::GetStaticType();
    eMultiSphereShape::GetStaticType();
    eCapsuleShape::GetStaticType();
    eConvexHullShape::GetStaticType();
    eCompoundShape::GetStaticType();
    eCylinderShape::GetStaticType();
    eBoxShape::GetStaticType();
    eMeshShape::GetStaticType();
    eTriangleShape::GetStaticType();
    eSound::GetStaticType();
    eSoundData::GetStaticType();
    eSoundDataMap::GetStaticType();
    eSoundDataGroup::GetStaticType();
    RegisterScriptClasses();
    RegisterDataClasses();
    RegisterFlowClasses();
    RegisterEntityClasses();
    RegisterInterfaceClasses();
    nwConfigBase::GetStaticType();
    RegisterLobbySubscriberClasses();
    RegisterNetworkScriptClasses();
}

cMemPool* GetStartUpPool(StartUpPool which) {
    // The enumerators count from 0: VolumeLinks is 0, Game is 3 and Count is 4.
    const auto index = static_cast<uint32_t>(which);
    // Count itself, or a larger value cast to the enum, answers null instead of reading past the
    // array. A valid slot is null as well until its step has run.
    return index < static_cast<uint32_t>(StartUpPool::Count) ? pools[index] : nullptr;
}

// Goes to the shared steps object, so one hook sees both directions. Set it before
// RegisterAllClasses to see the steps run.
void SetRegistrationTrace(RegistrationTrace hook) {
    steps.trace = hook;
}
