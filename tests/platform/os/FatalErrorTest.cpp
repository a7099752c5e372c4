/*
 * Runs the fatal exit in death-test child processes and checks the text, the exit status and
 * whether the message hook was called. A child's memory is lost with it, so the hook writes a file
 * that the parent reads afterwards. The hook is to run only on the main thread, which is the one
 * last recorded by RecordMainThread. That record belongs to the whole process, so a test that
 * moves it in the parent has to move it back.
 */
#include "platform/os/FatalError.h"

#include "platform/os/ThreadId.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// A global because the hook gets only the text. It's set before EXPECT_EXIT so that the child
// knows the path too.
std::string markerPath;

// Stands in for the window layer's message box: leaves a file behind.
void MarkBoxShown(const char* text) {
    if (FILE* marker = std::fopen(markerPath.c_str(), "w")) {
        std::fputs(text, marker);
        std::fclose(marker);
    }
}

TEST(FatalErrorDeathTest, WritesTheTextAndExitsWithStatusOne) {
    // EXPECT_EXIT matches the last argument against the child's standard error output, so this
    // also checks where the text goes.
    EXPECT_EXIT(platform::ExitWithFatalError("No device"), testing::ExitedWithCode(1), "No device");
}

TEST(FatalErrorDeathTest, ShowsTheBoxOnlyOnTheMainThread) {
    kit::TempFolder temp;
    markerPath = temp / "box";
    EXPECT_EXIT(
        {
            platform::SetFatalMessageHook(MarkBoxShown);
            std::thread([] { platform::ExitWithFatalError("worker failed"); }).join();
        },
        testing::ExitedWithCode(1), "worker failed");
    // The hook was installed in the child, so a missing file shows that the worker's exit passed
    // it by.
    bool shown = false;
    temp.ReadFile("box", &shown);
    EXPECT_FALSE(shown);

    // The same hook with the exit on the child's own thread. Without this half, a hook that never
    // ran would pass the test above.
    EXPECT_EXIT(
        {
            platform::SetFatalMessageHook(MarkBoxShown);
            platform::ExitWithFatalError("main failed");
        },
        testing::ExitedWithCode(1), "main failed");
    EXPECT_EQ(temp.ReadFile("box", &shown), "main failed");
    EXPECT_TRUE(shown);
}

TEST(FatalError, TheTestThreadIsTheMainThread) {
    EXPECT_TRUE(platform::IsMainThread());
    // Starts as the wrong answer, so the check fails if the thread doesn't write it. The join
    // comes before the read, so there is no race.
    bool onOther = true;
    std::thread([&] { onOther = platform::IsMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

// Start-up run off the process's first thread makes its own thread the main
// thread, for the message box as for everything else.
TEST(FatalErrorDeathTest, ShowsTheBoxOnTheThreadThatRanStartUp) {
    kit::TempFolder temp;
    markerPath = temp / "box";
    EXPECT_EXIT(
        {
            platform::SetFatalMessageHook(MarkBoxShown);
            std::thread([] {
                // Recorded in the child only; the parent's main thread stays as it was.
                platform::RecordMainThread();
                platform::ExitWithFatalError("start-up thread failed");
            }).join();
        },
        testing::ExitedWithCode(1), "start-up thread failed");
    bool shown = false;
    EXPECT_EQ(temp.ReadFile("box", &shown), "start-up thread failed");
    EXPECT_TRUE(shown);
}

TEST(FatalError, RecordingMovesTheMainThread) {
    bool onStartUpThread = false;
    std::thread([&] {
        platform::RecordMainThread();
        onStartUpThread = platform::IsMainThread();
    }).join();
    EXPECT_TRUE(onStartUpThread);
    EXPECT_FALSE(platform::IsMainThread());
    // Takes the role back for the tests that run later in this process.
    platform::RecordMainThread();
    EXPECT_TRUE(platform::IsMainThread());
}

}  // namespace
