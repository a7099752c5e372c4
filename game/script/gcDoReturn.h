#pragma once
// Leaving a run: a return stores its value as the event's result and ends
// every list up to the event runner; a break ends the lists up to the nearest
// loop or switch (or the event). Both set their flag in the running frame's
// parameter block; outside a run they change nothing and give 0.0.
#include "game/script/gcAction.h"

class gcDoReturn final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kTextColour = 0xFF400080u;

    gcOperand value{this};

    explicit gcDoReturn(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoReturn);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 1; }                      // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24
    uint32_t* GetTextColour(uint32_t* colour) const override;                  // 26
};

class gcDoBreak final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcDoBreak(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoBreak);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
