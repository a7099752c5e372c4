/*
 * Writes keyframed controller objects to a memory stream, reads them back and compares the fields.
 * Chunks built by hand, byte by byte, stand for older and unknown format numbers. The fixture asks
 * for the three type objects before a test body runs and gathers the physics log in a vector, so a
 * refused read can be checked by its result, its stream position and its log lines.
 */
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/ePhysicsLog.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

namespace {

class ControllerData : public testing::Test {
protected:
    void SetUp() override {
        eKeyframedControllerConfig::GetStaticType();
        eKeyframedControllerTemplate::GetStaticType();
        eKeyframedController::GetStaticType();
        // The sink holds a pointer to this fixture, so TearDown must replace it before the fixture
        // is destroyed.
        SetPhysicsLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetPhysicsLogSink({}); }
    std::vector<std::string> log;
};

cNameKey Name(const char* text) {
    cNameKey key;
    key.SetText(text);
    key.ComputeHash();
    return key;
}

TEST_F(ControllerData, KeyframedTemplateRoundTripsItsPartsAndMask) {
    eKeyframedControllerTemplate source;
    ASSERT_TRUE(source.partList.Resize(2));
    auto* first = new eKeyframedControllerConfig;
    first->name = Name("hip");
    source.partList.SetElement(0, first);  // element 1 stays empty
    source.collisionMask = 5;
    cMemoryStream out;
    source.Write(out);

    cMemoryStream in(out.Bytes());
    eKeyframedControllerTemplate copy;
    ASSERT_TRUE(copy.Read(in, nullptr));
    // Ending exactly at the stream's end shows that Read takes in all that Write put out.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    ASSERT_EQ(copy.partList.GetCount(), 2u);
    ASSERT_NE(copy.GetPartConfig(0), nullptr);
    EXPECT_TRUE(copy.GetPartConfig(0)->name.IsEqual(Name("hip")));
    // Slot 1 exists but is empty, while 2 and -1 lie outside the list; callers get null in all
    // three cases.
    EXPECT_EQ(copy.GetPartConfig(1), nullptr);
    EXPECT_EQ(copy.collisionMask, 5u);
    EXPECT_EQ(copy.GetControllerType(), eKeyframedController::GetStaticType());
    EXPECT_EQ(copy.GetPartConfig(2), nullptr);
    EXPECT_EQ(copy.GetPartConfig(-1), nullptr);
}

// Version 1 names its one part inline; versions 2 to 4 lack the later lists and the mask.
TEST_F(ControllerData, OlderBaseVersionsReadTheirFields) {
    // The outer chunk carries the keyframed template's number, the inner one that of its base.
    const std::vector<uint8_t> v1 = kit::Bytes().Open(1).Open(1).Name("door").Close().Close().Get();
    cMemoryStream in1(v1);
    eKeyframedControllerTemplate t1;
    ASSERT_TRUE(t1.Read(in1, nullptr));
    ASSERT_NE(t1.GetPartConfig(0), nullptr);
    EXPECT_TRUE(t1.GetPartConfig(0)->name.IsEqual(Name("door")));
    // The chunk has no mask, so the value of a fresh template, 1, stays.
    EXPECT_EQ(t1.collisionMask, 1u);

    const std::vector<uint8_t> v3 = kit::Bytes().Open(1).Open(3).U32(0).U32(0).Close().Close().Get();
    cMemoryStream in3(v3);
    eKeyframedControllerTemplate t3;
    // A value other than the initial 1 shows that Read leaves the mask alone instead of resetting
    // it.
    t3.collisionMask = 9;
    ASSERT_TRUE(t3.Read(in3, nullptr));
    EXPECT_EQ(in3.GetPosition(), in3.GetSize());
    EXPECT_EQ(t3.collisionMask, 9u);
}

TEST_F(ControllerData, UnknownVersionsAreSkippedWithOneLine) {
    const std::vector<uint8_t> cases[] = {
        kit::Bytes().Open(1).Open(6).U32(0).Close().Close().Get(),  // base template 6
        kit::Bytes().Open(2).Close().Get(),                         // keyframed template 2
    };
    for (const auto& bytes : cases) {
        // Cleared for each case, so that the count below is this read's own.
        log.clear();
        cMemoryStream in(bytes);
        eKeyframedControllerTemplate t;
        EXPECT_FALSE(t.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_EQ(log.size(), 1u);
    }
    cMemoryStream config(kit::Bytes().Open(1).Open(2).Close().Close().Get());
    eKeyframedControllerConfig c;
    EXPECT_FALSE(c.Read(config, nullptr));
}

TEST_F(ControllerData, ControllerStoresAnEmptyChunk) {
    eKeyframedController controller;
    // The part index is not stored: the chunk stays empty and the copy reads back 0, not 3.
    controller.activePart = 3;
    cMemoryStream out;
    controller.Write(out);
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(1).Close().Get(), out.Bytes()));
    cMemoryStream in(out.Bytes());
    eKeyframedController copy;
    EXPECT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(copy.activePart, 0);
}

TEST_F(ControllerData, CopyFromTakesOnlyItsOwnClass) {
    eKeyframedControllerTemplate source;
    source.collisionMask = 7;
    source.SetMesh(cObjectHandle{42});
    eKeyframedControllerTemplate copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.collisionMask, 7u);
    EXPECT_EQ(copy.mesh.value, 42u);
    eKeyframedControllerConfig config;
    eKeyframedControllerTemplate untouched;
    // A source of another class changes nothing, so the mask keeps its initial 1.
    untouched.CopyFrom(&config);
    EXPECT_EQ(untouched.collisionMask, 1u);
}

}  // namespace
