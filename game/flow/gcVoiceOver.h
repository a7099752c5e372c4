#pragma once
// Voice-overs of the game flow. For now only the step that reads past the
// entry reference that older voice-over chunks carry.
// TODO: the voice-over's fields, its type record and its chunk come with the
// game flow.
#include <cstdint>

class cChunkReader;
class cMemPool;

class gcVoiceOver {
public:
    // Reads and drops the second entry reference of an old chunk: an object
    // reference (resolved with pool, as any reference) and its 4-byte key.
    // Leaves the reader right after the key; false when the chunk ran out.
    static bool SkipOldEntryRef(cChunkReader& reader, cMemPool* pool);
};
