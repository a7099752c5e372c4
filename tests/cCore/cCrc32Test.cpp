/*
 * Compares Crc32 with fixed checksums; zero-length input gives the inverted start value.
 */
#include "cCore/cCrc32.h"

#include <gtest/gtest.h>

TEST(Crc32, StandardValues) {
    EXPECT_EQ(Crc32("abc", 3, 0xFFFFFFFFu), 0x352441C2u);
    EXPECT_EQ(Crc32("Global", 6, 0xFFFFFFFFu), 0xEFA98EB5u);
    EXPECT_EQ(Crc32("", 0, 0x12345678u), ~0x12345678u);
}
