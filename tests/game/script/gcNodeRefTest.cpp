/*
 * Checks a node reference, which is a name plus an optional number expression. Resolving joins the
 * name and the evaluated number into one key, while the displayed text keeps the number's
 * decimals. The second test writes a reference, looks at the byte layout, reads it back and copies
 * it.
 */
#include "game/script/gcNodeRef.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

namespace {

using kit::ScriptKit;

TEST(gcNodeRef, ResolvesAndShowsTheNameWithItsNumber) {
    ScriptKit kit;
    gcValNumber* owner = kit.Number(0.0f);
    struct Case {
        const char* name;
        bool withNumber;
        float number;
        const char* resolved;
        const char* text;
    };
    // The number is cut towards zero for the key, so 2.9 gives "hand2" and -1.5 gives "hand-1". In
    // the last row the name has 18 characters and the key takes 19, so only the 1 of 123 fits.
    const Case cases[] = {
        {"hand", false, 0.0f, "hand", ".hand"},
        {"hand", true, 2.9f, "hand2", ".hand2.900"},
        {"hand", true, -1.5f, "hand-1", ".hand-1.500"},
        {"", true, 3.0f, "3", ".3.000"},
        {"", false, 0.0f, "", ""},
        {"a_rather_long_bone", true, 123.0f, "a_rather_long_bone1", ".a_rather_long_bone123.000"},
    };
    for (const Case& c : cases) {
        gcNodeRef node(owner);
        node.name.SetText(c.name);
        // Without a number the slot stays empty, which differs from a number 0: nothing is added
        // to the name.
        if (c.withNumber) node.number.SetChild(kit.Number(c.number));
        const cNameKey resolved = node.Resolve();
        EXPECT_STREQ(resolved.text, c.resolved) << c.name;
        cNameKey expected;
        expected.SetText(c.resolved);
        EXPECT_TRUE(resolved.IsEqual(expected)) << c.name << ": length and hash too";
        std::string text = "x";
        node.AppendNodeText(text);
        EXPECT_EQ(text, std::string("x") + c.text) << c.name;
    }
}

TEST(gcNodeRef, StoresTheNameThenTheNumberInASubChunkAndCopies) {
    ScriptKit kit;
    gcValNumber* owner = kit.Number(0.0f);
    gcNodeRef node(owner);
    node.name.SetText("tip");
    node.number.SetChild(kit.Number(4.0f));
    cMemoryStream stream;
    cChunkWriter writer;
    writer.Begin(stream, 3);
    node.Write(writer);
    writer.End();
    const std::vector<uint8_t> bytes = stream.Bytes();
    // Chunk header (12 bytes), then the name key's 28 bytes, then the sub-chunk.
    ASSERT_GT(bytes.size(), 12u + 28u + 12u);
    // The key fills bytes 12 to 39 and its text starts four bytes in, at 16. The number's chunk
    // therefore opens at 40.
    EXPECT_EQ(bytes[12], 20u);
    EXPECT_EQ(bytes[16], 't');
    EXPECT_EQ(bytes[40], 0xBBu) << "the number's sub-chunk follows the name";

    cMemoryStream back(bytes);
    gcNodeChunk reader;
    ASSERT_TRUE(reader.Open(back, 3));
    gcNodeRef read(owner);
    ASSERT_TRUE(read.Read(reader));
    EXPECT_TRUE(reader.End());
    EXPECT_STREQ(read.Resolve().text, "tip4");

    gcNodeRef copy(owner);
    copy.CopyFrom(read);
    EXPECT_NE(copy.number.Get(), read.number.Get()) << "the number is cloned";
    EXPECT_STREQ(copy.Resolve().text, "tip4");
    gcNodeRef empty(owner);
    // Copying an empty reference has to clear the old name and number, not keep them.
    copy.CopyFrom(empty);
    EXPECT_FALSE(copy.number.IsSet());
    EXPECT_EQ(copy.name.length, 0u);
}

}  // namespace
