/*
 * A cOwnedPtr owns at most one child and knows its parent even when empty, by keeping the parent's
 * address in its word with the lowest bit set. Set, Assign and Read put a child in and make the
 * parent its owner; Clear and Detach take it out and bring the tagged parent back. The tests check
 * that parent after each way of emptying, and that a refused read leaves the child alone. Class
 * ids in the stream are looked up among registered classes, so registration comes first.
 */
#include "cCore/cOwnedPtr.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cNamed.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

namespace {

// Gives the stream form of one owned cNamed, class id first and then its chunk, as Read expects
// it.
std::vector<uint8_t> OwnedNamed(const char* name) {
    cNamed named;
    named.SetName(name);
    cMemoryStream stream;
    cChunkWriter writer(stream);
    writer.WriteObject(&named);
    return stream.Bytes();
}

// Also checks that the bytes are used up whether or not the read succeeds, so refused children
// must be skipped in full. A null kind accepts any class that can be created.
bool ReadInto(cOwnedPtr& pointer, const std::vector<uint8_t>& bytes, const cType* kind = nullptr) {
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    bool ok = pointer.Read(reader, kind);
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    return ok;
}

}  // namespace

TEST(cOwnedPtr, EmptyHoldsItsParentTagged) {
    kit::RegisterKitClasses();
    cNamed parent;
    cOwnedPtr pointer(&parent);
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_EQ(pointer.GetParent(), &parent);
    // Object addresses are aligned, so their lowest bit is 0 and can mark the word as a parent
    // instead of a child.
    EXPECT_EQ(pointer.GetWord(), reinterpret_cast<uintptr_t>(&parent) | 1u);
    pointer.Set(new cNamed);
    ASSERT_NE(pointer.Get(), nullptr);
    EXPECT_EQ(pointer.Get()->owner, &parent);
    pointer.Clear();
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_EQ(pointer.GetParent(), &parent);
}

TEST(cOwnedPtr, DetachGivesUpTheChildAndNotEqualsComparesTheWord) {
    kit::RegisterKitClasses();
    cNamed parent, other;
    cOwnedPtr pointer(&parent);
    // Detaching from an empty pointer gives null and must not hand out the tagged parent.
    EXPECT_EQ(pointer.Detach(), nullptr);
    // The word of an empty pointer is not 0, yet it has to compare equal to null.
    EXPECT_FALSE(pointer.NotEquals(nullptr));
    EXPECT_TRUE(pointer.NotEquals(&other));
    cNamed* child = new cNamed;
    pointer.Set(child);
    EXPECT_FALSE(pointer.NotEquals(child));
    EXPECT_TRUE(pointer.NotEquals(nullptr));
    EXPECT_TRUE(pointer.NotEquals(&other));
    EXPECT_EQ(pointer.Detach(), child);
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_EQ(pointer.GetParent(), &parent);
    delete child;  // the pointer no longer owns it
}

TEST(cOwnedPtr, AssignClonesOrEmpties) {
    kit::RegisterKitClasses();
    cNamed parentA, parentB;
    cOwnedPtr a(&parentA), b(&parentB);
    cNamed* child = new cNamed;
    child->SetName("kid");
    a.Set(child);
    // The child is cloned because each pointer deletes its own. The clone's owner is b's parent,
    // not a's.
    b.Assign(a);
    ASSERT_NE(b.Get(), nullptr);
    EXPECT_NE(b.Get(), child);
    EXPECT_EQ(b.Get()->owner, &parentB);
    EXPECT_STREQ(static_cast<cNamed*>(b.Get())->name.text, "kid");
    // Assigning to itself must do nothing: emptying the pointer first would destroy the child that
    // is to be copied.
    a.Assign(a);
    EXPECT_EQ(a.Get(), child);

    cOwnedPtr empty(&parentA);
    b.Assign(empty);
    EXPECT_EQ(b.Get(), nullptr);
    // Only the child is taken from the source; b keeps its own parent, not parentA.
    EXPECT_EQ(b.GetParent(), &parentB);
}

TEST(cOwnedPtr, ReadsInPlaceReplacesOrDestroys) {
    kit::RegisterKitClasses();
    cNamed parent;
    cOwnedPtr pointer(&parent);
    EXPECT_TRUE(ReadInto(pointer, OwnedNamed("one")));
    cBase* first = pointer.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->owner, &parent);
    EXPECT_TRUE(ReadInto(pointer, OwnedNamed("two")));
    EXPECT_EQ(pointer.Get(), first);  // same class: read in place
    EXPECT_STREQ(static_cast<cNamed*>(first)->name.text, "two");

    // A child of another class cannot be read into the existing cNamed, so it is replaced and
    // first must not be used from here on.
    kit::PlainObject plain;
    cMemoryStream stream;
    cChunkWriter writer(stream);
    writer.WriteObject(&plain);
    EXPECT_TRUE(ReadInto(pointer, stream.Bytes()));
    EXPECT_TRUE(pointer.Get()->IsExactly(kit::PlainObject::GetStaticType()));

    // The null id empties the pointer: the child goes and the parent is back in the word.
    EXPECT_TRUE(ReadInto(pointer, kit::FromHex("FFFFFFFF")));
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_EQ(pointer.GetParent(), &parent);
}

struct Refused {
    const char* name;
    std::vector<uint8_t> bytes;
};

class RefusedChild : public testing::TestWithParam<Refused> {};

// The child's chunk is skipped and the slot keeps its object.
TEST_P(RefusedChild, LeavesTheSlot) {
    kit::RegisterKitClasses();
    cNamed parent;
    cOwnedPtr pointer(&parent);
    cNamed* kept = new cNamed;
    kept->SetName("kept");
    pointer.Set(kept);
    // cNamed is passed as the accepted kind, which is what rules out the OtherBase case.
    EXPECT_FALSE(ReadInto(pointer, GetParam().bytes, cNamed::GetStaticType()));
    EXPECT_EQ(pointer.Get(), kept);
    EXPECT_STREQ(kept->name.text, "kept");
}

// The chunk after the id is well formed, so the id alone can be the reason for refusal, and the
// chunk's end can be found to skip it.
std::vector<uint8_t> WithClassId(uint32_t id) {
    return kit::Bytes().U32(id).Open(1).U32(1).Close().Get();
}

const Refused kRefused[] = {
    {"Id750", WithClassId(750)},
    {"IdHigh", WithClassId(0xFFFF0000)},
    {"Unregistered", WithClassId(kit::TestTypeId::Unregistered)},
    {"Abstract", WithClassId(kit::TestTypeId::AbstractBase)},
    {"AbstractTableClass", WithClassId(3)},
    {"WrongKind", WithClassId(kit::TestTypeId::OtherBase)},
};
INSTANTIATE_TEST_SUITE_P(cOwnedPtr, RefusedChild, testing::ValuesIn(kRefused), kit::CaseName());

TEST(cOwnedPtr, ReadInChunkWrapsOneChunk) {
    kit::RegisterKitClasses();
    cNamed parent;
    cOwnedPtr source(&parent), target(&parent);
    cNamed* child = new cNamed;
    child->SetName("inside");
    source.Set(child);
    cMemoryStream stream;
    cChunkWriter writer(stream);
    source.WriteInChunk(writer);
    // Writer and reader share the stream and its position, so it has to go back to the start.
    stream.Seek(0);
    cChunkReader reader(stream);
    EXPECT_TRUE(target.ReadInChunk(reader));
    ASSERT_NE(target.Get(), nullptr);
    EXPECT_STREQ(static_cast<cNamed*>(target.Get())->name.text, "inside");
    // Ending at the full size shows that the wrapping chunk was closed too, not just the child
    // read from inside it.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}
