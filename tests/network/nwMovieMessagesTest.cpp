// The movie message: its body round trip with the name cut to 19
// characters, the refusal of names that are no plain file name, and the
// host's broadcast, and the movie played with the message's result.
#include "network/nwMovieMessages.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcMoviePlayback.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwAddress.h"
#include "network/nwConnection.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The message's body with the name written as given, so that a name longer
// than the message holds can be sent.
struct Body {
    uint8_t bytes[256] = {};
    cBitStream stream{bytes, sizeof bytes};
    explicit Body(const char* name) {
        stream.WriteString(name);
        stream.WriteBit(true);
        cObjectHandle{}.WriteBits(stream);
        cObjectHandle{}.WriteBits(stream);
        stream.WriteFloat(2.5f, true);
        stream.WriteInt(45, 32, true);
        cObjectHandle{}.WriteBits(stream);
    }
    // Read back into a fresh message over exactly the written bytes.
    void ReadInto(gcMsgPlayMovie& message, int32_t cutBytes = 0) {
        cBitStream reading(bytes, (stream.position + 7) / 8 - cutBytes);
        message.ReadAndApply(reading, 0, nwAddress{}, 0);
    }
};

TEST(MovieMessage, ALongNameKeepsItsFirst19CharactersAndTheRestReads) {
    const std::string name = "abcdefghijklmnopqrstuvwxy";  // 25
    Body body(name.c_str());
    gcMsgPlayMovie message;
    body.ReadInto(message);
    EXPECT_EQ(std::string(message.name), name.substr(0, 19));
    EXPECT_EQ(message.skippable, 1u);
    EXPECT_EQ(message.argument, 2.5f);
    EXPECT_EQ(message.fadeTicks, 45);

    // Our writer's body reads back the same.
    gcMsgPlayMovie written;
    std::snprintf(written.name, sizeof written.name, "intro");
    written.fadeTicks = 7;
    uint8_t bytes[64] = {};
    cBitStream stream(bytes, sizeof bytes);
    written.Write(stream, 0, nwAddress{}, 0);
    cBitStream reading(bytes, (stream.position + 7) / 8);
    gcMsgPlayMovie read;
    read.ReadAndApply(reading, 0, nwAddress{}, 0);
    EXPECT_STREQ(read.name, "intro");
    EXPECT_EQ(read.fadeTicks, 7);
}

TEST(MovieMessage, ANameThatCouldLeaveTheMovieFolderOrACutBodyPlaysNothing) {
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"intro", true},       {"Intro_2.bik", true}, {"../x", false}, {"a/b", false},  {"a\\b", false},
        {"c:x", false},        {".hidden", false},    {"a..b", false}, {"\x01x", false}, {"tab\there", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainMovieName(c.name), c.plain) << c.name;
        Body body(c.name);
        gcMsgPlayMovie message;
        body.ReadInto(message);
        EXPECT_EQ(std::string(message.name), c.plain ? c.name : "") << c.name;
        EXPECT_EQ(message.fadeTicks, c.plain ? 45 : 0) << c.name;
        // No such file in the movie folder: the movie is not opened.
        EXPECT_EQ(message.result, c.plain ? kMovieNotOpened : -1) << c.name;
    }
    Body body("intro");
    gcMsgPlayMovie message;
    body.ReadInto(message, 1);
    EXPECT_STREQ(message.name, "") << "a cut body keeps nothing";
}

class MovieBroadcast : public kit::NetTest {
protected:
    void SetUp() override {
        kit::NetTest::SetUp();
        RegisterMessageTypes();
        sink = std::make_unique<kit::RecordingSink>();  // after the set-up cleared the sink
        ASSERT_TRUE(pair.Open());
        CurrentNetworkHandle = pair.hostNetwork;
    }
    void TearDown() override {
        NetworkSessionFlags = 0;
        sink.reset();
        pair.Close();
        kit::NetTest::TearDown();
    }
    // What the peer received on channel 2 since the last call.
    size_t Delivered() {
        pair.Update(kit::kFrameTicks);
        const size_t count = sink->blocks.size();
        sink->blocks.clear();
        return count;
    }
    kit::ConnectedPair pair;
    std::unique_ptr<kit::RecordingSink> sink;
};

TEST_F(MovieBroadcast, TheHostSendsTheMovieToPeersHoldingTheMapAndAClientSendsNothing) {
    gcMsgPlayMovie movie;
    std::snprintf(movie.name, sizeof movie.name, "intro");
    struct Case {
        uint32_t session;
        bool holdsMap;
        size_t delivered;
    };
    const Case cases[] = {
        {NetworkSessionRunning | NetworkSessionHost, true, 1},
        {NetworkSessionRunning | NetworkSessionHost, false, 0},  // filter 1: only peers holding the map
        {NetworkSessionRunning | NetworkSessionClient, true, 0},
    };
    for (const Case& c : cases) {
        NetworkSessionFlags = c.session;
        pair.HostSide()->filterMask = c.holdsMap ? 1u : 0u;
        BroadcastPlayMovie(movie);
        EXPECT_EQ(Delivered(), c.delivered) << c.session << " " << c.holdsMap;
    }
}

}  // namespace
