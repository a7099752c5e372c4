#pragma once
// A call of a function resource with four number arguments and, optionally,
// event parameters (an object of the game data) that set the called event's
// context. The call runs the function's body event under a new parameter
// block, so a return or break inside ends only the function; its value is the
// function's result.
#include "cCore/cObjectHandle.h"
#include "game/script/gcAction.h"

class gcFunction;

class gcDoFunction final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kArgumentCount = 4;
    static constexpr uint32_t kEventParamsTypeId = 339;  // registered by the game data
    static constexpr uint32_t kEventStringSize = 256;

    cObjectHandle function;
    cObjectArray arguments{this};
    cOwnedPtr eventParams{this};

    explicit gcDoFunction(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoFunction);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return kArgumentCount; }         // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24

    // The function the handle names, or null when it is 0, stale or of another class.
    gcFunction* GetFunction() const;

private:
    mutable gcKindCheck functionCheck;
};
