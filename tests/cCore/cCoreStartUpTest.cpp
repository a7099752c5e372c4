/*
 * Checks that CoreStartUp runs its steps in a fixed order and that the terminators run in reverse,
 * also when a step fails. SetCoreStartUpTrace installs Record, which logs each step and can make a
 * chosen one fail. The log and the name of the failing step are globals, because the hook is a
 * plain function; SetUp resets them for each case.
 */
#include "cCore/cCoreStartUp.h"

#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "cCore/cRandom.h"
#include "cCore/cRegistryKey.h"
#include "cCore/cTaskPool.h"
#include "cCore/cType.h"
#include "platform/os/ThreadId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// The start-up order; terminators run the other way.
const char* const kOrder[] = {
    "type root",   "build number",        "random seed", "core classes and pool Global",
    "task pool",   "main thread",         "performance counter", "file table",
    "data file",   "file lock",           "registry maker and product",
};

std::vector<std::string> trace;
std::string failAt;

// Logs a start as "+step" and a shut-down as "-step". Returning false makes the start step fail; a
// shut-down step always gets true.
bool Record(const char* step, bool shutDown) {
    trace.push_back(std::string(shutDown ? "-" : "+") + step);
    return shutDown || failAt != step;
}

struct StartUpCase {
    const char* name;
    const char* failAt;  // "" for none
};

const StartUpCase kCases[] = {
    {"AllSteps", ""},
    {"FirstStepFails", "type root"},
    {"TaskPoolFails", "task pool"},
    {"LastStepFails", "registry maker and product"},
};

class CoreStartUpOrder : public testing::TestWithParam<StartUpCase> {
protected:
    void SetUp() override {
        trace.clear();
        failAt = GetParam().failAt;
        SetCoreStartUpTrace(Record);
    }
    void TearDown() override {
        // Shuts down here as well, since a failed ASSERT can leave the test with the core still
        // started.
        CoreShutDown();
        SetCoreStartUpTrace(nullptr);
    }
};

}  // namespace

TEST_P(CoreStartUpOrder, RunsStepsInOrderAndTerminatorsInReverse) {
    const bool fails = failAt[0] != '\0';
    std::vector<std::string> started, expected;
    for (const char* step : kOrder) {
        started.push_back(std::string("+") + step);
        // Puts each new pair in the middle: "+a -a" becomes "+a +b -b -a". The loop stops after
        // adding the failing step, so that step's own terminator is expected too.
        expected.insert(expected.begin() + static_cast<long>(started.size() - 1), started.back());
        expected.insert(expected.begin() + static_cast<long>(started.size()), std::string("-") + step);
        if (failAt == step) break;
    }

    // Taken before start-up, so that the random seed can be bracketed between two readings of the
    // calendar time.
    const uint32_t before = GetCalendarTime();
    EXPECT_EQ(CoreStartUp(), !fails);
    EXPECT_EQ(IsCoreStarted(), !fails);
    if (!fails) {
        EXPECT_NE(GetTaskPool(), nullptr);
        EXPECT_TRUE(platform::IsMainThread());
        // Starts as true, so only the other thread's answer can make it false; join() ends that
        // thread before the flag is read.
        bool otherThreadIsMain = true;
        std::thread([&] { otherThreadIsMain = platform::IsMainThread(); }).join();
        EXPECT_FALSE(otherThreadIsMain);
        uint32_t seed = 0, counter = 1;
        GetRandomState(seed, counter);
        EXPECT_GE(seed, before);
        EXPECT_LE(seed, GetCalendarTime());
        EXPECT_EQ(counter, 0u);
        EXPECT_STREQ(GetRegistryMakerProduct(), "Tarrowind\\Brazenfall");
        ASSERT_NE(cType::Find(3), nullptr);
        EXPECT_TRUE(CoreStartUp());  // started already: nothing runs again
        EXPECT_EQ(trace.size(), started.size());
        // Only a successful start needs this call; after a failed one the terminators have already
        // run.
        CoreShutDown();
    }
    EXPECT_EQ(trace, expected);
    EXPECT_FALSE(IsCoreStarted());
    EXPECT_EQ(GetTaskPool(), nullptr);
    CoreShutDown();  // not started: nothing runs
    EXPECT_EQ(trace, expected);
}

INSTANTIATE_TEST_SUITE_P(CoreStartUp, CoreStartUpOrder, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });
