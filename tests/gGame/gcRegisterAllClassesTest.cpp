/*
 * Registers and unregisters the engine's and game's classes inside this process and checks what
 * each leaves behind: type records, memory pools, link managers, service tables, the physics
 * callback table and timing values. The fixture installs Record as the trace, which notes every
 * step and its direction in traceLines and fails the step named in failingStep, so tests can check
 * the order of steps and the undoing after a failure. Since all this state belongs to the process,
 * TearDown unregisters after each test, and some tests spoil values first to prove that
 * registration sets them.
 */
#include "gGame/gcRegisterAllClasses.h"

#include "cCore/cEntryRef.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputTimings.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/geometry/eAnimationTimings.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eLinkManager.h"
#include "engine/video/eCamera.h"
#include "engine/world/eWorld.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptDataServices.h"
#include "game/ui/gcUI.h"
#include "network/nwMsg.h"
#include "network/nwTimings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kPoolNames[] = {"VolumeLinkManager", "GeomLinkManager", "Physics Pool", "Game"};

// Walks the ring from the global pool back to it, so the global pool is listed as well; the null
// check ends the walk where the pools form no closed ring. Names are copied, so the list stays
// valid after a pool is destroyed.
std::vector<std::string> PoolRingNames() {
    std::vector<std::string> names;
    cMemPool* start = GetGlobalMemPool();
    cMemPool* pool = start;
    do {
        names.emplace_back(pool->name);
        pool = pool->ringNext;
    } while (pool != nullptr && pool != start);
    return names;
}

// Returns a count rather than a yes or no, so that a pool created twice shows up as 2.
size_t CountInRing(const char* name) {
    const std::vector<std::string> names = PoolRingNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

struct TraceLine {
    std::string step;
    bool shutDown;
};
// At file level because the trace is a plain function pointer and Record can capture nothing.
std::vector<TraceLine> traceLines;
std::string failingStep;

// Notes the step before deciding, so a failed step is listed among the started ones. failingStep
// is compared as text, and a shut-down step is never made to fail.
bool Record(const char* step, bool shutDown) {
    traceLines.push_back({step, shutDown});
    return shutDown || failingStep != step;
}

class Registration : public testing::Test {
protected:
    void SetUp() override {
        traceLines.clear();
        failingStep.clear();
        SetRegistrationTrace(&Record);
    }
    // Also runs after tests that have unregistered already or whose registration failed, so
    // unregistering must do no harm when nothing is registered. The trace goes last.
    void TearDown() override {
        UnregisterAllClasses();
        SetRegistrationTrace(nullptr);
    }

    // One direction's steps in the order they ran; both directions share traceLines, so the
    // start-up steps can still be read after unregistering.
    static std::vector<std::string> Steps(bool shutDown) {
        std::vector<std::string> steps;
        for (const TraceLine& line : traceLines) {
            if (line.shutDown == shutDown) steps.push_back(line.step);
        }
        return steps;
    }
    // A step that was not traced gives the number of shut-down steps, one past the last real
    // index.
    static size_t ShutDownIndex(const char* step) {
        const std::vector<std::string> steps = Steps(true);
        return static_cast<size_t>(std::find(steps.begin(), steps.end(), step) - steps.begin());
    }
};

// A null text equals only another null, not an empty string, and strcmp is never handed a null.
bool SameText(const char* a, const char* b) {
    return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

TEST_F(Registration, EveryRecordEqualsTheGeneratedTableAndSurvivesARun) {
    ASSERT_TRUE(RegisterAllClasses());
    // Indexed by type id, with slot 0 left null. It is kept for the second registration at the end
    // of the test, which must yield the very same record addresses.
    std::vector<const cType*> records(cType::kTypeCount, nullptr);
    for (uint32_t id = 1; id < cType::kTypeCount; ++id) {
        const cType* type = cType::Find(id);
        records[id] = type;
        // An id without a record is passed over here; the lists after this loop name the ids that
        // must have one.
        if (type == nullptr) continue;
        SCOPED_TRACE("id " + std::to_string(id));
        if (id == gcEntityValueRecord::kTypeId) {
            // The one class on an id the table leaves free: a plain record.
            EXPECT_EQ(FindTypeTableRow(id), nullptr);
            EXPECT_EQ(type->parent, cBase::GetStaticType());
            EXPECT_NE(type->factory, nullptr);
            continue;
        }
        const cTypeTableRow* row = FindTypeTableRow(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(type->id, id);
        // The table writes "no parent" as 0, which is why a null parent is turned into 0 before
        // comparing.
        EXPECT_EQ(type->parent != nullptr ? type->parent->id : 0u, row->parent);
        EXPECT_TRUE(SameText(type->folder, row->folder));
        EXPECT_TRUE(SameText(type->extension, row->extension));
        EXPECT_EQ(type->flags, row->flags);
        // A factory must be there exactly when the row is not abstract: a missing one and a
        // surplus one both fail.
        EXPECT_EQ(type->factory != nullptr, !row->isAbstract);
    }
    // With the groups a map or the game holds meshes and model templates in.
    for (uint32_t id : {TypeId::eTexture, TypeId::eTextureMap, TypeId::eMaterial, TypeId::eGeomHelperMtl,
                        TypeId::eSpriteMtlSet, TypeId::eMeshGroup, TypeId::eDynamicMesh, TypeId::eStaticMesh,
                        TypeId::eGeomTemplateGroup}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    EXPECT_NE(records[TypeId::eSound], nullptr);
    EXPECT_NE(records[TypeId::gcEntity], nullptr);
    EXPECT_NE(records[TypeId::gcEntityController], nullptr);
    EXPECT_NE(records[TypeId::eNavMesh], nullptr);
    for (uint32_t id : {TypeId::eConfigBase, TypeId::eSurface, TypeId::eSurfaceProperty, TypeId::eSurfacePropertyTable,
                        TypeId::eSurfaceSet, TypeId::eBspTree, TypeId::eFluidVolume, TypeId::eRoom, TypeId::eRoomSet,
                        TypeId::eRoomEnvironment, TypeId::ePortal, TypeId::eVolume, TypeId::eSoundDataGroup,
                        TypeId::ePortalGroup, TypeId::eRoomGroup, TypeId::eSurfacePropertyTableGroup}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    EXPECT_EQ(GetWorldServices(), &GetWorld());
    for (uint32_t id : {TypeId::gcEvent, TypeId::gcLValue, TypeId::gcStringLValue, TypeId::gcFunctionGroup,
                        TypeId::gcExternalVariableGroup, TypeId::gcDoFunction, TypeId::gcValRandomNumber,
                        TypeId::gcDoLog}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    EXPECT_NE(GetSceneServices().findRoomAtPoint, nullptr);

    for (uint32_t id : {TypeId::gcEnumeration, TypeId::gcStringTable, TypeId::gcConfiguration, TypeId::gcConfig,
                        TypeId::gcGameGlobals, TypeId::gcDesiredEntity, TypeId::gcDesiredEventParams,
                        TypeId::gcDoSetEventEnumParam, TypeId::nwConfigBase, TypeId::gcStateMachine,
                        TypeId::gcStateMachineGroup, TypeId::gcStateDefaultHandler, TypeId::gcDoChangeState,
                        TypeId::gcValStateTimer, TypeId::gcMessageHandler, TypeId::gcTrigger, TypeId::gcTriggerGroup}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    for (uint32_t id :
         {TypeId::gcDoUIShowDialog, TypeId::gcDoUIEffect, TypeId::gcDoUIFade, TypeId::gcDoUISetText,
          TypeId::gcDoUISetFont, TypeId::gcDoUISetTextColor, TypeId::gcDoUISetTextSprite, TypeId::gcDoUISetSprite,
          TypeId::gcDoUISetOrigin, TypeId::gcDoUISetState, TypeId::gcDoUISetFocus, TypeId::gcDoUIEditBoxOp,
          TypeId::gcDoUIListOp, TypeId::gcDoUISendMessage, TypeId::gcDoUIWidgetForEach, TypeId::gcValUIChecked,
          TypeId::gcValUIEnabled, TypeId::gcValUIVisible, TypeId::gcValUIOpacity, TypeId::gcValUIPosition,
          TypeId::gcValUISize, TypeId::gcValUITexCoord, TypeId::gcValUITextParam, TypeId::gcValUIVar,
          TypeId::gcValUIListInfo, TypeId::gcUIGeom, TypeId::gcUIGeomTemplate, TypeId::gcGenericSubscriber}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    for (uint32_t id : {TypeId::gcDoInputOp, TypeId::gcDoMouseOp, TypeId::gcValKeyboardState, TypeId::gcValMouseState,
                        TypeId::gcValControllerState, TypeId::gcDoPlay2dSound}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    for (uint32_t id : {TypeId::gcValEntityControllerVariable, TypeId::gcValBipedControllerVariable,
                        TypeId::gcValFlyingControllerVariable, TypeId::gcValRigidBodyControllerVariable,
                        TypeId::gcValEntityPartialControllerVariable, TypeId::gcValLookAtControllerVariable,
                        TypeId::gcDoQueryNavMesh, TypeId::gcValNavMeshDirection, TypeId::gcValEntityPathDirection,
                        TypeId::gcValEntityPathDistance, TypeId::gcValPointValue}) {
        EXPECT_NE(records[id], nullptr) << id;
    }
    EXPECT_NE(GetEntryServices().findString, nullptr);
    EXPECT_NE(GetEntryServices().plainKeys, nullptr);
    EXPECT_NE(GetEntryServices().findState, nullptr);
    EXPECT_NE(GetScriptDataServices().evaluateEventParams, nullptr);

    const nwMsgType* messageZero = nwMsg::FindType(0);
    EXPECT_TRUE(RegisterAllClasses());  // again while registered: nothing new
    UnregisterAllClasses();
    // One unregistering clears the services although registration was called twice, so calls are
    // not counted in pairs.
    EXPECT_EQ(GetWorldServices(), nullptr);
    EXPECT_EQ(GetSceneServices().findRoomAtPoint, nullptr);
    EXPECT_EQ(GetEntryServices().plainKeys, nullptr);
    EXPECT_EQ(GetScriptDataServices().evaluateEventParams, nullptr);
    ASSERT_TRUE(RegisterAllClasses());
    // Compares addresses, null ones included: code that holds a type pointer across an
    // unregistering and a new registration still has the right record.
    for (uint32_t id = 1; id < cType::kTypeCount; ++id) ASSERT_EQ(cType::Find(id), records[id]) << id;
    EXPECT_EQ(nwMsg::FindType(0), messageZero);
}

TEST_F(Registration, MessageRecordZeroHasNoNameAndGapsStayUnused) {
    ASSERT_TRUE(RegisterAllClasses());
    // Id 0 is registered once more, with a name, and the record that comes back must still have no
    // name and no factory.
    const nwMsgType* zero = nwMsg::RegisterType(0, 0, "nwMsg", nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->id, 0);
    EXPECT_EQ(zero->className, nullptr);
    EXPECT_EQ(zero->factory, nullptr);
    for (uint32_t id : {2u, 18u, 21u, 28u}) EXPECT_EQ(nwMsg::FindType(id), nullptr) << id;
}

TEST_F(Registration, PoolsAndLinkManagersComeAndGoInOrder) {
    ASSERT_TRUE(RegisterAllClasses());
    for (const char* name : kPoolNames) EXPECT_EQ(CountInRing(name), 1u) << name;
    EXPECT_EQ(GetGeomLinkManager().GetCapacity(), kGeomLinkCount);
    // As many free links as the capacity means that registration itself takes none.
    EXPECT_EQ(GetGeomLinkManager().GetFreeCount(), kGeomLinkCount);
    EXPECT_EQ(GetVolumeLinkManager().GetCapacity(), kVolumeLinkCount);
    // Each manager's records must lie in the pool made for it, which is why the pool has to
    // outlive the manager at shut-down.
    EXPECT_EQ(cMemPool::FindOwner(GetGeomLinkManager().GetRecords()), GetStartUpPool(StartUpPool::GeomLinks));
    EXPECT_EQ(cMemPool::FindOwner(GetVolumeLinkManager().GetRecords()), GetStartUpPool(StartUpPool::VolumeLinks));
    EXPECT_STREQ(GetStartUpPool(StartUpPool::Physics)->name, "Physics Pool");
    EXPECT_EQ(GetPhysicsMemPool(), GetStartUpPool(StartUpPool::Physics));  // handed to the physics world
    EXPECT_STREQ(GetStartUpPool(StartUpPool::Game)->name, "Game");

    const char* const holders[] = {"eDynamicVertCacheInit", "eHeightmapTemplateDataInit", "ePixelShaderInit",
                                   "eRenderTargetInit",     "eVertexBufferInit",          "eVertexShaderInit"};
    // Follows the ring in the order of the names above; being back at the head after the sixth
    // holder shows that the ring is closed and has no further members.
    const eIVideoRegisterInit* holder = GetVideoRegisterRing().head;
    for (const char* name : holders) {
        ASSERT_NE(holder, nullptr);
        EXPECT_STREQ(holder->GetName(), name);
        holder = holder->next;
    }
    EXPECT_EQ(holder, GetVideoRegisterRing().head);
    // The model programs are in the descriptor lists before the holders create device objects.
    const std::vector<std::string> started = Steps(false);
    for (const char* programs : {"model programs", "material programs", "screen programs"}) {
        // A programs step that never ran gives end(), which is not before any position, so a
        // missing step fails as a late one does.
        EXPECT_LT(std::find(started.begin(), started.end(), programs),
                  std::find(started.begin(), started.end(), "video resource holders"))
            << programs;
    }
    // One format from each of three groups is searched for by address in the descriptor list, to
    // show that each group was linked in.
    bool linked = false, familyLinked = false, screenLinked = false;
    for (eVertexFormat* f = FirstVertexFormat(); f != nullptr; f = f->nextDescriptor) {
        linked = linked || f == &OnePassModelFormats(0).plain;
        familyLinked = familyLinked || f == &DynamicBufferFormat(true, DynamicTexCoord::Stored);
        screenLinked = screenLinked || f == &ScreenQuadVertexFormat();
    }
    EXPECT_TRUE(linked);
    EXPECT_TRUE(familyLinked);
    EXPECT_TRUE(screenLinked);
    EXPECT_NE(cType::Find(TypeId::eFilteredTexture), nullptr);
    EXPECT_NE(cType::Find(TypeId::eWaterFilter), nullptr);
    EXPECT_NE(cType::Find(TypeId::eHeightmap), nullptr);
    EXPECT_NE(cType::Find(TypeId::eTwoPassModelMtl), nullptr);
    EXPECT_NE(cType::Find(TypeId::eStandardSpriteMtl), nullptr);

    UnregisterAllClasses();
    // The trace still holds the start-up steps here. Reversed, they must equal the shut-down steps
    // one for one, so a new step needs its undoing at the mirrored place.
    std::vector<std::string> startedSteps = Steps(false);
    std::reverse(startedSteps.begin(), startedSteps.end());
    EXPECT_EQ(Steps(true), startedSteps);
    EXPECT_LT(ShutDownIndex("geometry link manager"), ShutDownIndex("pool GeomLinkManager"));
    EXPECT_LT(ShutDownIndex("volume link manager"), ShutDownIndex("pool VolumeLinkManager"));
    for (const char* name : kPoolNames) EXPECT_EQ(CountInRing(name), 0u) << name;
    EXPECT_EQ(GetGeomLinkManager().GetRecords(), nullptr);
    EXPECT_EQ(GetVolumeLinkManager().GetRecords(), nullptr);
    EXPECT_EQ(GetStartUpPool(StartUpPool::GeomLinks), nullptr);
}

TEST_F(Registration, FillsThePhysicsCallbackTableAfterTheDeviceLock) {
    // The table outlives a registration, so an earlier test's entries could make this one pass;
    // emptying it first proves that this registration fills it.
    for (FeaturePairFunction& entry : FeaturePairTable) entry = nullptr;
    ASSERT_TRUE(RegisterAllClasses());
    const std::vector<std::string> started = Steps(false);
    const auto lock = std::find(started.begin(), started.end(), "device lock");
    ASSERT_NE(lock, started.end());
    // Makes sure there is a step after the lock before the next line reads it.
    ASSERT_NE(lock + 1, started.end());
    EXPECT_EQ(*(lock + 1), "physics callback table");
    EXPECT_EQ(FeaturePairTable[0], &CollidePointPoint);
    // The index is one feature kind times kFeatureKindCount plus the other, so 0 pairs the first
    // kind with itself and the last entry the last kind with itself. The polygon row's point
    // column must stay empty.
    EXPECT_EQ(FeaturePairTable[kFeatureKindCount * kFeatureKindCount - 1], &CollideDiscDisc);
    EXPECT_EQ(FeaturePairTable[kFeaturePolygon * kFeatureKindCount + kFeaturePoint], nullptr);
    for (uint32_t id : {TypeId::eSphereShape, TypeId::eMultiSphereShape, TypeId::eBoxShape, TypeId::eCapsuleShape}) {
        const cType* type = cType::Find(id);
        ASSERT_NE(type, nullptr) << id;
        EXPECT_NE(type->factory, nullptr) << id;
    }
}

TEST_F(Registration, FailedStepUndoesWhatRanBeforeIt) {
    failingStep = "geometry link manager";
    EXPECT_FALSE(RegisterAllClasses());
    EXPECT_FALSE(AreAllClassesRegistered());
    const std::vector<std::string> undone = Steps(true);
    // front() and back() on an empty vector are undefined, so the test has to stop here if nothing
    // was undone.
    ASSERT_FALSE(undone.empty());
    // The failed step is itself shut down, and first, so its undoing must cope with a start that
    // did not complete; the undoing then runs back to "types".
    EXPECT_EQ(undone.front(), "geometry link manager");
    EXPECT_EQ(undone.back(), "types");
    for (const char* name : kPoolNames) EXPECT_EQ(CountInRing(name), 0u) << name;
    EXPECT_EQ(GetVolumeLinkManager().GetRecords(), nullptr);
}

// The unbuilt subsystems' least forms answer through the flow's tables.
TEST_F(Registration, InstallsTheSeamsOfTheUnbuiltSubsystems) {
    ASSERT_TRUE(RegisterAllClasses());
    const gcServiceTables& services = FlowServices();
    cBase* ui = Call(services.interface.createInterface, nullptr, nullptr);
    // The cast shows that the object made through the table really is a gcUI; the same pointer
    // then goes back through the table to be destroyed.
    EXPECT_NE(gcUI::Cast(ui), nullptr);
    Call(services.interface.destroyInterface, ui);
    EXPECT_EQ(Call(services.interface.fullScreenInterface, nullptr), &FullScreenUI());
    EXPECT_TRUE(Call(services.network.initialise, false));
    Call(services.network.shutdown);
    // These entries are only checked to be installed; none of them is called.
    for (bool installed : {services.network.updateSession != nullptr, services.network.endSession != nullptr,
                           services.network.updatePause != nullptr, services.network.destroyFlaggedEntities != nullptr,
                           services.cinematics.updateCinematics != nullptr,
                           services.cinematics.updateCinematicChange != nullptr,
                           services.cinematics.fastForwardSkippedCinematic != nullptr,
                           services.saves.runSaveOperation != nullptr}) {
        EXPECT_TRUE(installed);
    }
}

TEST_F(Registration, SetsTheTimingValues) {
    // Wrong values are planted first, because an earlier test's registration may have left the
    // right ones in these globals.
    eTicksPerAnimationFrame = eDefaultBlendTicks = -1;
    eBlendRatePerTick = -1.0f;
    eDoublePressTicks = eRepeatDelayTicks = eRepeatIntervalTicks = -1;
    nwAckDelayTicks = nwResendIntervalTicks = nwPingIntervalTicks = nwConnectionTimeoutTicks = 1;
    nwDiscoveryIntervalTicks = nwFoundGameAgeLimitTicks = 1;
    nwVoiceTable[3][1] = {7, 7};
    GetSoundCategories()[2].last = 5;

    ASSERT_TRUE(RegisterAllClasses());
    EXPECT_EQ(eTicksPerAnimationFrame, 20);
    EXPECT_EQ(eDefaultBlendTicks, 80);
    // Compared without tolerance, so the rate has to be set to exactly the float nearest 0.01.
    EXPECT_EQ(eBlendRatePerTick, 0.01f);
    EXPECT_EQ(eDoublePressTicks, 150);
    EXPECT_EQ(eRepeatDelayTicks, 300);
    EXPECT_EQ(eRepeatIntervalTicks, 37);
    EXPECT_EQ(nwAckDelayTicks, 40u);
    EXPECT_EQ(nwResendIntervalTicks, 240u);
    EXPECT_EQ(nwPingIntervalTicks, 300u);
    EXPECT_EQ(nwConnectionTimeoutTicks, 6000u);
    EXPECT_EQ(nwDiscoveryIntervalTicks, 600u);
    EXPECT_EQ(nwFoundGameAgeLimitTicks, 3000u);
    // Only one entry was spoilt above, but every entry must read as unused, with talker -1 and
    // status 0.
    for (const auto& group : nwVoiceTable) {
        for (const nwVoiceEntry& entry : group) {
            EXPECT_EQ(entry.talker, -1);
            EXPECT_EQ(entry.status, 0);
        }
    }
    EXPECT_EQ(GetSoundCategories()[2].last, -1);

    // Ticks per frame stays the frame mode's.
    SetFrameMode(1);
    EXPECT_EQ(GetTicksPerFrame(), 10);
    SetFrameMode(0);
    EXPECT_EQ(GetTicksPerFrame(), 20);
}

}  // namespace
