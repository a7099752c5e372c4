#include "cCore/cLogChannel.h"

#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Lines are formatted by the core's formatter: %S takes 16-bit text, which
// the C library would read as 32-bit characters.
TEST(cLogChannel, CoreLinesTakeSixteenBitTextAndGoToTheSink) {
    kit::CoreLogLines log;
    CoreLog("%s: %S at 0x%08X", "file", u"Z\u00e9ro", 0x40u);
    EXPECT_EQ(log.lines, std::vector<std::string>{"file: Z\xe9ro at 0x00000040"});
}
