/*
 * Seeding with 0 fixes the word sequence, so a GUID generated straight afterwards holds its first
 * two words in order, and NetId is their XOR.
 */
#include "cCore/cGUID.h"

#include <gtest/gtest.h>

TEST(cGUID, SeededGeneratorGivesKnownSequence) {
    SeedUniqueWord(0);
    EXPECT_EQ(NewUniqueWord(), 0x5208F10Fu);
    EXPECT_EQ(NewUniqueWord(), 0xE9574F4Eu);
    EXPECT_EQ(NewUniqueWord(), 0x8FBCB0D8u);
    EXPECT_EQ(NewUniqueWord(), 0xDBFEB76Au);
}

TEST(cGUID, GenerateTakesTwoWordsInOrder) {
    SeedUniqueWord(0);
    cGUID id;
    id.Generate();
    EXPECT_EQ(id.word0, 0x5208F10Fu);
    EXPECT_EQ(id.word1, 0xE9574F4Eu);
    EXPECT_EQ(id.NetId(), 0x5208F10Fu ^ 0xE9574F4Eu);
}
