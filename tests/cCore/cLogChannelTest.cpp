#include "cCore/cLogChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Lines are formatted by the core's formatter: %S takes 16-bit text, which
// the C library would read as 32-bit characters.
TEST(cLogChannel, CoreLinesTakeSixteenBitTextAndGoToTheSink) {
    std::vector<std::string> lines;
    CoreLogChannel().SetSink([&](const std::string& line) { lines.push_back(line); });
    CoreLog("%s: %S at 0x%08X", "file", u"Z\u00e9ro", 0x40u);
    CoreLogChannel().SetSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "file: Z\xe9ro at 0x00000040");
}
