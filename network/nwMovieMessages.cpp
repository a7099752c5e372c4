/*
 * Carries a movie start from the host to its peers. BroadcastPlayMovie sends a filled message and
 * flushes at once. On the receiving side nwReadMessage builds an empty message and calls
 * ReadAndApply, which reads the body, checks the name and hands the fields to ApplyPlayMovie. The
 * body has no field tags, so Write and ReadAndApply must keep the same order and widths.
 */
#include "network/nwMovieMessages.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcMoviePlayback.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"

#include <cstdio>
#include <cstring>

// The ".." test looks anywhere in the name, so "a..b" is refused as well as "../a". Null counts as
// not plain.
bool IsPlainMovieName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '.' || std::strstr(name, "..") != nullptr) return false;
    for (const char* at = name; *at != '\0'; ++at) {
        // Without the unsigned cast, bytes from 0x80 up could turn negative and fall under the
        // 0x20 test; as it is they pass.
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

const nwMsgType* gcMsgPlayMovie::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgPlayMovie::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteString(name);
    stream.WriteBit(skippable != 0);
    externalCinematic.WriteBits(stream);
    subject.WriteBits(stream);
    stream.WriteFloat(argument, true);
    stream.WriteInt(fadeTicks, 32, true);
    fadeTexture.WriteBits(stream);
}

void gcMsgPlayMovie::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    char readName[kNameChars + 1] = {};
    uint8_t readSkippable = 0;
    cObjectHandle readCinematic, readSubject, readTexture;
    float readArgument = 0.0f;
    int32_t readFade = 0;
    stream.ReadString(readName, sizeof readName);
    stream.ReadBit(&readSkippable);
    readCinematic.ReadBits(stream);
    readSubject.ReadBits(stream);
    stream.ReadFloat(&readArgument, true);
    stream.ReadInt(&readFade, 32, true);
    readTexture.ReadBits(stream);
    // Everything is read into locals first, so a body cut short or a refused name leaves the
    // message's fields and its result of -1 untouched.
    if (stream.overflow) return;
    if (!IsPlainMovieName(readName)) {
        std::fprintf(stderr, "network: a movie name that is no plain file name refused\n");
        return;
    }
    std::memcpy(name, readName, sizeof name);
    skippable = readSkippable;
    externalCinematic = readCinematic;
    subject = readSubject;
    argument = readArgument;
    fadeTicks = readFade;
    fadeTexture = readTexture;
    gcPlayMovieFields fields;
    fields.name = name;
    fields.skippable = skippable != 0;
    fields.externalCinematic = externalCinematic;
    fields.subject = subject;
    fields.argument = argument;
    fields.fadeTicks = fadeTicks;
    fields.fadeTexture = fadeTexture;
    result = ApplyPlayMovie(fields);
}

void BroadcastPlayMovie(gcMsgPlayMovie& message) {
    if ((NetworkSessionFlags & NetworkSessionClient) != 0 || nwGetNetwork(nwGetCurrentNetworkHandle()) == nullptr) return;
    BroadcastGameMessage(kGameChannel, message, 1, 0);
    FlushGameMessages();
}
