#pragma once
// The interface values of a text control's numbers, a dialog's variables
// and a widget list's source.
#include "game/script/gcExpression.h"
#include "game/ui/gcUIWidgetAction.h"

#include <cstdint>
#include <string>

class gcValUITextParam final : public gcUIWidgetLValue {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 2;

    gcOperand index{this};  // the entry of the control's numbers; empty: 0

    explicit gcValUITextParam(cBase* owner = nullptr) : gcUIWidgetLValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUITextParam);
    // Version 3; 2 stores the index as an i32: 0 gives no expression, any
    // other a number value holding it.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The control's number at the index; 0.0 outside its numbers.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    // A different number inside the array is stored and the control laid out again.
    void Assign(float value) override;                                         // 27
};

class gcValUIVar final : public gcUIWidgetLValue {
public:
    static constexpr uint32_t kVersion = 2;
    enum Variable : int32_t {
        kArgument1 = 0,
        kResult1 = 1,      // the return value
        kSecondsOpen = 2,
        kTextLength = 3,
        kOpened = 4,       // 0.0 while the dialog waits to send its opened message
        kResult2 = 5,
        kBackground = 6,
        kOnInterface = 7,
        kTopInput = 8,
        kArgument2 = 9,
        kResult3 = 10,
        kArgument3 = 11,
        kResult4 = 12,
        kCanFocus = 13,
        kPointerOver = 14,
        kWrapWidth = 15,   // the text control's 16-bit layout setting
        kMasked = 16,      // bit 6 of its text flags
    };

    int32_t variable = kArgument1;

    explicit gcValUIVar(cBase* owner = nullptr) : gcUIWidgetLValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIVar);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // Variables 3 and 13 to 16 of the widget, the others of its dialog.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    // The read-only variables ignore it.
    void Assign(float value) override;                                         // 27

private:
    // The dialog's float the variable names; null for the others.
    static float* DialogField(class gcUIDialog& dialog, int32_t variable);
};

class gcValUIListInfo final : public gcUIWidgetValue {
public:
    static constexpr uint32_t kVersion = 2;
    enum Component : int32_t {
        kCount = 0,
        kSelected = 1,
        kFirstVisible = 2,
        kVisibleRows = 3,
        kItemAt = 4,     // the item at the index, as a float
        kIndexOf = 5,    // the index of the item that is the index's value
    };

    int32_t component = kSelected;
    gcOperand index{this};

    explicit gcValUIListInfo(cBase* owner = nullptr) : gcUIWidgetValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIListInfo);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a list source; the item 0.0 outside 0 <= n < count.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
