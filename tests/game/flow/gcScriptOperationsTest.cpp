// The flow's script statements and values: timer, trigger and portal
// activation with their authority, and the user operations.
#include "game/flow/gcActivationStatements.h"
#include "game/flow/gcUserOperations.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cUserSlots.h"
#include "engine/world/ePortal.h"
#include "game/data/gcTrigger.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcTimer.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScriptOperations : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        map = game->CreateMap(kit::kKindOneMap, 1);
        ASSERT_EQ(GetCurrentMap(), map);
        ePortal::GetStaticType();
        uint32_t next = 1;
        for (cObject* object : {static_cast<cObject*>(&timer), static_cast<cObject*>(&trigger),
                                static_cast<cObject*>(&portal)}) {
            object->id = cGUID{0x7A, next++};
            ASSERT_TRUE(object->RegisterHandle());
        }
        timer.SetName("Clock");
        trigger.SetName("Gate");
        portal.SetName("Door");
        timer.duration = 1000;
        NetworkSessionFlags = 0;
        PrimaryController = 0;
        // References resolve within a run.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        timer.Activate(false, false);
        trigger.SetActive(false);
        for (cObject* object : {static_cast<cObject*>(&timer), static_cast<cObject*>(&trigger),
                                static_cast<cObject*>(&portal)}) {
            object->UnregisterHandle();
        }
        NetworkSessionFlags = 0;
        PrimaryController = 0;
        UserSlots = cUserSlots{};
        for (int32_t seat = 0; seat < kPlayerCount; ++seat) SeatControllers[seat] = -1;
        delete GetCurrentMap();
        FlowTest::TearDown();
    }
    // An explicit reference to object (null: to nothing).
    template <class Reference>
    static void Aim(Reference& reference, cObject* object) {
        reference.selector.kind = gcDesiredObjectHelper::kExplicit;
        reference.selector.object = object != nullptr ? object->GetHandle() : cObjectHandle{};
    }
    gcDoTimerActivate* TimerStatement(bool activate, bool reset, cObject* target) {
        auto* statement = trace.script.Make<gcDoTimerActivate>();
        statement->activate = activate;
        statement->reset = reset;
        Aim(statement->timer, target);
        return statement;
    }
    gcDoTriggerActivate* TriggerStatement(bool activate, cObject* target) {
        auto* statement = trace.script.Make<gcDoTriggerActivate>();
        statement->activate = activate;
        Aim(statement->trigger, target);
        return statement;
    }
    gcDoPortalActivate* PortalStatement(bool activate, cObject* target) {
        auto* statement = trace.script.Make<gcDoPortalActivate>();
        statement->activate = activate;
        Aim(statement->portal, target);
        return statement;
    }

    EventTrace trace;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;
    gcMap* map = nullptr;
    gcTimer timer;
    gcTrigger trigger;
    ePortal portal;
};

TEST_F(ScriptOperations, TimersAndTriggersActOnlyWithAuthorityPortalsAlways) {
    constexpr uint32_t kHost = NetworkSessionRunning | NetworkSessionHost;
    constexpr uint32_t kClient = NetworkSessionRunning | NetworkSessionClient;
    constexpr uint32_t kBoth = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    const struct {
        const char* name;
        uint32_t session, mapFlags;
        bool acts;
    } cases[] = {
        {"alone", 0, 0, true},
        {"host", kHost, 0, true},
        {"client", kClient, 0, false},
        {"client, cinematic state", kClient, gcMap::kStreamedCinematicState, false},
        {"client, local cinematic", kClient, gcMap::kCinematicLocal, false},
        {"client, both", kClient, kBoth, true},
        {"host, both", kHost, kBoth, true},
    };
    const uint32_t original = map->mapFlags;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkSessionFlags = c.session;
        map->mapFlags = original | c.mapFlags;
        timer.Activate(false, false);
        trigger.SetActive(false);
        portal.active = 0;
        EXPECT_EQ(TimerStatement(true, false, &timer)->Evaluate(), c.acts ? 1.0f : 0.0f);
        EXPECT_EQ(timer.IsRunning(), c.acts);
        EXPECT_EQ(TriggerStatement(true, &trigger)->Evaluate(), c.acts ? 1.0f : 0.0f);
        EXPECT_EQ(trigger.IsActive(), c.acts);
        EXPECT_EQ(PortalStatement(true, &portal)->Evaluate(), 1.0f);
        EXPECT_EQ(portal.active, 1);
        EXPECT_EQ(PortalStatement(false, &portal)->Evaluate(), 1.0f);
        EXPECT_EQ(portal.active, 0);
        // Unresolved targets: 0, 0 and 1.
        EXPECT_EQ(TimerStatement(true, false, nullptr)->Evaluate(), 0.0f);
        EXPECT_EQ(TriggerStatement(true, nullptr)->Evaluate(), 0.0f);
        EXPECT_EQ(PortalStatement(true, nullptr)->Evaluate(), 1.0f);
        // A target of another class resolves to nothing.
        EXPECT_EQ(TimerStatement(true, false, &trigger)->Evaluate(), 0.0f);
    }
    map->mapFlags = original;
}

TEST_F(ScriptOperations, ARestartWithResetRunsNoStartAndStoppingAStoppedTimerRunsNothing) {
    trace.Mark(timer.onStarted, 1);
    trace.Mark(timer.onStopped, 2);
    EXPECT_EQ(TimerStatement(true, false, &timer)->Evaluate(), 1.0f);
    EXPECT_EQ(trace.Order(), "1");
    timer.elapsed = 50;
    EXPECT_EQ(TimerStatement(true, true, &timer)->Evaluate(), 1.0f);
    EXPECT_EQ(timer.elapsed, 0) << "counting again";
    EXPECT_EQ(trace.Order(), "1") << "no second OnStarted";
    EXPECT_EQ(TimerStatement(false, false, &timer)->Evaluate(), 1.0f);
    EXPECT_EQ(trace.Order(), "12");
    EXPECT_EQ(TimerStatement(false, false, &timer)->Evaluate(), 1.0f);
    EXPECT_EQ(trace.Order(), "12") << "already stopped";
}

TEST_F(ScriptOperations, ActivationTextsAndStoredForms) {
    std::string timerText, portalText, triggerText;
    gcDoTimerActivate* timers[] = {TimerStatement(true, true, &timer), TimerStatement(true, false, &timer),
                                   TimerStatement(false, true, &timer)};
    timers[0]->timer.AppendTargetText(timerText);
    EXPECT_EQ(kit::Text(*timers[0]), timerText + ".ActivateReset( )");
    EXPECT_EQ(kit::Text(*timers[1]), timerText + ".Activate( )");
    EXPECT_EQ(kit::Text(*timers[2]), timerText + ".Deactivate( )");
    gcDoTriggerActivate* triggers[] = {TriggerStatement(true, &trigger), TriggerStatement(false, &trigger)};
    triggers[0]->trigger.AppendTargetText(triggerText);
    EXPECT_EQ(kit::Text(*triggers[0]), triggerText + ".Activate( )");
    EXPECT_EQ(kit::Text(*triggers[1]), triggerText + ".Deactivate( )");
    gcDoPortalActivate* portals[] = {PortalStatement(false, &portal), PortalStatement(true, &portal)};
    portals[0]->portal.AppendTargetText(portalText);
    EXPECT_EQ(kit::Text(*portals[0]), "DeactivatePortal( " + portalText + " )");
    EXPECT_EQ(kit::Text(*portals[1]), "ActivatePortal( " + portalText + " )");
    EXPECT_NE(timerText.find("Clock"), std::string::npos);
    // Stored forms, with references to nothing (handles resolve only through a
    // pool's factory).
    gcAction* stored[] = {TimerStatement(true, true, nullptr), TimerStatement(false, false, nullptr),
                          TriggerStatement(false, nullptr), PortalStatement(false, nullptr),
                          PortalStatement(true, nullptr)};
    stored[4]->SetDisabled(true);
    for (gcAction* statement : stored) {
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*statement)) << statement->GetType()->id;
    }
    // The portal stores its flag before the reference, the trigger after it
    // (chunks end padded to 8 bytes).
    const auto differingAt = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        EXPECT_EQ(a.size(), b.size());
        size_t at = 0;
        while (at < a.size() && a[at] == b[at]) ++at;
        return at;
    };
    const size_t referenceSize = kit::Written(portals[0]->portal).size();
    const std::vector<uint8_t> portalOff = kit::Written(*PortalStatement(false, &portal));
    const size_t portalFlag = differingAt(portalOff, kit::Written(*PortalStatement(true, &portal)));
    EXPECT_LT(portalOff.size() - (portalFlag + 1 + referenceSize), 8u);
    const std::vector<uint8_t> triggerOff = kit::Written(*TriggerStatement(false, &trigger));
    EXPECT_LT(triggerOff.size() - 1 - differingAt(triggerOff, kit::Written(*TriggerStatement(true, &trigger))), 8u);
}

// The user-state record: the current user, the primary controller and the status masks.
TEST_F(ScriptOperations, UserStatusesAndOperations) {
    auto status = [&](int32_t which, float user, bool withUser = true) {
        auto* value = trace.script.Make<gcValUserStatus>();
        value->status = which;
        if (withUser) value->user.SetChild(trace.script.Number(user));
        return value->Evaluate();
    };
    auto op = [&](int32_t operation, float argument) {
        auto* statement = trace.script.Make<gcDoUserOp>();
        statement->operation = operation;
        statement->argument.SetChild(trace.script.Number(argument));
        return statement->Evaluate();
    };
    UserSlots.statusMasks[kUserStatusSignedIn] = 0x0006;  // users 1 and 2
    UserSlots.statusMasks[14] = 0x8000;
    PrimaryController = 3;
    EXPECT_EQ(status(6, 9.0f), 3.0f) << "status 6 ignores its expression";
    EXPECT_EQ(status(6, 0.0f, false), 3.0f);
    EXPECT_EQ(op(1, 2.0f), 0.0f) << "the result is 0 although the index changed";
    EXPECT_EQ(PrimaryController, 2);
    const struct {
        int32_t status;
        float user;
        float result;
    } cases[] = {
        {0, -1.0f, 1.0f},  // the primary controller, 2
        {0, 1.9f, 1.0f},   {0, 0.0f, 0.0f}, {0, 33.0f, 1.0f},  // 33 wraps to bit 1
        {0, 17.0f, 0.0f},  // bits 16 to 31 read 0
        {14, 15.0f, 1.0f}, {15, 1.0f, 0.0f}, {-1, 1.0f, 0.0f}, {3, 1.0f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(status(c.status, c.user), c.result) << c.status << " " << c.user;
    EXPECT_EQ(op(0, 65537.9f), 0.0f);
    EXPECT_EQ(UserSlots.currentUser, 1u) << "the low 16 bits";
    EXPECT_EQ(op(7, 5.0f), 0.0f);
    EXPECT_EQ(UserSlots.currentUser, 1u);
    EXPECT_EQ(PrimaryController, 2);
}

// A script that sets the primary controller to -1 leaves it "none": seat 0
// takes no pad (as a 16-bit number it would be controller 65535).
TEST_F(ScriptOperations, APrimaryControllerOfMinusOneStaysNone) {
    auto* statement = trace.script.Make<gcDoUserOp>();
    statement->operation = gcDoUserOp::kSetPrimaryController;
    statement->argument.SetChild(trace.script.Number(-1.0f));
    EXPECT_EQ(statement->Evaluate(), 0.0f);
    EXPECT_EQ(PrimaryController, -1);
    auto* value = trace.script.Make<gcValUserStatus>();
    EXPECT_EQ(value->status, 6);
    EXPECT_EQ(value->Evaluate(), -1.0f);
    for (int32_t seat = 0; seat < kPlayerCount; ++seat) SeatControllers[seat] = -1;
    AssignPendingControllers(false);
    EXPECT_EQ(SeatControllers[0], -1);
    for (int32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(GetPlayer(i).controller, -1) << i;
}

TEST_F(ScriptOperations, UserTextsAndStoredForms) {
    auto* statement = trace.script.Make<gcDoUserOp>();
    EXPECT_EQ(kit::Text(*statement), "User.???( 0 )");
    statement->operation = 1;
    statement->argument.SetChild(trace.script.Number(2.0f));
    EXPECT_EQ(kit::Text(*statement), "User.???( 2.000 )");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*statement));
    auto* value = trace.script.Make<gcValUserStatus>();
    value->user.SetChild(trace.script.Number(4.0f));
    EXPECT_EQ(kit::Text(*value), "User.???(  )") << "status 6 shows no user";
    value->status = 0;
    EXPECT_EQ(kit::Text(*value), "User.???( 4.000 )");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
}

}  // namespace
