// The bit form of an event context, checked against a stream built field by
// field, and a posted message that carries it to the next frame.
#include "cCore/cBitStream.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "game/entity/gcEntityMessages.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/PartialControllerKit.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

// A stream over its own zeroed buffer. Equality compares the whole buffer, so bytes past the
// written end must still be zero on both sides.
struct Bits {
    uint8_t buffer[512] = {};
    cBitStream stream{buffer, sizeof buffer};
    bool operator==(const Bits& other) const {
        // The position has to match too, because trailing zero bits, such as a lone false flag,
        // leave the buffer unchanged and memcmp alone would miss them.
        return stream.position == other.stream.position && std::memcmp(buffer, other.buffer, sizeof buffer) == 0;
    }
};

class ContextBits : public PartialControllers {
protected:
    void SetUp() override {
        PartialControllers::SetUp();
        other = world.Place(entityTemplate, "other");
        location = TransformIdentity();
        location.translation = cVector3{100.25f, -3.5f, 7.0f, 0.0f};
        location.rotation.SetFromEuler(33.3f, 0.0f, 0.0f);
        sent.initiator = entity;
        sent.participant1 = nullptr;
        // A cBase that is not an object: it has no handle to send, so it must be written like the
        // null participant before it.
        sent.participant2 = &notAnObject;
        sent.participant3 = other;
        // Only the address is kept, so a test that edits location afterwards also changes what
        // sent writes.
        sent.eventLocation = &location;
        sent.eventString = u"hit";
    }
    // The four handles as the context has them: the null and the plain cBase are 0.
    void WriteObjects(cBitStream& stream) const {
        cObjectHandle::FromObject(entity).WriteBits(stream);
        cObjectHandle{}.WriteBits(stream);
        cObjectHandle{}.WriteBits(stream);
        cObjectHandle::FromObject(other).WriteBits(stream);
    }

    gcEntity* other = nullptr;
    gcValNumber notAnObject;
    cTransform location;
    gcEventContext sent;
};

TEST_F(ContextBits, TheFormIsTheFieldsInOrder) {
    Bits expected;
    WriteObjects(expected.stream);
    expected.stream.WriteBit(true);
    // The last number is the count of fraction bits: 11 give steps of 1/2048, which hold 100.25,
    // -3.5 and 7 exactly.
    expected.stream.WriteFixed(100.25f, 14, 11, false);
    expected.stream.WriteFixed(-3.5f, 14, 11, false);
    expected.stream.WriteFixed(7.0f, 14, 11, false);
    // Two fraction bits give quarter degrees: 33.3 * 4 = 133.2 is kept as 133, which reads back as
    // 33.25.
    expected.stream.WriteFixed(33.3f, 9, 2, true);
    expected.stream.WriteFixed(0.0f, 9, 2, true);
    expected.stream.WriteFixed(0.0f, 9, 2, true);
    expected.stream.WriteWideString(u"hit");
    Bits written;
    sent.WriteBits(written.stream);
    EXPECT_TRUE(written == expected);

    // EventHandled is not carried.
    Bits unhandled;
    sent.eventHandled = 0;
    sent.WriteBits(unhandled.stream);
    EXPECT_TRUE(unhandled == written);

    // Without a location one 0 bit; a location that is not finite travels as none.
    Bits bare;
    WriteObjects(bare.stream);
    bare.stream.WriteBit(false);
    bare.stream.WriteWideString(u"hit");
    // Here 0.0f is only a marker for the null pointer case. The NaN and infinity passes keep the
    // pointer and spoil y alone, so one bad component is enough to drop the whole location.
    for (float bad : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        location.translation.y = bad;
        sent.eventLocation = bad == 0.0f ? nullptr : &location;
        Bits none;
        sent.WriteBits(none.stream);
        EXPECT_TRUE(none == bare) << bad;
    }
}

TEST_F(ContextBits, ReadingBackGivesTheObjectsTheQuantisedLocationAndTheString) {
    Bits written;
    sent.WriteBits(written.stream);
    // Reading starts at the current position, so the stream is rewound from the end of what was
    // written.
    written.stream.position = 0;
    gcEventContext read;
    // The caller supplies the storage: after the read, eventLocation points at this transform, so
    // it must outlive the use of read. The capacity passed for the text is one more than the
    // characters kept, for the terminator.
    cTransform where = TransformIdentity();
    char16_t text[gcEventContext::kBitsTextKept + 1] = {};
    ASSERT_TRUE(read.ReadBits(written.stream, where, text, gcEventContext::kBitsTextKept + 1));
    EXPECT_EQ(read.initiator, entity);
    EXPECT_EQ(read.participant1, nullptr);
    // The plain cBase went out as an empty handle, so it comes back as null and not as the
    // original pointer.
    EXPECT_EQ(read.participant2, nullptr);
    EXPECT_EQ(read.participant3, other);
    ASSERT_EQ(read.eventLocation, &where);
    EXPECT_EQ(where.translation.x, 100.25f);
    EXPECT_EQ(where.translation.y, -3.5f);
    EXPECT_EQ(where.translation.z, 7.0f);
    float heading = 0, pitch = 0, roll = 0;
    where.rotation.GetEuler(heading, pitch, roll);
    EXPECT_NEAR(heading, 33.25f, 1e-3f);
    EXPECT_NEAR(pitch, 0.0f, 1e-3f);
    EXPECT_EQ(std::u16string(read.eventString), u"hit");

    // A long string keeps its first 127 characters; a short stream fails.
    const std::u16string longText(200, u'x');
    sent.eventString = longText.c_str();
    sent.eventLocation = nullptr;
    Bits longer;
    sent.WriteBits(longer.stream);
    // The position counts bits, so the end is divided by 8 for bytes, then by 2 to cut the stream
    // to about half.
    const int32_t end = longer.stream.position;
    longer.stream.position = 0;
    ASSERT_TRUE(read.ReadBits(longer.stream, where, text, gcEventContext::kBitsTextKept + 1));
    EXPECT_EQ(std::u16string(read.eventString), longText.substr(0, 127));
    // The same context was read before and pointed at where, so the read must reset the pointer
    // when the location flag is 0.
    EXPECT_EQ(read.eventLocation, nullptr);
    cBitStream cut(longer.buffer, (end / 8) / 2);
    EXPECT_FALSE(read.ReadBits(cut, where, text, gcEventContext::kBitsTextKept + 1));
}

TEST_F(ContextBits, APostedMessageDeliversTheLocationTheStringAndTheArgumentsNextFrame) {
    Lines seen;
    // The hook is shared static state and captures the local seen by reference. It is cleared
    // after the dispatch so that no later run calls it with a dangling reference.
    kit::ScriptLogStatement::onRun = [&](gcEventContext& received, const gcEventParams& block) {
        seen.push_back(std::to_string(received.eventLocation != nullptr ? received.eventLocation->translation.x : 0.0f) +
                       " " + (received.eventString != nullptr && std::u16string(received.eventString) == u"hit"
                                  ? "hit"
                                  : "?") +
                       " " + kit::NameOf(received.participant3) + " " + std::to_string(block.param[1]) + " " +
                       std::to_string(kit::EntityWorld::EventIndex(block.enumParam[0])) + " by " +
                       kit::NameOf(received.initiator));
    };
    gcEventParams block(0.0f, 2.5f, 0.0f, 0.0f);
    block.enumParam[0] = GetInternalEventRef(7);
    // Queueing must not run the script: seen stays empty until DispatchQueuedEntityMessages
    // delivers the message.
    entity->QueueMessage(true, 0, GetInternalEventRef(20), sent, block);
    EXPECT_TRUE(seen.empty());
    DispatchQueuedEntityMessages();
    kit::ScriptLogStatement::onRun = nullptr;
    // One line means one delivery. std::to_string prints six decimals, hence 100.250000 and
    // 2.500000; the 7 is the event reference turned back into its index.
    EXPECT_EQ(seen, (Lines{"100.250000 hit other 2.500000 7 by e"}));
}

}  // namespace
