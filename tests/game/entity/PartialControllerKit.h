/*
 * Builds one entity whose controllers can be told apart by the number their machines answer. Setup
 * fills the template first, with two machines on the main controller and three partial templates,
 * and then places the entity from it. Activation hooks of the partials write to the shared entity
 * log under their template's label. A script frame with the entity as initiator stays pushed from
 * setup to teardown, so statements can be evaluated directly in a test body.
 */
#pragma once
// An entity with machines on its controller and on three partial
// controllers, for the statements that talk to them: "e" runs machines m0
// and m1 (answering 10 and 11); its partial controllers "upper" and "lower"
// (entries of "Parts") and "eyes" (of "Looks") each run a machine of their
// name answering 21, 22 and 23 and log their hooks as "hook NAME on|off".
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Partial controller that reports its activation and deactivation in the entity log.
class HookPartialController final : public gcPartialEntityController {
public:
    explicit HookPartialController(cBase* owner = nullptr) : gcPartialEntityController(owner) {}
    BRZ_DECLARE_CLASS(HookPartialController);
    void OnActivated() override { Log("on"); }
    void OnDeactivated() override { Log("off"); }

private:
    void Log(const char* what) const;
};

// Template that carries the label its controllers log under.
class HookPartialTemplate final : public gcPartialEntityControllerTemplate {
public:
    std::string label;
    explicit HookPartialTemplate(cBase* owner = nullptr) : gcPartialEntityControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(HookPartialTemplate);
    void CopyFrom(const cBase* other) override {
        if (const HookPartialTemplate* source = Cast(other)) CopyPartialFrom(*source);
    }
    // Ties the template to its controller class, which is what makes the cast in Log valid.
    cType* GetControllerType() const override { return HookPartialController::GetStaticType(); }
};

// Defined here rather than in the class because it needs the complete HookPartialTemplate to read
// label.
inline void HookPartialController::Log(const char* what) const {
    const auto* source = static_cast<const HookPartialTemplate*>(controllerTemplate);
    kit::EntityLog().push_back("hook " + source->label + " " + what);
}

class PartialControllers : public testing::Test {
protected:
    using Lines = std::vector<std::string>;

    void SetUp() override {
        InstallEntityServiceEntries();
        parts = world.MakeObject<gcEnumeration>("Parts");
        looks = world.MakeObject<gcEnumeration>("Looks");
        upperEntry = AddEntry(parts, "upper");
        lowerEntry = AddEntry(parts, "lower");
        eyesEntry = AddEntry(looks, "eyes");
        entityTemplate = world.MakeTemplate("talker");
        // The template has to be complete before Place is called on it.
        EXPECT_TRUE(entityTemplate->controllerTemplates.Resize(1));
        auto* controller = new kit::TestControllerTemplate;
        controller->stateMachines[0] = world.MakeMachine("m0", {0x10001u}, 0x10001u, 10.0f)->GetHandle();
        controller->stateMachines[1] = world.MakeMachine("m1", {0x10002u}, 0x10002u, 11.0f)->GetHandle();
        entityTemplate->controllerTemplates.SetElement(0, controller);
        // The order fixes the template's indexes: 0 is upper, 1 is lower, 2 is eyes.
        AddPartial("upper", upperEntry, 21.0f);
        AddPartial("lower", lowerEntry, 22.0f);
        AddPartial("eyes", eyesEntry, 23.0f);
        entity = world.Place(entityTemplate, "e");
        context.initiator = entity;
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        // Cleared last, so tests see no lines that setup itself produced.
        kit::EntityLog().clear();
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        // The flags are global and MakeRemote changes them, so they are put back for the next
        // test.
        NetworkSessionFlags = 0;
    }

    static cEntryRef AddEntry(gcEnumeration* enumeration, const char* name) {
        auto* entry = new gcEnumerationEntry;
        entry->SetName(name);
        return enumeration->AddEntry(entry);
    }
    // Adds one partial template whose label, entry and machine belong to the same name; answer is
    // the number its machine gives.
    void AddPartial(const char* name, const cEntryRef& entry, float answer) {
        auto* partial = new HookPartialTemplate;
        partial->label = name;
        partial->name = entry;
        partial->stateMachine = world.MakeMachine(name, {1}, 1, answer)->GetHandle();
        cObjectArray& list = entityTemplate->partialControllerTemplates;
        // Grows the list by one and fills the new last place: with two present it becomes three
        // and index 2 is set.
        EXPECT_TRUE(list.Resize(list.GetCount() + 1));
        list.SetElement(list.GetCount() - 1, partial);
    }
    // Returns the entity's partial controller at that index, cast to the base class.
    gcPartialEntityController* Partial(uint32_t index) const {
        return gcPartialEntityController::Cast(entity->partialControllers.GetElement(index));
    }
    // Another machine controls the entity.
    void MakeRemote() {
        // Needs both halves: a running session and an owner number on the entity.
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        entity->networkOwner = 1;
    }

    kit::EntityWorld world;
    gcEnumeration* parts = nullptr;
    gcEnumeration* looks = nullptr;
    cEntryRef upperEntry, lowerEntry, eyesEntry;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* entity = nullptr;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};
