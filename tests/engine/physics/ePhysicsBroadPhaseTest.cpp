#include "engine/physics/ePhysicsBroadPhase.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ePhysicsBroadPhase, EntryInitZeroesOnlyTheConstructedGroups) {
    ePhysicsBroadPhase::Entry entry;
    std::memset(&entry, 0xA5, sizeof(entry));
    ePhysicsBroadPhase::EntryInit(entry);
    for (uint32_t word : entry.usedWords) EXPECT_EQ(word, 0xA5A5A5A5u);
    for (uint32_t word : entry.words) EXPECT_EQ(word, 0u);
    for (uint8_t byte : entry.bytes) EXPECT_EQ(byte, 0u);
    for (uint32_t word : entry.moreWords) EXPECT_EQ(word, 0u);
    EXPECT_EQ(entry.usedWord, 0xA5A5A5A5u);
    for (uint32_t word : entry.lastWords) EXPECT_EQ(word, 0u);
    EXPECT_EQ(entry.lastUsedWord, 0xA5A5A5A5u);
}
