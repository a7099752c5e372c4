// Message dispatch of 200 state machine instances against the same machines
// in Lua 5.4, the peer only the script benchmarks link.
//
// The machines: a base B of four states (Base0 .. Base3) and two default
// handlers (M6, M7), and D over B, whose Over0 and Over1 override Base0 and
// Base1 and whose Own0 and Own1 are its own. Every state has six handlers,
// each body one assignment: D's states answer M0 .. M3 and M4 (a change to
// the next state of D's ring Over0, Own0, Over1, Own1), and either the
// "update" entry (Over0, Own0) or "state entered" (Over1, Own1); B's states
// answer M0 .. M3, M5 and "state left". Each iteration sends every instance
// the 16 messages of kOrder: six answered by D's state, four by the default
// handlers, four by the overridden base state (none in D's own states), M4,
// whose change runs "state left" and "state entered" and clears the "update"
// flag, and last the "update" entry, which sets the flag in Over1 and Own1.
//
// Lua's states are tables of handler functions whose metatable's __index
// falls back to the overridden base state, then to the default handlers; the
// whole iteration runs inside one Lua call. Before timing, both sides run the
// same iterations and must end with every instance in the same state, with
// the same "update" flag and the same count of handled messages, or the
// program exits 1. The timed loop of ours counts heap allocations: any one
// fails the program. The two cases alternate over several rounds; the program
// prints the medians in nanoseconds per message and their ratio.
#include "bench/script/RoundRecorder.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/data/StateMachineKit.h"
#include "tests/game/script/CountingAllocator.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kInstances = 200;
constexpr int kMessages = 16;
constexpr int kRounds = 5;
constexpr int kCheckIterations = 7;  // not a multiple of the ring, so the states differ between instances

// Message ids shared by both sides: 0 .. 2 the game's "Events" entries
// (entered, left, update), 3 .. 10 "Msgs" M0 .. M7.
constexpr int kEntered = 0, kLeft = 1, kUpdate = 2;
constexpr int M(int n) {
    return 3 + n;
}
constexpr std::array<int, kMessages> kOrder = {M(0), M(1), M(2), M(3), M(5), M(6), M(0), M(4),
                                               M(1), M(5), M(7), M(6), M(5), M(7), M(5), kUpdate};

// One instance's end: the index in D's ring and the "update" flag.
struct End {
    int state = -1;
    bool suspended = false;
    bool operator==(const End&) const = default;
};

// The handlers run, both sides' instances together: counting ones, "state left" and "state entered".
struct Totals {
    double handled = 0, entered = 0;
    bool operator==(const Totals&) const = default;
};

class OurMachines {
public:
    OurMachines() {
        gcStateMachine* b = kit.Machine("B");
        gcState* base[4] = {};
        for (uint32_t i = 0; i < 4; ++i) {
            base[i] = kit.State(b, ("Base" + std::to_string(i)).c_str(), i);
            for (int m : {M(0), M(1), M(2), M(3), M(5)}) Counting(kit.Handler(base[i], Ref(m), kRunScript));
            Entering(kit.Handler(base[i], Ref(kLeft), kRunScript));
        }
        for (int m : {M(6), M(7)}) Counting(kit.Default(b, Ref(m), kRunScript));
        b->startState = base[0]->GetRef();
        machine = kit.Machine("D", b);
        ring[0] = kit.State(machine, "Over0", 0, base[0]->GetRef());
        ring[1] = kit.State(machine, "Own0", 2);
        ring[2] = kit.State(machine, "Over1", 1, base[1]->GetRef());
        ring[3] = kit.State(machine, "Own1", 3);
        machine->startState = ring[0]->GetRef();
        for (int i = 0; i < 4; ++i) {
            for (int m : {M(0), M(1), M(2), M(3)}) Counting(kit.Handler(ring[i], Ref(m), kRunScript));
            kit.Handler(ring[i], Ref(M(4)), gcStateHandlerBase::kChangeState)->target =
                ring[(i + 1) % 4]->GetRef();
            if (i < 2) {
                Counting(kit.Handler(ring[i], Ref(kUpdate), kRunScript));
            } else {
                Entering(kit.Handler(ring[i], Ref(kEntered), kRunScript));
            }
        }
        b->BuildStateTable();
        machine->BuildStateTable();
        for (int i = 0; i < kMessages; ++i) order[i] = Ref(kOrder[i]);
        Reset();
    }

    bool Reset() {
        for (int i = 0; i < kInstances; ++i) {
            const cEntryRef start = ring[i % 4]->GetRef();
            if (!instances[i].SetUp(machine->GetHandle(), &start)) return false;
        }
        handled->value = 0.0f;
        entered->value = 0.0f;
        return true;
    }

    void Iterate() {
        for (int i = 0; i < kInstances; ++i) {
            for (const cEntryRef& message : order) instances[i].HandleMessage(message, params, context);
        }
    }

    End EndOf(int i) const {
        End end;
        for (int s = 0; s < 4; ++s) {
            if (gcStateRef{instances[i].currentState} == ring[s]->GetRef()) end.state = s;
        }
        end.suspended = (instances[i].flags & gcStateMachineInstance::kSuspended) != 0;
        return end;
    }

    Totals Counts() const { return {handled->value, entered->value}; }

private:
    static constexpr int32_t kRunScript = gcStateHandlerBase::kRunScript;

    cEntryRef Ref(int id) const { return id < 3 ? kit::MachineKit::Event(id) : kit.Message(id - 3); }
    // Handler bodies run on a copy of the parameters, so they count into variables.
    void Counting(gcStateHandlerBase* handler) {
        kit.Script(handler,
                   {kit.script.Set(kit.script.Var(handled), kit.script.Number(1), gcDoSetValue::kAdd)});
    }
    void Entering(gcStateHandlerBase* handler) {
        kit.Script(handler,
                   {kit.script.Set(kit.script.Var(entered), kit.script.Number(1), gcDoSetValue::kAdd)});
    }

    kit::MachineKit kit;
    gcVariable* handled = kit.script.Variable("Handled");
    gcVariable* entered = kit.script.Variable("Entered");
    gcStateMachine* machine = nullptr;
    gcState* ring[4] = {};
    cEntryRef order[kMessages];
    gcEventContext context;
    std::array<gcStateMachineInstance, kInstances> instances;
    gcEventParams params;
};

// The machines of OurMachines in Lua; the chunk returns make (the instances
// in their starting states), iterate and report (of instance k, or the totals for 0).
const char* const kLuaSource = R"(
local ENTERED, LEFT, UPDATE = 0, 1, 2
local function M(n) return 3 + n end
local order = {M(0), M(1), M(2), M(3), M(5), M(6), M(0), M(4), M(1), M(5), M(7), M(6), M(5), M(7), M(5), UPDATE}
local handled, entered = 0, 0
local function counting() handled = handled + 1 end
local function entering() entered = entered + 1 end
local defaults = {[M(6)] = counting, [M(7)] = counting}
local toDefaults = {__index = defaults}
local base = {}
for s = 1, 4 do
  base[s] = setmetatable({[M(0)] = counting, [M(1)] = counting, [M(2)] = counting, [M(3)] = counting,
                          [M(5)] = counting, [LEFT] = entering}, toDefaults)
end
local ring = {}
for s = 1, 4 do
  local state = {[M(0)] = counting, [M(1)] = counting, [M(2)] = counting, [M(3)] = counting, id = s - 1}
  state[M(4)] = function(i) i.pending = state.next end
  if s <= 2 then state[UPDATE] = counting else state[ENTERED] = entering end
  local parent = (s == 1 and base[1]) or (s == 3 and base[2]) or nil
  ring[s] = setmetatable(state, parent and {__index = parent} or toDefaults)
end
for s = 1, 4 do ring[s].next = ring[s % 4 + 1] end

local function send(i, message)
  local state = i.state
  local handler = state[message]
  if message == UPDATE then i.suspended = handler == nil end
  if handler then handler(i) end
  local nextState = i.pending
  if nextState then
    i.pending = false
    local left = state[LEFT]
    if left then left(i) end
    i.state = nextState
    i.suspended = false
    local entered = nextState[ENTERED]
    if entered then entered(i) end
  end
end

local instances = {}
local function make(count)
  for k = 1, count do
    instances[k] = {state = ring[(k - 1) % 4 + 1], suspended = false, pending = false}
  end
  handled, entered = 0, 0
end
local function iterate()
  for k = 1, #instances do
    local i = instances[k]
    for m = 1, #order do send(i, order[m]) end
  end
end
local function report(k)
  if k == 0 then return handled, entered end
  local i = instances[k]
  return i.state.id, i.suspended
end
return make, iterate, report
)";

class LuaMachines {
public:
    LuaMachines() : state(luaL_newstate()) {
        luaL_openlibs(state);
        if (luaL_loadstring(state, kLuaSource) != LUA_OK || lua_pcall(state, 0, 3, 0) != LUA_OK) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
            return;
        }
        report = luaL_ref(state, LUA_REGISTRYINDEX);
        iterate = luaL_ref(state, LUA_REGISTRYINDEX);
        make = luaL_ref(state, LUA_REGISTRYINDEX);
        ready = Reset();
    }
    ~LuaMachines() { lua_close(state); }

    bool IsReady() const { return ready; }

    bool Reset() {
        lua_rawgeti(state, LUA_REGISTRYINDEX, make);
        lua_pushinteger(state, kInstances);
        return Call(1, 0);
    }

    void Iterate() {
        lua_rawgeti(state, LUA_REGISTRYINDEX, iterate);
        Call(0, 0);
    }

    End EndOf(int i) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, report);
        lua_pushinteger(state, i + 1);
        End end;
        if (Call(1, 2)) end = {static_cast<int>(lua_tointeger(state, -2)), lua_toboolean(state, -1) != 0};
        lua_settop(state, 0);
        return end;
    }

    Totals Counts() {
        lua_rawgeti(state, LUA_REGISTRYINDEX, report);
        lua_pushinteger(state, 0);
        Totals totals;
        if (Call(1, 2)) totals = {lua_tonumber(state, -2), lua_tonumber(state, -1)};
        lua_settop(state, 0);
        return totals;
    }

private:
    bool Call(int arguments, int results) {
        if (lua_pcall(state, arguments, results, 0) == LUA_OK) return true;
        std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
        lua_settop(state, 0);
        return false;
    }

    lua_State* state;
    int make = LUA_NOREF, iterate = LUA_NOREF, report = LUA_NOREF;
    bool ready = false;
};

OurMachines* ours = nullptr;
LuaMachines* lua = nullptr;
bool allocated = false;

void BM_StateMachines(benchmark::State& state) {
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (auto _ : state) ours->Iterate();
    CountingHeapAllocations() = false;
    if (CountedHeapAllocations() != 0) {
        allocated = true;
        state.SkipWithError("the dispatch allocated");
    }
    state.SetItemsProcessed(state.iterations() * kInstances * kMessages);
}
BENCHMARK(BM_StateMachines)->Unit(benchmark::kMicrosecond);

void BM_Lua(benchmark::State& state) {
    for (auto _ : state) lua->Iterate();
    state.SetItemsProcessed(state.iterations() * kInstances * kMessages);
}
BENCHMARK(BM_Lua)->Unit(benchmark::kMicrosecond);

// Runs both sides the same iterations from their starting states and compares every instance.
bool SameEnds(OurMachines& a, LuaMachines& b) {
    if (!a.Reset() || !b.Reset()) return false;
    for (int i = 0; i < kCheckIterations; ++i) {
        a.Iterate();
        b.Iterate();
    }
    for (int i = 0; i < kInstances; ++i) {
        const End x = a.EndOf(i);
        const End y = b.EndOf(i);
        if (x.state < 0 || !(x == y)) {
            std::fprintf(
                stderr,
                "instance %d differs: ours (state %d, update flag %d), Lua (state %d, update flag %d)\n", i,
                x.state, x.suspended, y.state, y.suspended);
            return false;
        }
    }
    const Totals x = a.Counts();
    const Totals y = b.Counts();
    if (!(x == y) || x.handled == 0 || x.entered == 0) {
        std::fprintf(stderr, "handlers run differ: ours (%g counted, %g left or entered), Lua (%g, %g)\n",
                     x.handled, x.entered, y.handled, y.entered);
        return false;
    }
    return a.Reset() && b.Reset();
}

}  // namespace

int main(int argc, char** argv) {
    OurMachines ourMachines;
    LuaMachines luaMachines;
    ours = &ourMachines;
    lua = &luaMachines;
    if (!luaMachines.IsReady() || !SameEnds(ourMachines, luaMachines)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RoundRecorder recorder(kInstances * kMessages);
    // Rounds of one run each, ours then Lua's, so both see the same load.
    for (int round = 0; round < kRounds; ++round) benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    if (allocated) {
        std::fprintf(stderr, "the dispatch allocated in the timed loop\n");
        return 1;
    }
    const double a = recorder.Median("BM_StateMachines");
    const double b = recorder.Median("BM_Lua");
    std::printf(
        "ns per message (medians of %d rounds): ours %.1f, Lua %.1f; ratio ours / Lua %.2f; load %.2f\n",
        kRounds, a, b, b > 0 ? a / b : 0.0, bench::LoadAverage());
    return a > 0 && b > 0 ? 0 : 1;
}
