// The link shim: its settings text, its seeded faults, spoofed senders and
// the recording of what is sent.
#include "platform/net/LinkShim.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using platform::GetLinkShim;
using platform::LinkShimSettings;
using platform::UdpEndpoint;
using platform::UdpSocket;

struct SettingsRow {
    const char* text;
    bool ok;
};

TEST(LinkShimSettingsText, ParsesKnownPairsAndRefusesTheRest) {
    // The refused rows cover a fraction above 1 and one below 0, an unknown key, a reorder value
    // out of range, a value that isn't a number and a key without a value.
    const SettingsRow rows[] = {{"drop=0.1,dup=0.05,reorder=3,seed=7", true},
                                {"trunc=1,flip=0", true},
                                {"", true},
                                {"drop=1.5", false},
                                {"drop=-0.1", false},
                                {"loss=0.1", false},
                                {"reorder=65", false},
                                {"seed=x", false},
                                {"drop", false}};
    for (const SettingsRow& row : rows) {
        LinkShimSettings settings;
        // A marker value: a refused text has to leave the caller's settings as they were, so 99
        // must still be there afterwards.
        settings.seed = 99;
        EXPECT_EQ(platform::ParseLinkShimSettings(row.text, &settings), row.ok) << row.text;
        if (!row.ok) {
            EXPECT_EQ(settings.seed, 99u) << "unchanged on failure: " << row.text;
        }
    }
    // Checks that each key reaches its own field, dup going to duplicate. Comparing doubles
    // exactly works because the parsed text and the literal round to the same value.
    LinkShimSettings settings;
    ASSERT_TRUE(platform::ParseLinkShimSettings("drop=0.1,dup=0.05,reorder=3,seed=7", &settings));
    EXPECT_EQ(settings.drop, 0.1);
    EXPECT_EQ(settings.duplicate, 0.05);
    EXPECT_EQ(settings.reorder, 3);
    EXPECT_EQ(settings.seed, 7u);
}

class Shim : public ::testing::Test {
protected:
    UdpSocket sender, receiver;
    void SetUp() override {
        // The shim is shared by the whole process, so counts and queues from an earlier test have
        // to go first. Port 0 then lets the system pick free ports.
        GetLinkShim().Reset();
        ASSERT_TRUE(sender.Open(0, false));
        ASSERT_TRUE(receiver.Open(0, false));
    }
    void TearDown() override {
        // Leaves the shared shim off and empty, so that faults set here don't reach other tests'
        // sockets.
        GetLinkShim().Disable();
        GetLinkShim().Reset();
    }
    // Sends numbered one-byte datagrams, then the order in which they arrive.
    std::vector<int> SendNumbered(int count) {
        // The number is narrowed to one byte, so numbers stay distinct only up to a count of 256;
        // the tests send 200.
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = uint8_t(i);
            sender.Send(UdpEndpoint{{127, 0, 0, 1}, receiver.LocalPort()}, &byte, 1);
        }
        // Has to come before the receive loop, or datagrams held back for reordering would be
        // missing from the result.
        GetLinkShim().Disable();  // releases what it holds
        std::vector<int> got;
        uint8_t buffer[64];
        UdpEndpoint from;
        // Ends at the first negative result, which means nothing is waiting. A datagram that isn't
        // exactly one byte long is entered as -1, so it can't pass for a number.
        for (int32_t n; (n = receiver.Receive(buffer, sizeof buffer, &from)) >= 0;) got.push_back(n == 1 ? buffer[0] : -1);
        return got;
    }
};

TEST_F(Shim, TheSameSeedGivesTheSameFaultsAndTheCountsAddUp) {
    LinkShimSettings settings;
    settings.drop = 0.2;
    settings.duplicate = 0.1;
    settings.reorder = 4;
    settings.seed = 7;
    GetLinkShim().Enable(settings);
    const std::vector<int> first = SendNumbered(200);
    // Copied before the Reset and the second run, so the checks below speak of the first run
    // alone.
    const platform::LinkShimCounts counts = GetLinkShim().Counts();
    GetLinkShim().Reset();
    GetLinkShim().Enable(settings);
    EXPECT_EQ(SendNumbered(200), first);
    EXPECT_EQ(counts.sent, 200u);
    // The limits are loose on purpose of chance: 200 datagrams at 0.2 give about 40 drops, and at
    // 0.1 about 20 duplicates.
    EXPECT_GT(counts.dropped, 10u);
    EXPECT_GT(counts.duplicated, 0u);
    EXPECT_GT(counts.reordered, 10u);
    // Each drop takes one arrival away and each duplicate adds one. With 40 dropped and 20
    // duplicated, 200 - 40 + 20 = 180 would arrive.
    EXPECT_EQ(first.size(), 200 - counts.dropped + counts.duplicated);
    bool outOfOrder = false;
    // A number lower than the one before it proves reordering; two equal neighbours are just a
    // duplicate and don't count.
    for (size_t i = 1; i < first.size(); ++i) outOfOrder |= first[i] < first[i - 1];
    EXPECT_TRUE(outOfOrder);
}

TEST_F(Shim, TruncationAndFlipsChangeTheBytesSent) {
    LinkShimSettings settings;
    // A probability of 1 makes the fault certain, so a single datagram is enough.
    settings.truncate = 1.0;
    settings.seed = 3;
    GetLinkShim().Enable(settings);
    const std::vector<uint8_t> datagram(100, 0xAA);
    sender.Send(UdpEndpoint{{127, 0, 0, 1}, receiver.LocalPort()}, datagram.data(), datagram.size());
    uint8_t buffer[200];
    UdpEndpoint from;
    // The buffer has room for 200 bytes, so a length below 100 comes from the shim's cut and not
    // from the buffer.
    EXPECT_LT(receiver.Receive(buffer, sizeof buffer, &from), 100);
    settings.truncate = 0.0;
    settings.flip = 1.0;
    // Enabling again swaps the settings but keeps the counts: the truncation from the first half
    // is still counted at the end.
    GetLinkShim().Enable(settings);
    sender.Send(UdpEndpoint{{127, 0, 0, 1}, receiver.LocalPort()}, datagram.data(), datagram.size());
    ASSERT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 100);
    int differing = 0;
    for (int i = 0; i < 100; ++i) differing += buffer[i] != 0xAA;
    // A flip keeps the length at 100 and alters exactly one byte.
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(GetLinkShim().Counts().truncated, 1u);
    EXPECT_EQ(GetLinkShim().Counts().flipped, 1u);
}

TEST_F(Shim, QueuedDatagramsArriveFirstAsIfFromTheirSenderAndAreRecorded) {
    const UdpEndpoint stranger{{127, 0, 0, 2}, 4000};
    const uint8_t spoofed[2] = {0xE8, 5};
    GetLinkShim().QueueReceive(receiver.LocalPort(), stranger, spoofed, 2);
    // The shim isn't enabled in this test: queueing and recording work without the faults. Only
    // the real send is recorded, hence one entry and not two.
    GetLinkShim().SetRecording(true);
    const uint8_t real = 9;
    sender.Send(UdpEndpoint{{127, 0, 0, 1}, receiver.LocalPort()}, &real, 1);
    ASSERT_EQ(GetLinkShim().Recorded().size(), 1u);
    EXPECT_EQ(GetLinkShim().Recorded()[0].bytes, std::vector<uint8_t>{9});
    uint8_t buffer[8];
    UdpEndpoint from;
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 2);
    EXPECT_EQ(from, stranger);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 1);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(GetLinkShim().Counts().spoofed, 1u);
}

}  // namespace
