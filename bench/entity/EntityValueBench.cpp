// Two entity values, each evaluated for 200 entity pairs inside one script
// expression that sums them: the distance between two entities (3-D) and an
// entity variable, against Lua 5.4 doing the same work in the same run (200
// tables with x, y, z and a variables table; math.sqrt of the squared
// difference; a field read), the cases alternated by their registration
// order. Items are evaluations. The program first checks that both sides
// give the same sums.
#include "bench/BenchRatio.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntitySlotValues.h"
#include "game/entity/gcEntitySpaceValues.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The Lua source repeats this count as the literals 199 and 200, and main's 19900 is the sum of 0
// to 199, so a new value here needs all three changed.
constexpr int kPairs = 200;
constexpr int kAdd = 8;

// Entity i stands at (i, 2i, 0) with variable 0 = i; pair i is (i, (i + 1) % 200).
const char* const kLuaSource =
    "local entities = {} "
    "for i = 0, 199 do entities[i + 1] = { x = i, y = 2 * i, z = 0, variables = { i } } end "
    "local function distances() local sum = 0 "
    "for i = 1, 200 do local a, b = entities[i], entities[i % 200 + 1] "
    "local dx, dy, dz = b.x - a.x, b.y - a.y, b.z - a.z "
    "sum = sum + math.sqrt(dx * dx + dy * dy + dz * dz) end return sum end "
    "local function variables() local sum = 0 "
    "for i = 1, 200 do sum = sum + entities[i].variables[1] end return sum end "
    "return distances, variables";

// Works the distance sum out without either engine. Pair i differs by (d, 2d, 0), so its length is
// sqrt(5) * |d|: d is 1 for the first 199 pairs and -199 for the last, which gives sqrt(5) * 398,
// about 889.955.
double ExpectedDistances() {
    double sum = 0.0;
    for (int i = 0; i < kPairs; ++i) {
        const double d = double(((i + 1) % kPairs) - i);
        sum += std::sqrt(5.0 * d * d);
    }
    return sum;
}

// Places the entities and builds both expression trees once, in the constructor, so that a timed
// call to Distances or Variables does nothing but evaluate a finished tree.
class OurValues {
public:
    OurValues() {
        // The entry is added before the value record and GetEntryRef(0) use the enumeration. With
        // one entry, each entity has a single variable, the one reached below as variables[0][0].
        enumeration = world.MakeObject<gcEnumeration>("Values");
        enumeration->AddEntry(new gcEnumerationEntry);
        gcEntityTemplate* t = world.MakeTemplate("valued");
        kit::AddValueRecord(t->variables, enumeration->GetHandle(), {0.0f});
        for (int i = 0; i < kPairs; ++i) {
            gcEntity* entity = world.Place(t, "entity");
            cTransform at = TransformIdentity();
            at.translation = cVector3{float(i), float(2 * i), 0.0f, 0.0f};
            entity->SetTransform(at, true);
            // Holding whole numbers makes the total exact: 0 + 1 + ... + 199 = 19900, and each
            // partial sum fits a float without rounding, so main can compare with no tolerance.
            entity->variables[0][0] = float(i);
            entities.push_back(entity);
        }
        std::vector<gcExpression*> distanceLeaves, variableLeaves;
        for (int i = 0; i < kPairs; ++i) {
            auto* distance = script.Make<gcValEntityDistance>();
            Explicit(distance->target, entities[size_t(i)]);
            // The remainder wraps the last pair round to (199, 0), matching entities[i % 200 + 1]
            // in the Lua source.
            Explicit(distance->second, entities[size_t((i + 1) % kPairs)]);
            distanceLeaves.push_back(distance);
            auto* variable = script.Make<gcValEntityVariable>();
            Explicit(variable->target, entities[size_t(i)]);
            variable->entry.entry = enumeration->GetEntryRef(0);
            variableLeaves.push_back(variable);
        }
        distances = Sum(distanceLeaves);
        variables = Sum(variableLeaves);
        // Push takes the addresses of the context and params, so these are members that live as
        // long as the frame. The frame stays pushed until the destructor, and evaluations run
        // inside it.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    ~OurValues() {
        // A destructor's body runs before its members are destroyed, so the frame is popped and
        // the two roots are deleted while the world, script kit, context and params still exist.
        gcScriptFrame::Pop(frame);
        delete distances;
        delete variables;
    }
    float Distances() { return distances->Evaluate(); }
    float Variables() { return variables->Evaluate(); }

private:
    // Ties the reference to one given entity by its handle. The kind and the object are set
    // together, since the handle is meant for the explicit kind.
    static void Explicit(gcDesiredEntity& reference, const gcEntity* entity) {
        reference.objectSelector.kind = gcObjectSelector::kExplicit;
        reference.objectSelector.object = entity->GetHandle();
    }
    // A balanced tree of additions over the leaves.
    gcExpression* Sum(std::vector<gcExpression*> level) {
        // Each pass pairs neighbours and roughly halves the level: 200, 100, 50, 25, 13, 7, 4, 2,
        // 1. The tree is therefore 8 additions deep, where a plain chain would nest 199.
        while (level.size() > 1) {
            std::vector<gcExpression*> next;
            for (size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(script.Binary(kAdd, level[i], level[i + 1]));
            // An odd level carries its last node up unpaired, as when 25 nodes become 12 sums and
            // one leftover; without this its value would drop out of the total.
            if (level.size() % 2 != 0) next.push_back(level.back());
            level = next;
        }
        // Needs at least one leaf to start with, because front() of an empty vector is undefined.
        return level.front();
    }

    kit::EntityWorld world;
    kit::ScriptKit script;
    gcEnumeration* enumeration = nullptr;
    std::vector<gcEntity*> entities;
    gcExpression* distances = nullptr;
    gcExpression* variables = nullptr;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};

class LuaValues {
public:
    LuaValues() : state(luaL_newstate()) {
        luaL_openlibs(state);
        // The chunk is loaded, then run to return its two functions. If loading fails, the &&
        // skips the call and ready stays false.
        ready = luaL_loadstring(state, kLuaSource) == LUA_OK && lua_pcall(state, 0, 2, 0) == LUA_OK;
        if (ready) {
            // luaL_ref pops the top of the stack. The chunk returns distances and then variables,
            // so variables is on top and has to be taken first; the other order would swap the two
            // functions.
            variables = luaL_ref(state, LUA_REGISTRYINDEX);
            distances = luaL_ref(state, LUA_REGISTRYINDEX);
        }
    }
    ~LuaValues() { lua_close(state); }
    bool IsReady() const { return ready; }
    double Distances() { return Call(distances); }
    double Variables() { return Call(variables); }

private:
    // Runs one stored function and returns its number. A failed call gives -1, which neither
    // expected sum can equal, so main's check catches it.
    double Call(int function) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, function);
        double sum = -1;
        if (lua_pcall(state, 0, 1, 0) == LUA_OK) sum = lua_tonumber(state, -1);
        // Clears the result, or the error message after a failure, so repeated calls don't pile
        // values up on the Lua stack.
        lua_settop(state, 0);
        return sum;
    }

    lua_State* state;
    int distances = LUA_NOREF;
    int variables = LUA_NOREF;
    bool ready = false;
};

// Benchmark functions receive only their State, so they reach both sides through these pointers,
// which main sets to its own locals before the run.
OurValues* ours = nullptr;
LuaValues* lua = nullptr;

void BM_Distance(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ours->Distances());
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Distance);

void BM_LuaDistance(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lua->Distances());
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_LuaDistance);

void BM_Variable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ours->Variables());
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_Variable);

void BM_LuaVariable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lua->Variables());
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_LuaVariable);

}  // namespace

int main(int argc, char** argv) {
    OurValues ourValues;
    LuaValues luaValues;
    ours = &ourValues;
    lua = &luaValues;
    // Leaves before any call is made, as both references are still LUA_NOREF when the script did
    // not load.
    if (!luaValues.IsReady()) return 1;
    const double expected = ExpectedDistances();
    const float distances = ourValues.Distances();
    const double luaDistances = luaValues.Distances();
    const float variables = ourValues.Variables();
    const double luaVariables = luaValues.Variables();
    // The float distances may be off by one part in a thousand, about 0.89 here, to allow for
    // rounding over the additions. Lua works in doubles and is held to one part in 10^9.
    if (std::fabs(distances - expected) > 1e-3 * expected || std::fabs(luaDistances - expected) > 1e-9 * expected ||
        variables != 19900.0f || luaVariables != 19900.0) {
        std::fprintf(stderr, "sums: distances ours %g, Lua %g, %g expected; variables ours %g, Lua %g, 19900 expected\n",
                     double(distances), luaDistances, expected, double(variables), luaVariables);
        return 1;
    }
    return bench::RunWithRatios(argc, argv, {{"BM_Distance", "BM_LuaDistance"}, {"BM_Variable", "BM_LuaVariable"}});
}
