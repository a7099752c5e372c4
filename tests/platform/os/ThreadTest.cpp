/*
 * Starts real threads and checks their result, stack size and scheduling priority. The thread
 * function measures its own thread from the inside and writes what it finds into a structure owned
 * by the test. The test reads that structure only after joining, which is what makes the unlocked
 * access sound.
 */
#include "platform/os/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>

namespace {

using platform::Thread;
using platform::ThreadPriority;

struct Observed {
    int argument = 0;
    size_t stackBytes = 0;
    int nice = 0;
};

int Observe(void* data) {
    auto* observed = static_cast<Observed*>(data);
    pthread_attr_t attributes;
    // This asks for the attributes the running thread really has, not those requested. If it
    // fails, stackBytes stays 0 and the stack test fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &observed->stackBytes);
        pthread_attr_destroy(&attributes);
    }
    // Linux keeps a nice value for each thread, so passing a thread id here gives the value of
    // that thread alone.
    observed->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(platform::CurrentThreadId()));
    return observed->argument * 2;
}

int OwnNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(platform::CurrentThreadId()));
}

TEST(Thread, RunsTheFunctionAndGivesItsResult) {
    Observed observed;
    observed.argument = 21;
    Thread thread;
    ASSERT_TRUE(thread.Start(Observe, &observed, 0, ThreadPriority::Normal));
    EXPECT_FALSE(thread.Start(Observe, &observed, 0, ThreadPriority::Normal)) << "already started";
    int code = 0;
    ASSERT_TRUE(thread.Join(&code));
    EXPECT_EQ(code, 42);
    EXPECT_FALSE(thread.Join()) << "nothing left to join";
}

TEST(Thread, GetsAtLeastTheAskedStack) {
    // The sizes cover one far below the system minimum, one that is no multiple of 4096, and 4
    // MiB.
    for (uint32_t asked : {1u, 100000u, 4u << 20}) {
        Observed observed;
        Thread thread;
        ASSERT_TRUE(thread.Start(Observe, &observed, asked, ThreadPriority::Normal));
        ASSERT_TRUE(thread.Join());
        EXPECT_GE(observed.stackBytes, asked);
        EXPECT_GE(observed.stackBytes, static_cast<size_t>(PTHREAD_STACK_MIN));
    }
}

TEST(Thread, BelowNormalRaisesOnlyThatThreadsNiceValue) {
    int mainNice = OwnNice();
    // Linux caps nice at 19, so the expected value is capped as well, in case the tests already
    // run at a raised nice value.
    int expectedBelow = mainNice + platform::kBelowNormalNiceIncrement > 19 ? 19
                                                                            : mainNice + platform::kBelowNormalNiceIncrement;
    struct Case { ThreadPriority priority; int nice; };
    // AboveNormal is expected to leave the nice value as it was, just like Normal.
    for (Case c : {Case{ThreadPriority::BelowNormal, expectedBelow}, Case{ThreadPriority::Normal, mainNice},
                   Case{ThreadPriority::AboveNormal, mainNice}}) {
        Observed observed;
        Thread thread;
        ASSERT_TRUE(thread.Start(Observe, &observed, 0, c.priority));
        ASSERT_TRUE(thread.Join());
        EXPECT_EQ(observed.nice, c.nice) << static_cast<int>(c.priority);
    }
    EXPECT_EQ(OwnNice(), mainNice);
}

}  // namespace
