// The entity loop statement over 200 active entities, half of them of the
// category it asks for, with one assignment per match as its body, against
// Lua 5.4 doing the same work (200 tables with a category field, a for loop
// with the test and one assignment) in the same run, the two alternated by
// Google Benchmark's registration order. Items are entities visited. The
// program first checks both count 100 matches a pass.
#include "bench/BenchRatio.h"
#include "game/entity/gcDoEntityForEach.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>

namespace {

constexpr int kEntities = 200;

const char* const kLuaSource =
    "local entities = {} "
    "for i = 1, 200 do entities[i] = { category = (i % 2 == 0) and 1 or 2 } end "
    "return function() local count = 0 "
    "for i = 1, #entities do if entities[i].category == 1 then count = count + 1 end end "
    "return count end";

class OurLoop {
public:
    OurLoop() {
        kinds = world.MakeScriptObject("Kinds");
        gcEntityTemplate* templates[2] = {world.MakeTemplate("wanted"), world.MakeTemplate("other")};
        for (uint32_t i = 0; i < 2; ++i) {
            if (templates[i]->categories.Resize(1)) templates[i]->categories[0] = cEntryRef{kinds->GetHandle(), 0x10001u + i};
        }
        for (int i = 0; i < kEntities; ++i) world.Place(templates[i % 2], "entity")->SetActive(true);
        loop.filter.kind = gcEntityFilter::kAnyCategory;
        if (loop.filter.categories.Resize(1)) loop.filter.categories[0] = cEntryRef{kinds->GetHandle(), 0x10001u};
        kit::ScriptKit::Append(loop.body, {script.Set(script.Temp(1), script.Number(1.0f), gcDoSetValue::kAdd)});
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    ~OurLoop() { gcScriptFrame::Pop(frame); }
    float Run() {
        params.temp[0] = 0.0f;
        loop.Evaluate();
        return params.temp[0];
    }

private:
    kit::EntityWorld world;
    kit::ScriptKit script;
    kit::FakeScriptObject* kinds = nullptr;
    gcDoEntityForEach loop;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};

class LuaLoop {
public:
    LuaLoop() : state(luaL_newstate()) {
        luaL_openlibs(state);
        ready = luaL_loadstring(state, kLuaSource) == LUA_OK && lua_pcall(state, 0, 1, 0) == LUA_OK;
        if (ready) loop = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    ~LuaLoop() { lua_close(state); }
    bool IsReady() const { return ready; }
    double Run() {
        lua_rawgeti(state, LUA_REGISTRYINDEX, loop);
        double count = -1;
        if (lua_pcall(state, 0, 1, 0) == LUA_OK) count = lua_tonumber(state, -1);
        lua_settop(state, 0);
        return count;
    }

private:
    lua_State* state;
    int loop = LUA_NOREF;
    bool ready = false;
};

OurLoop* ours = nullptr;
LuaLoop* lua = nullptr;

void BM_ForEach(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ours->Run());
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_ForEach);

void BM_Lua(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lua->Run());
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_Lua);

}  // namespace

int main(int argc, char** argv) {
    OurLoop ourLoop;
    LuaLoop luaLoop;
    ours = &ourLoop;
    lua = &luaLoop;
    if (!luaLoop.IsReady()) return 1;
    const float a = ourLoop.Run();
    const double b = luaLoop.Run();
    if (a != 100.0f || b != 100.0) {
        std::fprintf(stderr, "bodies run: ours %g, Lua %g; 100 expected\n", a, b);
        return 1;
    }
    return bench::RunWithRatios(argc, argv, {{"BM_ForEach", "BM_Lua"}});
}
