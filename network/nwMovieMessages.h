#pragma once
// The movie message: the host tells every peer holding the map to play a
// movie full screen, with the cinematic that accompanies it. The name is a
// file name under the movie folder: a peer's name that could leave it is
// refused. Main thread only.
#include "cCore/cObjectHandle.h"
#include "network/nwMsg.h"

#include <cstdint>

// Id 5, host to client: name (19 characters kept), skippable (1 bit), the
// external cinematic and the subject (handles), argument (float), fade
// ticks (32 bits) and the fade texture (handle).
class gcMsgPlayMovie final : public nwMsg {
public:
    static constexpr uint8_t kId = 5;
    static constexpr int32_t kNameChars = 19;
    char name[kNameChars + 1] = {};
    uint8_t skippable = 0;
    cObjectHandle externalCinematic;
    cObjectHandle subject;
    float argument = 0.0f;
    int32_t fadeTicks = 0;
    cObjectHandle fadeTexture;
    int32_t result = -1;  // the movie's once played (PlayMovie's result); -1 before

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    // Keeps the fields and plays the movie; a name that is no plain file name plays nothing.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// A plain file name: not empty, no leading '.', no "..", no '/', '\' or
// ':', no control character.
bool IsPlainMovieName(const char* name);

// The movie statement's send: unless this machine is a client, the message
// goes to every peer holding the map (channel 2, filter 1) and the network
// is flushed.
void BroadcastPlayMovie(gcMsgPlayMovie& message);
