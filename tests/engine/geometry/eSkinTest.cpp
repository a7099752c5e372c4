#include "engine/geometry/eSkin.h"
#include "engine/geometry/eGeometryLog.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Skin : public testing::Test {
protected:
    void SetUp() override {
        eSkin::GetStaticType();
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
};

TEST_F(Skin, RoundTripsBothListsAndRefusesOtherVersions) {
    eSkin skin;
    ASSERT_TRUE(skin.variants.Resize(2));
    ASSERT_TRUE(skin.partSets.Resize(1));
    cMemoryStream out;
    skin.Write(out);
    cMemoryStream in(out.Bytes());
    eSkin copy;
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(copy.variants.GetCount(), 2);
    EXPECT_EQ(copy.partSets.GetCount(), 1);

    std::vector<uint8_t> bytes = out.Bytes();
    bytes[8] = 2;  // the outer chunk's version word
    cMemoryStream wrong(bytes);
    EXPECT_FALSE(copy.Read(wrong, nullptr));
    EXPECT_EQ(wrong.GetPosition(), wrong.GetSize());
    EXPECT_EQ(log.size(), 1u);
}

void Record(cBase* parent, cBase* object, void* context) {
    static_cast<std::vector<std::pair<cBase*, cBase*>>*>(context)->push_back({parent, object});
}

TEST_F(Skin, VisitsMarkedVariantsThenPartSetsSkippingStaleHandles) {
    std::vector<std::unique_ptr<kit::StandaloneObject>> objects;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(std::make_unique<kit::StandaloneObject>());
        ASSERT_TRUE(objects.back()->RegisterHandle());
        objects.back()->flags |= 0x0800;
    }
    objects[3]->flags &= uint16_t(~0x0800);  // unmarked: visits itself, with the skin as parent
    eSkin skin;
    ASSERT_TRUE(skin.variants.Resize(3));
    ASSERT_TRUE(skin.partSets.Resize(2));
    skin.variants[0] = objects[1]->GetHandle();
    skin.variants[1] = cObjectHandle{0x7777};  // stale
    skin.variants[2] = objects[0]->GetHandle();
    skin.partSets[0] = objects[3]->GetHandle();
    skin.partSets[1] = objects[2]->GetHandle();
    std::vector<std::pair<cBase*, cBase*>> calls;
    skin.VisitReferences(0x0800, nullptr, &Record, &calls, nullptr);
    // The skin itself first, then variants in order, then part sets; the stale handle is passed over.
    const std::vector<cBase*> expected = {&skin, objects[1].get(), objects[0].get(), objects[3].get(),
                                          objects[2].get()};
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].second, expected[i]) << i;
        EXPECT_EQ(calls[i].first, i == 0 ? nullptr : &skin) << i;
    }
    EXPECT_NE(objects[3]->flags & 0x0800, 0);
}

// The marking walk of a collection passes no callback: marked references,
// among them the skin itself through its own lists, are only passed over.
TEST_F(Skin, TheMarkingWalkWithoutACallbackPassesMarkedReferencesOver) {
    kit::StandaloneObject marked;
    ASSERT_TRUE(marked.RegisterHandle());
    marked.flags |= 0x0800;
    kit::StandaloneObject unmarked;
    ASSERT_TRUE(unmarked.RegisterHandle());
    eSkin skin;
    ASSERT_TRUE(skin.RegisterHandle());
    ASSERT_TRUE(skin.variants.Resize(2));
    ASSERT_TRUE(skin.partSets.Resize(1));
    skin.variants[0] = marked.GetHandle();
    skin.variants[1] = skin.GetHandle();
    skin.partSets[0] = unmarked.GetHandle();
    skin.VisitReferences(0x0800, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(skin.flags & 0x0800, 0);
    EXPECT_NE(unmarked.flags & 0x0800, 0);
}

TEST_F(Skin, CopyFromTakesOnlyASkin) {
    eSkin source;
    ASSERT_TRUE(source.variants.Resize(3));
    eSkin copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.variants.GetCount(), 3);
    kit::StandaloneObject other;
    copy.CopyFrom(&other);
    EXPECT_EQ(copy.variants.GetCount(), 3);
}

}  // namespace
