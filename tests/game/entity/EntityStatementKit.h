#pragma once
// What the entity loop tests share: a running frame, a spy statement that
// records the Iterator it sees (and may set the return or break flag), and
// named entities of two category templates.
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Records "iterator name" into seen, then runs after and answers value.
class SpyStatement final : public gcAction {
public:
    std::vector<std::string>* seen = nullptr;
    std::function<void(gcEventParams&)> after;
    float value = 0.0f;

    void CopyFrom(const cBase*) override {}

    float Evaluate() override {
        gcEventParams* params = gcScriptFrame::GetParams();
        seen->push_back(kit::NameOf(params->iterator));
        if (after) after(*params);
        params->result = value;
        return value;
    }
};

class EntityStatementTest : public testing::Test {
protected:
    void SetUp() override {
        InstallEntityServiceEntries();  // the references ask the entity who controls it
        kinds = world.MakeScriptObject("Kinds");
        red = world.MakeTemplate("red");
        blue = world.MakeTemplate("blue");
        ASSERT_TRUE(red->categories.Resize(1));
        red->categories[0] = Category(1);
        ASSERT_TRUE(blue->categories.Resize(2));
        blue->categories[0] = Category(1);
        blue->categories[1] = Category(2);
        params.iterator = &outer;
        outer.SetName("outer");
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
    }

    cEntryRef Category(uint32_t slot) const { return cEntryRef{kinds->GetHandle(), 0x10000u | slot}; }
    gcEntity* Active(gcEntityTemplate* t, const char* name) {
        gcEntity* entity = world.Place(t, name);
        entity->SetActive(true);
        return entity;
    }
    // A spy appended to list; the list owns it from then on.
    SpyStatement* Spy(gcStatementList& list, float value = 0.0f, std::function<void(gcEventParams&)> after = {}) {
        auto* spy = new SpyStatement;
        spy->seen = &seen;
        spy->value = value;
        spy->after = std::move(after);
        list.Append(spy);
        return spy;
    }

    kit::EntityWorld world{true};
    kit::FakeScriptObject* kinds = nullptr;
    gcEntityTemplate* red = nullptr;
    gcEntityTemplate* blue = nullptr;
    kit::FakeScriptObject outer;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    std::vector<std::string> seen;
};
