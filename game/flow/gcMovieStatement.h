#pragma once
// The statement that plays a full-screen movie from a script and waits for
// its end: the host (or a machine alone) first tells the peers to play it by
// its stored name; a client plays it only with activation authority. What
// runs beside the movie is picked by the mode. Main thread only.
#include "cCore/cGUID.h"
#include "cCore/cNameKey.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/script/gcAction.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <string>

class gcDoPlayMovie final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 1;
    static constexpr uint32_t kNameValueChars = 255;
    enum Mode : uint32_t {
        kNoCinematic = 0, kCinematic = 1, kExternalCinematic = 2, kStreamedCinematic = 3, kFromOwnerList = 4,
        kFromMapList = 5, kFromGameList = 6,
    };

    cNameKey movieName;
    cOwnedPtr nameValue{this};  // a gcStringValue whose text replaces the name
    bool skippable = true;
    uint32_t mode = kNoCinematic;
    cObjectHandle cinematic;
    cObjectHandle externalCinematic;
    cGUID streamedCinematic;
    cOwnedPtr target{this};  // any gcDesiredObject
    gcOperand parameter{this};
    gcOperand group{this};
    gcOperand entry{this};
    gcOperand fade{this};    // seconds
    cObjectHandle fadeObject;

    explicit gcDoPlayMovie(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPlayMovie);
    // Version 5: the statement base, the name, skippable, the mode, both
    // handles, the id, the target, parameter, group and entry, the name
    // value, fade and the fade object. Version 1 stops after skippable, 2
    // after the parameter, 3 lacks the group, 4 fade and fade object.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Plays the movie; 0.0 always.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
