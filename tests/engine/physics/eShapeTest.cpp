/*
 * Tests the sphere, box and multi-sphere shapes through the base they share: reading and writing,
 * factory defaults, copying, clearance and collision into a contact set. Many checks turn a shape
 * into bytes with kit::ShapeBytes and compare before with after, so a change in a written field
 * shows. DecoratedShapes gives one filled-in shape of each kind, and FreshOfKind a new default one
 * of the same type to read or copy into. The fixture catches the physics log, so tests can also
 * count the lines a read reports.
 */
#include "engine/physics/eShape.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSphereShape.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ShapeTest : public testing::Test {
protected:
    void SetUp() override {
        InitFeaturePairTable();
        SetPhysicsLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // The sink holds a pointer to this fixture, so it has to go first; a later log line would
    // otherwise be written to a destroyed vector.
    void TearDown() override { SetPhysicsLogSink({}); }
    std::vector<std::string> log;
};

// A shape of each kind with every base field set.
std::vector<std::unique_ptr<eShape>> DecoratedShapes() {
    std::vector<std::unique_ptr<eShape>> shapes;
    shapes.push_back(kit::MakeSphere(0.75f));
    shapes.push_back(kit::MakeBox(1.0f, 2.0f, 3.0f));
    shapes.push_back(kit::MakeMultiSphere(0.5f, 1.0f));
    // These values differ from the factory defaults, so a field that a read or a copy leaves out
    // shows up. The hash depends on the text and is computed after SetText.
    for (auto& shape : shapes) {
        shape->name.SetText("hip");
        shape->name.ComputeHash();
        shape->surfaceIndex = 3;
        shape->secondWord = 7;
        shape->localTransform = kit::Placed(1.0f, -2.0f, 0.5f, 30.0f, 10.0f, -20.0f);
    }
    return shapes;
}

// Goes through the factory of the shape's run-time type, so one loop covers every kind. The
// factory returns a bare pointer, which the unique_ptr takes over.
std::unique_ptr<eShape> FreshOfKind(const eShape& shape) {
    cBase* made = shape.GetType()->factory(nullptr, nullptr);
    return std::unique_ptr<eShape>(static_cast<eShape*>(made));
}

TEST_F(ShapeTest, EachKindAndTheBaseChunkRoundTripByteForByte) {
    for (const auto& shape : DecoratedShapes()) {
        const std::vector<uint8_t> bytes = kit::ShapeBytes(*shape);
        cMemoryStream stream(bytes);
        std::unique_ptr<eShape> read = FreshOfKind(*shape);
        ASSERT_TRUE(read->Read(stream, nullptr));
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        EXPECT_TRUE(read->name.IsEqual(shape->name));
        EXPECT_EQ(read->surfaceIndex, 3u);
        EXPECT_EQ(read->GetBoneIndex(), 7u);
        EXPECT_FALSE(TransformDiffers(read->localTransform, shape->localTransform));
        // A fresh shape starts with a radius of -1, so an equal radius shows that Read has set it.
        EXPECT_EQ(read->boundingRadius, shape->boundingRadius);
        EXPECT_EQ(read->clearance, shape->clearance);
        EXPECT_TRUE(kit::SameBytes(bytes, kit::ShapeBytes(*read)));
    }
}

TEST_F(ShapeTest, FactoriesGiveAlignedShapesWithTheCommonDefaults) {
    for (const auto& shape : DecoratedShapes()) {
        std::unique_ptr<eShape> made = FreshOfKind(*shape);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(made.get()) % 16, 0u);
        // Marks a radius that is not worked out yet. It cannot be taken for a real one, as a
        // sphere of size zero has radius 0.
        EXPECT_EQ(made->boundingRadius, -1.0f);
        EXPECT_EQ(made->clearance, 0.0f);
        EXPECT_EQ(made->GetFlags(), 0);
        EXPECT_EQ(made->name.length, 0);
        EXPECT_EQ(made->surfaceIndex, 0u);
        EXPECT_EQ(made->secondWord, 0u);
        EXPECT_EQ(made->GetPartCount(), 1);
        EXPECT_EQ(made->GetPart(0), made.get());
    }
    // The default sizes bring no spheres with them, while a shape from kit::MakeMultiSphere(0.5f,
    // 1.0f) has four.
    eMultiSphereShape multi;
    EXPECT_EQ(multi.radius, 1.0f);
    EXPECT_EQ(multi.halfLength, 1.0f);
    EXPECT_EQ(multi.sphereCount, 0);
}

// Chunks our writer never makes: another version outside, another version
// of the base chunk inside, sizes no shape can have.
struct Damaged {
    const char* name;
    std::function<kit::Bytes&(kit::Bytes&)> body;  // inside the shape's version-1 chunk
    uint32_t outerVersion;
    bool streamStaysUsable = true;  // a read past the chunk fails the stream for good
};
// Writes a base chunk of a name, two words and 48 bytes for the transform. The contents differ
// from the "hip", 3 and 7 of DecoratedShapes, so a read that stored some fields before it failed
// would be noticed.
kit::Bytes& BaseChunk(kit::Bytes& b, uint32_t version) {
    return b.Open(version).Name("other").U32(9).U32(9).Zeros(48).Close();
}
// Three equal floats, enough for the three half extents of a box. They are written by their bits,
// so NaN and infinity reach the reader unchanged.
kit::Bytes& Sizes(kit::Bytes& b, float value) {
    return b.U32(std::bit_cast<uint32_t>(value)).U32(std::bit_cast<uint32_t>(value)).U32(std::bit_cast<uint32_t>(value));
}
// Each row spoils one thing and leaves the rest right. Truncated ends after the base chunk, so
// reading the sizes runs past the end of the shape's chunk.
const Damaged kDamaged[] = {
    {"Version2", [](kit::Bytes& b) -> kit::Bytes& { return Sizes(BaseChunk(b, 1), 1.0f); }, 2},
    {"BaseVersion2", [](kit::Bytes& b) -> kit::Bytes& { return Sizes(BaseChunk(b, 2), 1.0f); }, 1},
    {"NegativeSize", [](kit::Bytes& b) -> kit::Bytes& { return Sizes(BaseChunk(b, 1), -0.5f); }, 1},
    {"NaNSize", [](kit::Bytes& b) -> kit::Bytes& { return Sizes(BaseChunk(b, 1), std::nanf("")); }, 1},
    {"InfiniteSize", [](kit::Bytes& b) -> kit::Bytes& { return Sizes(BaseChunk(b, 1), INFINITY); }, 1},
    {"Truncated", [](kit::Bytes& b) -> kit::Bytes& { return BaseChunk(b, 1); }, 1, false},
};

class ReadDamaged : public ShapeTest, public testing::WithParamInterface<Damaged> {};

TEST_P(ReadDamaged, FailsWithOneLineLeavingTheShapeAndTheStreamAfterTheChunk) {
    for (const auto& shape : DecoratedShapes()) {
        kit::Bytes bytes;
        bytes.Open(GetParam().outerVersion);
        GetParam().body(bytes).Close();
        const size_t chunkEnd = bytes.Size();
        // Puts data behind the chunk, so a read that goes too far would move into this word. Where
        // the stream stays usable, it must stop exactly in front of it.
        bytes.U32(0xCAFEF00D);
        const std::vector<uint8_t> before = kit::ShapeBytes(*shape);
        const float radius = shape->boundingRadius, clearance = shape->clearance;
        cMemoryStream stream(bytes.Get());
        // Cleared for each shape, so the single line counted below belongs to this read alone.
        log.clear();
        EXPECT_FALSE(shape->Read(stream, nullptr));
        EXPECT_EQ(log.size(), 1u);
        if (GetParam().streamStaysUsable) {
            EXPECT_EQ(stream.GetPosition(), chunkEnd);
        }
        EXPECT_TRUE(kit::SameBytes(before, kit::ShapeBytes(*shape)));
        EXPECT_EQ(shape->boundingRadius, radius);
        EXPECT_EQ(shape->clearance, clearance);
    }
}
INSTANTIATE_TEST_SUITE_P(eShape, ReadDamaged, testing::ValuesIn(kDamaged), kit::CaseName());

TEST_F(ShapeTest, ZeroSizesStayValid) {
    auto sphere = kit::MakeSphere(0.0f);
    EXPECT_EQ(sphere->boundingRadius, 0.0f);
    auto multi = kit::MakeMultiSphere(0.0f, 1.0f);
    // A radius of zero still gives two spheres, one pair for the half length of 1.
    EXPECT_EQ(multi->sphereCount, 2);
    auto box = kit::MakeBox(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(box->clearance, 0.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(ShapeTest, CopyFromTheSameKindCopiesAndFromAnotherKindChangesNothing) {
    const auto shapes = DecoratedShapes();
    for (const auto& target : shapes) {
        std::unique_ptr<eShape> copy = FreshOfKind(*target);
        copy->CopyFrom(target.get());
        EXPECT_TRUE(kit::SameBytes(kit::ShapeBytes(*target), kit::ShapeBytes(*copy)));
        // Taken once the copy holds real values, so a copy from another kind that overwrote or
        // reset a field would change the bytes.
        const std::vector<uint8_t> before = kit::ShapeBytes(*copy);
        for (const auto& source : shapes) {
            if (source->GetType() == copy->GetType()) continue;
            copy->CopyFrom(source.get());
            EXPECT_TRUE(kit::SameBytes(before, kit::ShapeBytes(*copy)));
        }
    }
    auto multi = kit::MakeMultiSphere(0.5f, 1.0f);
    eMultiSphereShape copy;
    copy.CopyFrom(multi.get());
    ASSERT_EQ(copy.sphereCount, 4);
    EXPECT_EQ(copy.spheres[3].z, multi->spheres[3].z);
}

// A kind that keeps the base's empty bounds.
class Boundless final : public eShape {
public:
    void CopyFrom(const cBase*) override {}
};

TEST_F(ShapeTest, ClearanceOfEmptyBoundsIsZero) {
    Boundless shape;
    // A stale value, so the zero below has to come from UpdateClearance.
    shape.clearance = 5.0f;
    shape.UpdateClearance();
    EXPECT_EQ(shape.clearance, 0.0f);
}

TEST_F(ShapeTest, DoubleDispatchNegatesOnlyTheNormals) {
    auto sphere = kit::MakeSphere(0.5f);
    auto box = kit::MakeBox(1.0f, 1.0f, 1.0f);
    // The sphere's lowest point is at z = 0.8 and the top of the box at z = 1, an overlap of 0.2.
    const cTransform ts = kit::Placed(0.2f, 0.1f, 1.3f);
    const cTransform tb = kit::Placed(0.0f, 0.0f, 0.0f, 20.0f);
    eContactSet direct, dispatched;
    ASSERT_TRUE(CollideBoxSphere(box.get(), sphere.get(), tb, ts, &direct));
    // Called on the sphere, the pair gives the result of the box-first function with its normals
    // negated. Points and feature ids keep the box-first order: pointA and featureA equal those of
    // the direct call, so they belong to the box although the sphere is the caller.
    ASSERT_TRUE(sphere->Collide(box.get(), 0, 0, ts, tb, &dispatched));
    ASSERT_EQ(dispatched.count, direct.count);
    for (int32_t i = 0; i < direct.count; ++i) {
        cVector3 negated;
        negated.SetNegated(direct.contacts[i].normal);
        EXPECT_TRUE(dispatched.contacts[i].normal.IsNearlyEqual(negated, 0.0f));
        EXPECT_TRUE(dispatched.contacts[i].pointA.IsNearlyEqual(direct.contacts[i].pointA, 0.0f));
        EXPECT_TRUE(dispatched.contacts[i].pointB.IsNearlyEqual(direct.contacts[i].pointB, 0.0f));
        EXPECT_EQ(dispatched.contacts[i].id.featureA, direct.contacts[i].id.featureA);
        EXPECT_EQ(dispatched.contacts[i].id.featureB, direct.contacts[i].id.featureB);
    }
    // Normals from the calling shape toward the other.
    EXPECT_LT(dispatched.contacts[0].normal.z, -0.9f);
    eContactSet fromBox;
    ASSERT_TRUE(box->Collide(sphere.get(), 0, 0, tb, ts, &fromBox));
    EXPECT_GT(fromBox.contacts[0].normal.z, 0.9f);
}

TEST_F(ShapeTest, ContactSetDropsThe33rdContactAndTagsEveryContact) {
    eContactSet set;
    set.Clear();
    eContact contact;
    contact.normal = {0.0f, 0.0f, 1.0f, 0.0f};
    contact.spare = 0xDEADBEEF;
    // Depths run from 0 to 32. The set keeps the first 32 in order and drops the last, even though
    // it is the deepest.
    for (int i = 0; i < 33; ++i) {
        contact.depth = float(i);
        set.Append(contact);
    }
    ASSERT_EQ(set.count, 32);
    EXPECT_EQ(set.contacts[31].depth, 31.0f);
    EXPECT_NE(set.contacts[0].spare, 0xDEADBEEFu);
    set.SetPartBytesA(1, 2);
    set.SetPartBytesB(3, 4);
    set.FlipNormals();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(set.contacts[i].normal.z, -1.0f);
        EXPECT_EQ(set.contacts[i].id.partBytes[0], 1);
        EXPECT_EQ(set.contacts[i].id.partBytes[3], 4);
    }
    eContactIdentity id;
    id.partBytes[2] = 9;
    // featureA packs 3, 5 and 7 from bits 0, 4 and 10 up: 3 + 80 + 7168 = 7251. The 0x47 arrives
    // as 7, its higher bit cut off. The part byte set above is cleared, so part bytes have to be
    // written after this call.
    MakeContactFeatureIds(id, 3, 5, 0x47, 1, 2, 3);
    EXPECT_EQ(id.featureA, 3 | 5 << 4 | 0x7 << 10);
    EXPECT_EQ(id.featureB, 1 | 2 << 4 | 3 << 10);
    EXPECT_EQ(id.partBytes[2], 0);
}

TEST_F(ShapeTest, DynamicMeshReadsAllThreeKindsAndItsModelGetsThreeBodies) {
    // The results are dropped; the calls make sure the three types exist before Read has to create
    // a shape of each kind.
    eSphereShape::GetStaticType();
    eBoxShape::GetStaticType();
    eMultiSphereShape::GetStaticType();
    auto f = kit::MakeModelFixture();
    eDynamicMesh& source = *f->meshSource.mesh;
    source.shapes.Clear();
    ASSERT_TRUE(source.shapes.Resize(3));
    source.shapes.SetElement(0, kit::MakeSphere(0.5f).release());
    source.shapes.SetElement(1, kit::MakeBox(0.5f, 1.0f, 1.5f).release());
    source.shapes.SetElement(2, kit::MakeMultiSphere(0.25f, 1.0f).release());
    cMemoryStream bytes(kit::SkinnedMeshBytes(f->meshSource));
    ASSERT_TRUE(f->mesh->Read(bytes, nullptr));
    ASSERT_EQ(f->mesh->shapes.GetCount(), 3u);
    EXPECT_NE(eSphereShape::Cast(f->mesh->shapes.GetElement(0)), nullptr);
    const eBoxShape* box = eBoxShape::Cast(f->mesh->shapes.GetElement(1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->halfExtents.z, 1.5f);
    const eMultiSphereShape* multi = eMultiSphereShape::Cast(f->mesh->shapes.GetElement(2));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->sphereCount, 4);

    std::unique_ptr<eDynamicModel> model = kit::MakeModel(*f);
    ASSERT_EQ(model->bodies.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // Each body points at the mesh's own shape, in the same order, and not at a copy.
        EXPECT_EQ(model->bodies[i].shape, f->mesh->shapes.GetElement(uint32_t(i))) << i;
    }
}

// Pairs gathered into one set one after another: a pair dispatched the other
// way round negates only the normals it added.
TEST_F(ShapeTest, AReversedPairFlipsOnlyItsOwnContacts) {
    auto sphere = kit::MakeSphere(1.0f);
    auto other = kit::MakeSphere(1.0f);
    auto box = kit::MakeBox(1.0f, 1.0f, 1.0f);
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(sphere->Collide(other.get(), 0, 0, kit::Placed(0, 0, 0), kit::Placed(0, 0, 1.5f), &set));
    ASSERT_EQ(set.count, 1);
    EXPECT_NEAR(set.contacts[0].normal.z, 1.0f, 1e-6f);  // from the sphere toward the other
    // The sphere reaches x = 1 and the box starts at x = 0.5, so they overlap. The set is not
    // cleared in between: negating all of it instead of just the new contact would turn the first
    // normal to -1.
    ASSERT_TRUE(sphere->Collide(box.get(), 0, 0, kit::Placed(0, 0, 0), kit::Placed(1.5f, 0, 0), &set));
    ASSERT_EQ(set.count, 2);
    EXPECT_NEAR(set.contacts[0].normal.z, 1.0f, 1e-6f);  // untouched by the second pair
    EXPECT_NEAR(set.contacts[1].normal.x, 1.0f, 1e-6f);
}

}  // namespace
