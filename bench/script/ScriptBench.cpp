// The script interpreter against Lua 5.4 on the same work: 10000 passes of a
// loop of whole-number and float arithmetic, a comparison and a function call.
// Ours is a body built with the test kit and run through the event runner;
// Lua's is compiled once at set-up and called each benchmark iteration. Both
// are run once first and their results compared; a mismatch fails the program.
// After the run, each case's nanoseconds per loop pass and the ratio ours to
// Lua's are printed.
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitScript.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kPasses = 10000;

const char* const kLuaSource =
    "local function fn(p1, p2) return (p1 - p2) * 0.5 end "
    "return function() local t1, t2, t3, t4 = 0, 0.0, 0, 0 "
    "while t1 < 10000 do t3 = (t3 + t1 * 7) % 1000 t2 = fn(t1 * 0.25, t2) "
    "if t3 > 500 then t4 = t4 + 1 end t1 = t1 + 1 end return t1, t2, t3, t4 end";

struct Totals {
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0;
};

// while( [Temp1] < 10000 ) {
//   [Temp3] = ( [Temp3] + [Temp1] * 7 ) % 1000
//   [Temp2] = Fn( [Temp1] * 0.25, [Temp2] )
//   if( [Temp3] > 500 ) { [Temp4] += 1 }
//   [Temp1] += 1
// }
class OurScript {
public:
    OurScript() {
        kit::ScriptKit& k = kit;
        gcFunction* fn = k.Function("Fn", {k.Return(k.Binary(10, k.Binary(9, k.Param(1), k.Param(2)), k.Number(0.5f)))});
        body = k.Function(
            "Loop",
            {k.While(k.Binary(2, k.Temp(1), k.Number(kPasses)),
                     {k.Set(k.Temp(3), k.Binary(15, k.Binary(8, k.Temp(3), k.Binary(10, k.Temp(1), k.Number(7))),
                                                k.Number(1000))),
                      k.Set(k.Temp(2), k.Call(fn, {k.Binary(10, k.Temp(1), k.Number(0.25f)), k.Temp(2)})),
                      k.If(k.Binary(6, k.Temp(3), k.Number(500)),
                           {k.Set(k.Temp(4), k.Number(1), gcDoSetValue::kAdd)}),
                      k.Set(k.Temp(1), k.Number(1), gcDoSetValue::kAdd)})});
    }

    Totals Run() {
        gcEventParams params;
        params.InitWithArguments(0, 0, 0, 0);
        gcEventContext context;
        gcStatementList::RunWithArgs(&body->body, &context, &params);
        return {params.temp[0], params.temp[1], params.temp[2], params.temp[3]};
    }

private:
    kit::ScriptKit kit;
    gcFunction* body = nullptr;
};

class LuaScript {
public:
    LuaScript() : state(luaL_newstate()) {
        luaL_openlibs(state);
        if (luaL_loadstring(state, kLuaSource) != LUA_OK || lua_pcall(state, 0, 1, 0) != LUA_OK) {
            std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
            return;
        }
        loop = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    ~LuaScript() { lua_close(state); }

    bool IsReady() const { return loop != LUA_NOREF; }

    Totals Run() {
        lua_rawgeti(state, LUA_REGISTRYINDEX, loop);
        Totals totals;
        if (lua_pcall(state, 0, 4, 0) == LUA_OK) {
            totals = {lua_tonumber(state, -4), lua_tonumber(state, -3), lua_tonumber(state, -2), lua_tonumber(state, -1)};
        }
        lua_settop(state, 0);
        return totals;
    }

private:
    lua_State* state;
    int loop = LUA_NOREF;
};

OurScript* ours = nullptr;
LuaScript* lua = nullptr;

void BM_Script(benchmark::State& state) {
    for (auto _ : state) {
        Totals totals = ours->Run();
        benchmark::DoNotOptimize(totals);
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_Script)->Unit(benchmark::kMicrosecond);

void BM_Lua(benchmark::State& state) {
    for (auto _ : state) {
        Totals totals = lua->Run();
        benchmark::DoNotOptimize(totals);
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(BM_Lua)->Unit(benchmark::kMicrosecond);

// Keeps each case's CPU time per iteration for the closing lines.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;  // per loop pass

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                nanoseconds[run.benchmark_name()] = seconds * 1e9 / kPasses;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

bool SameWork(const Totals& a, const Totals& b) {
    return a.t1 == kPasses && b.t1 == kPasses && a.t3 == b.t3 && a.t4 == b.t4 &&
           std::fabs(a.t2 - b.t2) <= 1e-4 * std::fabs(b.t2);
}

}  // namespace

int main(int argc, char** argv) {
    OurScript ourScript;
    LuaScript luaScript;
    ours = &ourScript;
    lua = &luaScript;
    if (!luaScript.IsReady()) {
        return 1;
    }
    const Totals a = ourScript.Run();
    const Totals b = luaScript.Run();
    if (!SameWork(a, b)) {
        std::fprintf(stderr, "results differ: ours (%g, %g, %g, %g), Lua (%g, %g, %g, %g)\n", a.t1, a.t2, a.t3, a.t4,
                     b.t1, b.t2, b.t3, b.t4);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    const double script = recorder.nanoseconds["BM_Script"];
    const double reference = recorder.nanoseconds["BM_Lua"];
    std::printf("ns per loop pass: ours %.1f, Lua %.1f; ratio ours / Lua %.2f\n", script, reference,
                reference > 0 ? script / reference : 0.0);
    return 0;
}
