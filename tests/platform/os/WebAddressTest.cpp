/*
 * Checks which web addresses are accepted and how an accepted one is handed to the opener program.
 * A recording function replaces the real launcher, so that test starts no browser.
 */
#include "platform/os/WebAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kept outside the test because RecordLaunch, a plain function, has nowhere else to leave its
// arguments.
std::vector<std::string> launched;

bool RecordLaunch(const char* const* arguments) {
    launched.clear();
    // The argument list ends with a null pointer, and each string is copied so that it can be
    // compared after the call.
    for (; *arguments; ++arguments) launched.push_back(*arguments);
    return true;
}

TEST(WebAddress, AcceptsOnlyPlainHttpAndHttps) {
    struct Case { const char* address; bool accepted; };
    const std::string longest = "https://" + std::string(platform::kLongestWebAddress - 8, 'a');
    const std::string tooLong = longest + "a";
    const Case cases[] = {
        {"http://example.org/", true},  {"HTTPS://example.org/a?b=c&d", true},
        {longest.c_str(), true},        {tooLong.c_str(), false},
        {"https://", false},            {"ftp://example.org/", false},
        {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
        {"-http://x", false},           {"http://a b", false},
        {"http://a\nb", false},         {"http://a\x7F", false},
        {"http://caf\xC3\xA9", false},  {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::IsAcceptableWebAddress(c.address), c.accepted) << (c.address ? c.address : "null");
    }
}

TEST(WebAddress, HandsTheAddressAsOneArgument) {
    platform::SetProgramLauncher(RecordLaunch);
    // The shell characters must arrive unchanged within one argument.
    EXPECT_TRUE(platform::OpenWebAddress("https://example.org/$(id);rm'x'"));
    EXPECT_EQ(launched, (std::vector<std::string>{"xdg-open", "https://example.org/$(id);rm'x'"}));
    launched.clear();
    EXPECT_FALSE(platform::OpenWebAddress("ftp://example.org/"));
    EXPECT_TRUE(launched.empty()) << "a refused address starts nothing";
    // The recorder always reports success, so leaving it installed would break the next test,
    // which expects a failed start.
    platform::SetProgramLauncher(nullptr);
}

TEST(WebAddress, FailsWhenTheOpenerCannotStart) {
    platform::SetWebOpenerProgram("/nonexistent/opener");
    EXPECT_FALSE(platform::OpenWebAddress("https://example.org/"));
    platform::SetWebOpenerProgram(nullptr);
}

}  // namespace
