/*
 * A cObjectArray owns its elements: SetElement takes an object over and makes the array's owner
 * the object's owner. The tests send arrays through Write and Read, resize and copy them, and feed
 * Read counts that its chunk cannot hold. Kit classes are registered first, because Read creates
 * elements from the class ids in the stream.
 */
#include "cCore/cObjectArray.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cNamed.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

namespace {

// The object belongs to nobody until the caller hands it to an array.
cNamed* Named(const char* text) {
    cNamed* named = new cNamed;
    named->SetName(text);
    return named;
}

}  // namespace

TEST(cObjectArray, StoresCountThenOwnedElements) {
    kit::RegisterKitClasses();
    cNamed owner;
    cObjectArray array(&owner);
    ASSERT_TRUE(array.Resize(3));
    // Slot 1 is left unset, so it stays null and is written as 0xFFFFFFFF with no chunk after it.
    array.SetElement(0, Named("A"));
    array.SetElement(2, Named("B"));
    EXPECT_EQ(array.GetElement(0)->owner, &owner);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data) % 8, 0u);

    cMemoryStream stream;
    cChunkWriter writer(stream);
    array.Write(writer);
    auto expected = kit::Bytes()
                        .U32(3)
                        .U32(2).Open(1).Name("A").Close()
                        .U32(0xFFFFFFFF)
                        .U32(2).Open(1).Name("B").Close()
                        .Get();
    EXPECT_TRUE(kit::SameBytes(expected, stream.Bytes()));

    cObjectArray back(&owner);
    // The target already holds an element, so Read has to replace contents and count, going from 1
    // to 3, and not append.
    back.Resize(1);
    back.SetElement(0, Named("old"));
    stream.Seek(0);
    cChunkReader reader(stream);
    EXPECT_TRUE(back.Read(reader));
    ASSERT_EQ(back.GetCount(), 3u);
    EXPECT_STREQ(static_cast<cNamed*>(back.GetElement(0))->name.text, "A");
    EXPECT_EQ(back.GetElement(1), nullptr);
    EXPECT_STREQ(static_cast<cNamed*>(back.GetElement(2))->name.text, "B");
    EXPECT_EQ(back.GetElement(2)->owner, &owner);
    // Reading ends exactly at the end, so whatever followed the array in a stream would still be
    // in step.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST(cObjectArray, ResizeCopyAndClear) {
    kit::RegisterKitClasses();
    cNamed owner;
    cObjectArray array(&owner);
    EXPECT_EQ(array.GetCount(), 0u);
    array.Resize(2);
    array.SetElement(1, Named("second"));
    // Growing carries the existing pointers over and fills the new slots with null.
    array.Resize(4);
    EXPECT_EQ(array.GetCount(), 4u);
    EXPECT_STREQ(static_cast<cNamed*>(array.GetElement(1))->name.text, "second");
    EXPECT_EQ(array.GetElement(3), nullptr);

    cObjectArray copy(&owner);
    copy.CopyFrom(array);
    ASSERT_EQ(copy.GetCount(), 4u);
    // The copy is deep: a different object with the same name. Sharing the pointer would give one
    // object two owners.
    EXPECT_NE(copy.GetElement(1), array.GetElement(1));
    EXPECT_STREQ(static_cast<cNamed*>(copy.GetElement(1))->name.text, "second");

    array.Resize(1);  // destroys the element beyond
    EXPECT_EQ(array.GetCount(), 1u);
    array.Clear();
    // Clear gives up the storage as well as the elements, so data itself is null.
    EXPECT_EQ(array.data, nullptr);
}

struct BadCount {
    const char* name;
    uint32_t count;
};

class BadArrayCount : public testing::TestWithParam<BadCount> {};

TEST_P(BadArrayCount, FailsBeforeAllocating) {
    kit::RegisterKitClasses();
    // A chunk holding the count and two null elements: room for three ids.
    auto bytes = kit::Bytes().Open(1).U32(GetParam().count).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Close().Get();
    cMemoryStream stream(bytes);
    cChunkReader chunk;
    // Asserted so that a failure further down comes from the count and not from a chunk that never
    // opened.
    ASSERT_TRUE(chunk.Begin(stream, 1, 0));
    cNamed owner;
    cObjectArray array(&owner);
    EXPECT_FALSE(array.Read(chunk));
    // Null storage shows that the count was refused before memory was asked for.
    EXPECT_EQ(array.data, nullptr);
    EXPECT_TRUE(stream.IsFailed());
}

// The chunk's 12 bytes leave 8 once the count is read, room for two 4-byte ids. A count of 3 is
// therefore the smallest that cannot fit.
const BadCount kBadCounts[] = {{"AllOnes", 0xFFFFFFFF}, {"OneAboveRoom", 3}};
INSTANTIATE_TEST_SUITE_P(cObjectArray, BadArrayCount, testing::ValuesIn(kBadCounts), kit::CaseName());
