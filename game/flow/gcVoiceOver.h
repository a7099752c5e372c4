#pragma once
// A spoken line: sound data that always plays on the voice category and
// carries the string-table entry of its subtitle. Its length in ticks is what
// cinematic playback waits for. Main thread only.
#include "cCore/cEntryRef.h"
#include "engine/audio_input/eSoundData.h"

#include <cstdint>

class cChunkReader;
class cMemPool;

class gcVoiceOver final : public eSoundData {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 3;  // carries a second text reference, dropped

    cEntryRef text;  // the line's string table and key; empty by default

    explicit gcVoiceOver(cBase* owner = nullptr) : eSoundData(owner) {
        maxDistance = 40.0f;
        minDistance = 10.0f;
    }

    BRZ_DECLARE_CLASS(gcVoiceOver);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                              // 12
    bool IsVoice() const override;                                           // 20

    // Reads and drops the second entry reference of an old chunk: an object
    // reference (resolved with pool, as any reference) and its 4-byte key.
    // Leaves the reader right after the key; false when the chunk ran out.
    static bool SkipOldEntryRef(cChunkReader& reader, cMemPool* pool);
};

// The voice-over behind a handle, or null when it is stale or of another class.
gcVoiceOver* ResolveVoiceOver(cObjectHandle handle);
