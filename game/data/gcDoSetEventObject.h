#pragma once
// Statements that fill a temporary object of the running event's parameter
// block (TempObject1 to TempObject5, slots 0 to 4) with the object a
// reference finds now: one reference, or the reference an index expression
// picks from an array. A slot outside 0 to 4 stores nothing.
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDesiredObject;

class gcDoSetEventObject final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;

    uint32_t slot = 0;
    cOwnedPtr object{this};  // a gcDesiredObject, or empty

    explicit gcDoSetEventObject(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSetEventObject);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Stores what the reference finds (null without one); 1.0.
    float Evaluate() override;                                                 // 13
    // "??? = " and the reference's display name, or "<empty>".
    void ToScriptText(std::string& text) const override;                       // 24

    gcDesiredObject* GetReference() const;
};

class gcDoSetEventObjectArray final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kIndexVersion = 1;

    uint32_t slot = 0;
    cObjectArray references{this};  // gcDesiredObject or null, any count
    gcOperand index{this};          // optional; 0 when empty

    explicit gcDoSetEventObjectArray(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSetEventObjectArray);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The index truncated toward zero; outside the array 0.0 and nothing
    // changes, else what that reference finds is stored and 1.0.
    float Evaluate() override;                                                 // 13
    // "??? = ObjectArray[" the index's text or "0" "]".
    void ToScriptText(std::string& text) const override;                       // 24
};
