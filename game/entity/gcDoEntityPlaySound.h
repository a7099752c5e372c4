#pragma once
// "PlaySound" and "StopChannel": plays one sound, picked at random from a
// list, on a sound channel of an entity, at a fixed or random volume and
// pitch and optionally for one game controller; or stops the channel. The
// answer is the sound's length in seconds at that pitch.
#include "cCore/cObjectArray.h"
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoEntityPlaySound final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 3;
    static constexpr double kSemitone = 1.0594631433486938;  // the twelfth root of 2

    gcOperand channel{this};
    gcDesiredEntity entity{this};   // "<Initiator>"
    cObjectArray sounds{this};      // gcDesiredSoundData elements, null allowed
    gcOperand volume{this};
    gcOperand volumeMax{this};
    gcOperand pitch{this};
    gcOperand pitchMax{this};
    uint8_t stop = 0;
    uint8_t useController = 0;
    gcOperand controller{this};

    explicit gcDoEntityPlaySound(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityPlaySound);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 4 has no controller; version 3 one sound and no volume or pitch.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The chosen sound's length in seconds at its pitch; 0.0 when stopping,
    // without an entity, a sound that resolves, or for a local-only channel
    // of an entity another machine controls.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
