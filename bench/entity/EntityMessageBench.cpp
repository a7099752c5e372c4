// Entity messages through the SendMessage statement against the same work in
// Lua 5.4, the peer only the script benchmarks link.
//
// Ours: 200 entities whose controller's machine 0 answers the message (an
// entry of a script enumeration) with one assignment, adding 1 to a variable;
// BM_Send evaluates one statement per entity (Send, level 0, two number
// Params). BM_PostAndDispatch posts the same 200 messages and delivers them
// with one DispatchQueuedEntityMessages. Lua: 200 entity tables, each with a
// state whose message table holds the handler, called with the two
// arguments. Before timing every side runs once and each handler must have
// run once per entity (the program exits 1 otherwise); the timed loops of ours
// count heap allocations, and any one fails the program. The cases alternate
// over several rounds; the program prints the medians in nanoseconds per
// message and the two ratios, Send / Lua and Post with dispatch / Send.
#include "bench/script/RoundRecorder.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/entity/gcDoEntitySendMessage.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityMessages.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/game/script/CountingAllocator.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kEntities = 200;
constexpr int kRounds = 5;

class OurEntities {
public:
    OurEntities() {
        auto* entry = new gcEnumerationEntry;
        entry->SetName("Ping");
        message = messages->AddEntry(entry);
        gcStateMachine* machine = world.MakeMachine("answers", {0x10001u}, 0x10001u);
        gcState* state = machine->FindState(0x10001u, 0);
        auto* handler = new gcStateHandler(state);
        handler->message = gcEnumerationEntryRef{message};
        handler->kind = gcStateHandlerBase::kRunScript;
        auto* script = new gcEvent(handler);
        script->list.Append(kit.Set(kit.Var(handled), kit.Number(1), gcDoSetValue::kAdd));
        handler->script.Set(script);
        if (state->handlers.Resize(1)) state->handlers.SetElement(0, handler);
        machine->BuildStateTable();
        gcEntityTemplate* entityTemplate = world.MakeTemplate("listener");
        if (entityTemplate->controllerTemplates.Resize(1)) {
            auto* controller = new kit::TestControllerTemplate;
            controller->stateMachines[0] = machine->GetHandle();
            entityTemplate->controllerTemplates.SetElement(0, controller);
        }
        kit::TestController::recording = false;
        for (int i = 0; i < kEntities; ++i) {
            gcEntity* entity = world.Place(entityTemplate, "listener");
            sends.push_back(Statement(entity, gcDoEntitySendMessage::kSend));
            posts.push_back(Statement(entity, gcDoEntitySendMessage::kPost));
        }
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    ~OurEntities() { gcScriptFrame::Pop(frame); }

    void Send() {
        for (auto& statement : sends) statement->Evaluate();
    }
    void PostAndDispatch() {
        for (auto& statement : posts) statement->Evaluate();
        DispatchQueuedEntityMessages();
    }
    float Handled() const { return handled->value; }
    void Reset() { handled->value = 0.0f; }

private:
    std::unique_ptr<gcDoEntitySendMessage> Statement(gcEntity* receiver, int32_t delivery) const {
        auto statement = std::make_unique<gcDoEntitySendMessage>();
        statement->entity.objectSelector.kind = gcObjectSelector::kExplicit;
        statement->entity.objectSelector.object = receiver->GetHandle();
        statement->message.entry = gcEnumerationEntryRef{message};
        statement->delivery = delivery;
        for (uint32_t i = 0; i < 2; ++i) {
            auto* number = new gcValNumber(statement.get());
            number->value = float(i + 2);
            statement->SetChild(i, number);
        }
        return statement;
    }

    kit::ScriptKit kit;
    kit::EntityWorld world;
    gcVariable* handled = kit.Variable("Handled");
    gcEnumeration* messages = world.MakeObject<gcEnumeration>("Msgs");
    cEntryRef message;
    std::vector<std::unique_ptr<gcDoEntitySendMessage>> sends, posts;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};

// The entities in Lua; the chunk returns send (every entity's message once)
// and handled (the count, set to 0 by a call with true).
const char* const kLuaSource = R"(
local MESSAGE = 20
local handled = 0
local state = {messages = {[MESSAGE] = function(entity, a, b) handled = handled + 1 end}}
local entities = {}
for k = 1, 200 do entities[k] = {state = state} end
local function send()
  for k = 1, #entities do
    local entity = entities[k]
    local handler = entity.state.messages[MESSAGE]
    if handler then handler(entity, 2, 3) end
  end
end
local function count(reset)
  local value = handled
  if reset then handled = 0 end
  return value
end
return send, count
)";

class LuaEntities {
public:
    LuaEntities() : state(luaL_newstate()) {
        luaL_openlibs(state);
        if (luaL_loadstring(state, kLuaSource) != LUA_OK || lua_pcall(state, 0, 2, 0) != LUA_OK) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
            return;
        }
        count = luaL_ref(state, LUA_REGISTRYINDEX);
        send = luaL_ref(state, LUA_REGISTRYINDEX);
        ready = true;
    }
    ~LuaEntities() { lua_close(state); }

    bool IsReady() const { return ready; }
    void Send() {
        lua_rawgeti(state, LUA_REGISTRYINDEX, send);
        if (lua_pcall(state, 0, 0, 0) != LUA_OK) lua_settop(state, 0);
    }
    double Handled(bool reset) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, count);
        lua_pushboolean(state, reset);
        double value = -1.0;
        if (lua_pcall(state, 1, 1, 0) == LUA_OK) value = lua_tonumber(state, -1);
        lua_settop(state, 0);
        return value;
    }

private:
    lua_State* state;
    int send = LUA_NOREF, count = LUA_NOREF;
    bool ready = false;
};

OurEntities* ours = nullptr;
LuaEntities* lua = nullptr;
bool allocated = false;

template <void (OurEntities::*Run)()>
void Ours(benchmark::State& state) {
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (auto _ : state) (ours->*Run)();
    CountingHeapAllocations() = false;
    if (CountedHeapAllocations() != 0) {
        allocated = true;
        state.SkipWithError("the messages allocated");
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_Send(benchmark::State& state) {
    Ours<&OurEntities::Send>(state);
}
BENCHMARK(BM_Send)->Unit(benchmark::kMicrosecond);

void BM_PostAndDispatch(benchmark::State& state) {
    Ours<&OurEntities::PostAndDispatch>(state);
}
BENCHMARK(BM_PostAndDispatch)->Unit(benchmark::kMicrosecond);

void BM_Lua(benchmark::State& state) {
    for (auto _ : state) lua->Send();
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Lua)->Unit(benchmark::kMicrosecond);

// Each side once: every entity's handler ran once.
bool EveryHandlerRanOnce(OurEntities& a, LuaEntities& b) {
    a.Reset();
    a.Send();
    const float sent = a.Handled();
    a.Reset();
    a.PostAndDispatch();
    const float posted = a.Handled();
    b.Handled(true);
    b.Send();
    const double peer = b.Handled(true);
    if (sent != kEntities || posted != kEntities || peer != kEntities) {
        std::fprintf(stderr, "handlers run: sent %g, posted %g, Lua %g (of %d)\n", double(sent), double(posted),
                     peer, kEntities);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    OurEntities ourEntities;
    LuaEntities luaEntities;
    ours = &ourEntities;
    lua = &luaEntities;
    if (!luaEntities.IsReady() || !EveryHandlerRanOnce(ourEntities, luaEntities)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RoundRecorder recorder(kEntities);
    for (int round = 0; round < kRounds; ++round) benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    if (allocated) {
        std::fprintf(stderr, "the messages allocated in the timed loop\n");
        return 1;
    }
    const double send = recorder.Median("BM_Send");
    const double post = recorder.Median("BM_PostAndDispatch");
    const double peer = recorder.Median("BM_Lua");
    std::printf(
        "ns per message (medians of %d rounds): Send %.1f, Post and dispatch %.1f, Lua %.1f; "
        "Send / Lua %.2f (target 1.5), Post / Send %.2f (target 2); load %.2f\n",
        kRounds, send, post, peer, peer > 0 ? send / peer : 0.0, send > 0 ? post / send : 0.0, bench::LoadAverage());
    return send > 0 && post > 0 && peer > 0 ? 0 : 1;
}
