#pragma once
// "PlaySound( … )", "StopSound( … )" and "StopGroup( … )": plays a sound
// with no place in the world at a pitch in semitones, or stops a sound or a
// whole sound category, with an optional fade in seconds. Playing answers
// the sound's running time in seconds, so a script can wait for its end.
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoPlay2dSound final : public gcAction {
public:
    static constexpr uint32_t kVersion = 9;
    static constexpr uint32_t kOldestVersion = 8;
    enum Op : int32_t { kPlay = 0, kStop = 1, kStopCategory = 2 };

    int32_t op = kPlay;
    uint32_t category = 2;  // the two-dimensional sounds
    gcDesiredSoundData sound{this};
    gcOperand fadeSeconds{this};
    gcOperand pitch{this};  // semitones

    explicit gcDoPlay2dSound(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPlay2dSound);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 8 and 9; version 8 has no pitch.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The frequency ratio of a pitch in semitones: 2 to the pitch / 12,
    // worked out in double precision.
    static float PitchRatio(float semitones);
};
