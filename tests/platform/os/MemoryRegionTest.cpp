/*
 * Checks that a committed memory region is page-aligned, zeroed and writable up to its last byte,
 * and that a size of zero yields null.
 */
#include "platform/os/MemoryRegion.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(MemoryRegion, CommitsZeroFilledWritableRegion) {
    // Not a whole number of 4096-byte pages: 16 pages make 65536, which leaves 3264 bytes over.
    const size_t bytes = 68800;
    auto* base = static_cast<uint8_t*>(platform::CommitMemoryRegion(bytes));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 4096, 0u);
    EXPECT_EQ(base[0], 0);
    EXPECT_EQ(base[bytes - 1], 0);
    base[0] = 1;
    base[bytes - 1] = 2;
    EXPECT_EQ(base[0] + base[bytes - 1], 3);
    platform::ReleaseMemoryRegion(base, bytes);
}

TEST(MemoryRegion, ZeroBytesGivesNoRegion) {
    EXPECT_EQ(platform::CommitMemoryRegion(0), nullptr);
    platform::ReleaseMemoryRegion(nullptr, 0);  // harmless
}
