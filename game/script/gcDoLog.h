#pragma once
// A comment (mode 0) or a log call with a text and up to three arguments.
// Neither has an effect when scripts run; a new one is created disabled, so
// it reads as a comment.
#include "cCore/cArray.h"
#include "game/script/gcAction.h"

class gcDoLog final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kArgumentCount = 3;
    static constexpr uint32_t kTextColour = 0xFF008000u;

    uint32_t mode = 0;
    cArray<uint8_t> text;  // narrow, terminated unless damaged
    cObjectArray arguments{this};

    explicit gcDoLog(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoLog);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override { return 0.0f; }                                 // 13
    uint32_t GetChildCount() const override { return kArgumentCount; }         // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24
    uint32_t* GetTextColour(uint32_t* colour) const override;                  // 26

    // Stores a copy of message with its terminator; false when no block can be had.
    bool SetText(const char* message);
};
