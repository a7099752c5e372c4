// String values against Lua 5.4, the peer only the script benchmarks link:
// a formatted text "{0:i} of {1:i}: {2:s}" with two number operands and a
// nested string-table value, written into its 4096-character buffer, beside
// string.format ("%d of %d: %s", a, b, t[k]) into a local; then the
// comparison of two 40-character texts ignoring case beside
// s:lower () == t:lower (). Items are evaluations. Before timing both sides'
// results are checked (the text, the comparison's answer); a difference
// fails the program. The cases alternate over several rounds; the program
// prints the medians in nanoseconds per item and the ratios.
#include "bench/script/RoundRecorder.h"
#include "cCore/cString.h"
#include "game/data/gcFormatString.h"
#include "game/data/gcStringTableValue.h"
#include "game/script/gcStringNodes.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int kItems = 1000;  // evaluations per iteration
constexpr int kRounds = 5;
// Plain ASCII, so SameResults can widen Lua's bytes one by one to char16_t and hold both sides
// against this one text.
constexpr const char16_t* kExpected = u"17 of 42: Ann";
// Both texts have the same length and differ in case alone, so no early mismatch can end a
// comparison before the last character. The Lua chunk holds the same two literals; change them
// together.
const char16_t kFirst[] = u"The Quick Brown Fox Jumps Over Lazy Dogs";
const char16_t kSecond[] = u"the quick brown fox jumps over lazy dogs";

class Ours {
public:
    Ours() {
        gcStringTable* table = kit.Table("Names", {u"{0:i} of {1:i}: {2:s}", u"Ann"});
        format = kit.Make<gcFormatString>();
        format->formatString = table->GetStringRef(0);
        // The number in a placeholder indexes whichever array its type reads: {0:i} and {1:i} take
        // numbers[0] and numbers[1], {2:s} takes strings[2]. Hence strings needs three slots
        // although only the last is filled.
        if (!format->numbers.Resize(2) || !format->strings.Resize(3)) return;
        SetArrayChild(format->numbers, 0, Number(17.0f));
        SetArrayChild(format->numbers, 1, Number(42.0f));
        // Refers to entry 1 of the same table, "Ann", by table handle and key instead of holding
        // the text, the counterpart of t[k] in Lua.
        auto* name = kit.Make<gcStringTableValue>();
        name->string.stringSelector.kind = gcDesiredObjectHelper::kExplicit;
        name->string.stringSelector.table = table->GetHandle();
        name->string.stringSelector.key = table->GetStringRef(1).key;
        format->strings.SetElement(2, name);
        compare = kit.Make<gcValStringCompare>();
        // std::pair decays the two arrays to pointers, so both entries have one type and a single
        // loop can fill both operands.
        for (auto [operand, text] : {std::pair{&compare->first, kFirst}, std::pair{&compare->second, kSecond}}) {
            auto* value = kit.Make<kit::TestStringValue>();
            WStrCopy(value->text, text);
            operand->Set(value);
        }
    }
    // This body runs before the members are destroyed, so both objects go while kit, which made
    // them and their table, still exists. Deleting null does nothing, which covers a constructor
    // that returned early.
    ~Ours() {
        delete format;
        delete compare;
    }
    const char16_t* Format() {
        for (int i = 0; i < kItems; ++i) format->GetText(buffer, gcStringValue::kTextCapacity);
        return buffer;
    }
    // Adds up the answers so that one number covers the batch: with 1 for each equal pair the sum
    // is 1000, which a float holds exactly.
    float Compare() {
        float sum = 0.0f;
        for (int i = 0; i < kItems; ++i) sum += compare->Evaluate();
        return sum;
    }

private:
    gcValNumber* Number(float value) {
        auto* number = kit.Make<gcValNumber>();
        number->value = value;
        return number;
    }

    kit::DataKit kit;
    gcFormatString* format = nullptr;
    gcValStringCompare* compare = nullptr;
    char16_t buffer[gcStringValue::kTextCapacity] = {};
};

// The two functions are global so that Peer can fetch them by name, while their operands and
// string.format are locals of the chunk, reached without a global lookup. The loop runs inside
// Lua, so n evaluations cost one call from C++.
constexpr const char* kLuaSource = R"(
local a, b, t, k = 17, 42, { "Ann" }, 1
local s = "The Quick Brown Fox Jumps Over Lazy Dogs"
local u = "the quick brown fox jumps over lazy dogs"
local format = string.format
function formatting(n)
  local text
  for i = 1, n do text = format("%d of %d: %s", a, b, t[k]) end
  return text
end
function comparing(n)
  local sum = 0
  for i = 1, n do if s:lower() == u:lower() then sum = sum + 1 end end
  return sum
end
)";

class Peer {
public:
    Peer() : state(luaL_newstate()) {
        luaL_openlibs(state);
        ready = luaL_dostring(state, kLuaSource) == LUA_OK;
        if (!ready) std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
    }
    ~Peer() { lua_close(state); }
    bool IsReady() const { return ready; }
    std::string Format() { return CallString("formatting"); }
    // A failed call gives -1, which can't equal kItems, so SameResults rejects it. lua_settop
    // drops the result or the error message alike, leaving the stack empty for the next call.
    double Compare() {
        lua_getglobal(state, "comparing");
        lua_pushinteger(state, kItems);
        const double sum = lua_pcall(state, 1, 1, 0) == LUA_OK ? lua_tonumber(state, -1) : -1.0;
        lua_settop(state, 0);
        return sum;
    }

private:
    // The text is copied before lua_settop, because lua_tostring's pointer holds only while the
    // string is on the stack. A failed call gives an empty text.
    std::string CallString(const char* function) {
        lua_getglobal(state, function);
        lua_pushinteger(state, kItems);
        std::string text;
        if (lua_pcall(state, 1, 1, 0) == LUA_OK && lua_isstring(state, -1)) text = lua_tostring(state, -1);
        lua_settop(state, 0);
        return text;
    }

    lua_State* state;
    bool ready = false;
};

Ours* ours = nullptr;
Peer* peer = nullptr;

void BM_FormatString(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ours->Format());
    state.SetItemsProcessed(state.iterations() * kItems);
}
// main asks the recorder for medians by these function names, so a renamed case needs the same
// change there.
BENCHMARK(BM_FormatString)->Unit(benchmark::kMicrosecond);

void BM_LuaFormat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(peer->Format());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LuaFormat)->Unit(benchmark::kMicrosecond);

void BM_StringCompare(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ours->Compare());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StringCompare)->Unit(benchmark::kMicrosecond);

void BM_LuaCompare(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(peer->Compare());
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_LuaCompare)->Unit(benchmark::kMicrosecond);

bool SameResults(Ours& a, Peer& b) {
    const std::u16string text = a.Format();
    const std::string peerText = b.Format();
    if (text != kExpected || std::u16string(peerText.begin(), peerText.end()) != kExpected) {
        std::fprintf(stderr, "the formatted texts differ from \"17 of 42: Ann\" (Lua: \"%s\")\n", peerText.c_str());
        return false;
    }
    // Both sums must be 1000: a single evaluation answering 0 already gives 999.
    if (a.Compare() != float(kItems) || b.Compare() != double(kItems)) {
        std::fprintf(stderr, "the comparisons differ\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Ours ourValues;
    Peer luaPeer;
    ours = &ourValues;
    peer = &luaPeer;
    if (!luaPeer.IsReady() || !SameResults(ourValues, luaPeer)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RoundRecorder recorder(kItems);
    // Rounds of one run each, every case in turn, so all see the same load.
    for (int round = 0; round < kRounds; ++round) benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    const double format = recorder.Median("BM_FormatString"), luaFormat = recorder.Median("BM_LuaFormat");
    const double compare = recorder.Median("BM_StringCompare"), luaCompare = recorder.Median("BM_LuaCompare");
    // Ratios below 1 mean ours is faster: 50 ns against Lua's 100 prints 0.50. A Lua median of 0
    // prints a ratio of 0 instead of dividing by it.
    std::printf("ns per item (medians of %d rounds): format ours %.1f, Lua %.1f, ratio %.2f; "
                "compare ours %.1f, Lua %.1f, ratio %.2f; load %.2f\n",
                kRounds, format, luaFormat, luaFormat > 0 ? format / luaFormat : 0.0, compare, luaCompare,
                luaCompare > 0 ? compare / luaCompare : 0.0, bench::LoadAverage());
    return format > 0 && luaFormat > 0 && compare > 0 && luaCompare > 0 ? 0 : 1;
}
