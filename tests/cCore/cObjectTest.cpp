/*
 * Named objects are written as nested chunks, the name's chunk inside the object's, and read back
 * by version. The tests compare exact bytes, check that refused input changes nothing, and cover
 * copying, cloning and display names. Another part deals with reference marks: VisitReferences
 * sets them on a registered object, and IsReferenceReleased later judges members by the marks of
 * the object enclosing them. Kit classes are registered at the start of each test.
 */
#include "cCore/cObject.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* const kNamedAb = "BBBBBBBB 28000000 01000000 14000000 6162 x18 0200 CD03 BEBEBEBE";
// The inner chunk is the one above except for its second field: 0x34 is 52 against 0x28, or 40,
// when it stands alone. The 12 more equal the length of the outer header in front of it.
const char* const kObjectAb =
    "BBBBBBBB 3C000000 02000000 "
    "BBBBBBBB 34000000 01000000 14000000 6162 x18 0200 CD03 BEBEBEBE "
    "6000 0000 BEBEBEBE";

}  // namespace

TEST(cObject, WritesGoldenChunks) {
    kit::RegisterKitClasses();
    cNamed named;
    named.SetName("ab");
    cMemoryStream namedStream;
    named.Write(namedStream);
    EXPECT_TRUE(kit::SameBytes(kit::FromHex(kNamedAb), namedStream.Bytes()));

    kit::StandaloneObject object;
    object.SetName("ab");
    object.flags = 0x0060 | cObject::kLoaded | cObject::kListed;  // only 0x0060 is stored
    cMemoryStream objectStream;
    object.Write(objectStream);
    // 64 is 12 for the outer header, 44 for the name's chunk, 4 for the flags part and 4 for the
    // end mark.
    EXPECT_EQ(objectStream.Bytes().size(), 64u);
    EXPECT_TRUE(kit::SameBytes(kit::FromHex(kObjectAb), objectStream.Bytes()));
}

TEST(cObject, ReadsVersionsOneAndTwo) {
    kit::RegisterKitClasses();
    {
        cMemoryStream stream(kit::FromHex(kObjectAb));
        kit::StandaloneObject object;
        object.flags = cObject::kLoaded;
        ASSERT_TRUE(object.Read(stream, nullptr));
        EXPECT_STREQ(object.name.text, "ab");
        // The stored 0x0060 is merged in, and kLoaded, which is not stored, survives the read.
        EXPECT_EQ(object.flags, 0x0060 | cObject::kLoaded);
        EXPECT_EQ(stream.GetPosition(), 64u);
    }
    {
        // Version 1 ends after the name's chunk and carries no flags, so the object keeps those it
        // had.
        auto bytes = kit::Bytes().Open(1).Open(1).Name("ab").Close().Close().Get();
        cMemoryStream stream(bytes);
        kit::StandaloneObject object;
        object.flags = 0x0020 | cObject::kListed;
        ASSERT_TRUE(object.Read(stream, nullptr));
        EXPECT_EQ(object.flags, 0x0020 | cObject::kListed);
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
    {
        cMemoryStream stream(kit::FromHex(kObjectAb));
        // The stream's setting is recorded on the object as kNamesLeftOut.
        stream.namesLeftOut = true;
        kit::StandaloneObject object;
        ASSERT_TRUE(object.Read(stream, nullptr));
        EXPECT_EQ(object.flags & cObject::kNamesLeftOut, cObject::kNamesLeftOut);
    }
}

TEST(cObject, UnknownVersionIsSkippedAndLeavesTheObject) {
    kit::RegisterKitClasses();
    auto bytes = kit::Bytes().Open(3).Open(1).Name("ab").Close().U16(0x0060).Close().U32(0x12345678).Get();
    cMemoryStream stream(bytes);
    kit::StandaloneObject object;
    object.SetName("keep");
    EXPECT_FALSE(object.Read(stream, nullptr));
    EXPECT_STREQ(object.name.text, "keep");
    EXPECT_EQ(object.flags, 0);
    // An unknown version makes Read return false but does not fail the stream. The chunk is
    // skipped whole, which leaves the position just before the trailing u32 for the caller to go
    // on from.
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 4);

    // The outer version is known but the name's chunk inside has version 2, which is not. The
    // object is refused as a whole, so the 0x0060 after the name is not applied either.
    auto badName = kit::Bytes().Open(2).Open(2).Close().U16(0x0060).Close().Get();
    cMemoryStream second(badName);
    EXPECT_FALSE(object.Read(second, nullptr));
    EXPECT_EQ(second.GetPosition(), badName.size());
    EXPECT_EQ(object.flags, 0);
}

TEST(cObject, CopyAndCloneOfNamed) {
    kit::RegisterKitClasses();
    cNamed named;
    named.SetName("copy me");
    cBase* clone = named.Clone(nullptr, &named);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsExactly(cNamed::GetStaticType()));
    // The second argument became the clone's owner. That is a link back, not a hold on the clone,
    // so the test deletes it.
    EXPECT_EQ(clone->owner, &named);
    EXPECT_TRUE(static_cast<cNamed*>(clone)->name.IsEqual(named.name));
    delete clone;

    kit::PlainObject source, target;
    source.SetName("src");
    source.flags = cObject::kKeptByCopy;
    source.value = 9;
    target.CopyFrom(&source);
    EXPECT_STREQ(target.name.text, "src");
    EXPECT_EQ(target.flags, cObject::kKeptByCopy);
    kit::OtherBase other;
    target.CopyFrom(&other);  // not a cNamed: nothing copied
    EXPECT_STREQ(target.name.text, "src");
}

TEST(cObject, ReferenceMarksAndRelease) {
    kit::RegisterKitClasses();
    kit::Holder holder;
    cNamed* member = new cNamed;
    holder.child.Set(member);
    // The search goes up the owner links from the member and stops at the holder.
    EXPECT_EQ(FindEnclosingObject(member), &holder);
    EXPECT_EQ(FindEnclosingObject(nullptr), nullptr);
    cNamed loose;
    EXPECT_EQ(FindEnclosingObject(&loose), nullptr);

    // Marks are set only on registered objects.
    holder.VisitReferences(0x0600, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(holder.flags & cObject::kReferenceMarks, 0);
    // From here on the same kind of visit does leave marks, since the holder now has a handle.
    ASSERT_TRUE(holder.RegisterHandle());
    std::vector<cBase*> visited;
    holder.VisitReferences(
        0x0601, &loose, [](cBase*, cBase* object, void* context) {
            static_cast<std::vector<cBase*>*>(context)->push_back(object);
        },
        &visited, nullptr);
    // The callback gets the holder itself and not its child; members are judged through their
    // enclosing object.
    EXPECT_EQ(visited, std::vector<cBase*>{&holder});
    EXPECT_EQ(holder.flags & cObject::kReferenceMarks, 0x0600);

    // A member counts as released when the mask has a bit that its enclosing object lacks. The
    // holder carries 0x0600, so 0x0E00 leaves 0x0800 unmatched, while 0x0200 is covered and 0 asks
    // for nothing.
    EXPECT_TRUE(IsReferenceReleased(member, nullptr, 0x0E00));
    EXPECT_FALSE(IsReferenceReleased(member, nullptr, 0x0200));
    EXPECT_FALSE(IsReferenceReleased(member, nullptr, 0));
    EXPECT_FALSE(IsReferenceReleased(nullptr, nullptr, 0x0E00));
    // Without an enclosing object there are no marks to judge by, so the answer is false even for
    // the full mask.
    EXPECT_FALSE(IsReferenceReleased(&loose, nullptr, 0x0E00));
    holder.UnregisterHandle();
}

TEST(cObject, DisplayNameIsTheName) {
    kit::RegisterKitClasses();
    kit::PlainObject object;
    object.SetName("shown");
    char buffer[32] = "x";
    object.GetDisplayName(buffer);
    EXPECT_STREQ(buffer, "shown");
    cNamed named;
    // The buffer still holds "shown", so an empty name has to write its terminator.
    named.GetDisplayName(buffer);
    EXPECT_STREQ(buffer, "");
}
