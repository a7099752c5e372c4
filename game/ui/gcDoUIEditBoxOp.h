#pragma once
// The statements that edit: the text and caret of an edit box, and the
// items and selection of a widget list's source.
#include "cCore/cOwnedPtr.h"
#include "game/ui/gcUIWidgetAction.h"

#include <cstdint>
#include <string>

class cListSubscriber;

class gcDoUIEditBoxOp final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kMaxText = 4096;
    enum Operation : int32_t {
        kAppend = 0,
        kInsert = 1,
        kDeleteForward = 2,
        kDeleteBackward = 3,
        kSetCaret = 4,
        kMoveCaret = 5,
    };

    int32_t operation = kDeleteBackward;
    cOwnedPtr text{this};    // a gcStringValue: what operations 0 and 1 insert
    cOwnedPtr number{this};  // the caret position or move

    explicit gcDoUIEditBoxOp(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIEditBoxOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without the edit box, or without the text for 0 and 1; else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUIListOp final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 2;
    // The most items a count operation makes.
    static constexpr int32_t kMaxCount = 65535;
    enum Operation : int32_t {
        kSelect = 0,
        kAddItem = 1,
        kRemoveAt = 2,
        kClear = 3,
        kSetCount = 4,
        kRemoveValue = 5,
    };

    cOwnedPtr value{this};
    int32_t operation = kSelect;

    explicit gcDoUIListOp(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIListOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Operations other than the selection need a source scripts may fill,
    // which is activated first. Always 0.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // Cleared, then the items 0.0, 1.0, ... n - 1 (n at most 65535; adding
    // stops once an add is refused); nothing when the count already is n.
    // A negative n only clears.
    static void SetCount(cListSubscriber& source, int32_t n);
};

// A float as the item word a list source holds, and back.
uint32_t FloatToItem(float value);
float ItemToFloat(uint32_t item);
