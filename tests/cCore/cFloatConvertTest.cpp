/*
 * Checks that doubles are cut toward zero, 1.9 to 1 and -1.9 to -1, while NaN, infinity and
 * anything outside the int32 range give INT32_MIN.
 */
#include "cCore/cFloatConvert.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(FloatToInt32, TruncatesInRangeAndGivesX86ResultOtherwise) {
    struct Case { double in; int32_t out; };
    const Case cases[] = {
        {0.0, 0}, {1.9, 1}, {-1.9, -1}, {2147483647.0, INT32_MAX}, {-2147483648.0, INT32_MIN},
        {2147483648.0, INT32_MIN}, {1e10, INT32_MIN}, {-1e10, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToInt32(c.in), c.out) << c.in;
    }
}
