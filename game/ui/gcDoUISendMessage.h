#pragma once
// The statements that reach a widget's scripts: an interface message to the
// handlers of a widget or its dialog, and a body run once per widget of a
// group with the widget as the Iterator.
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcValEnumerationEntry.h"
#include "game/script/gcStatementList.h"
#include "game/ui/gcUIWidgetAction.h"

#include <cstdint>
#include <string>

class gcDoUISendMessage final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kParamCount = 4;
    static constexpr uint32_t kEventStringSize = 256;

    gcValEnumerationEntry message{this};  // an entry of the "Events" enumeration
    cObjectArray params{this};            // Param1 to Param4
    cOwnedPtr eventParams{this};          // a gcDesiredEventParams, or empty
    uint8_t dialogFlag = 0;               // 1: to the dialog's handlers

    explicit gcDoUISendMessage(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoUISendMessage);
    void Write(cObjectStream& stream) const override;                          // 4
    // The parameter array holds 4 elements afterwards.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The handlers' result; 0.0 without a dialog open on an interface. The
    // running event's handled flag takes the message's.
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return kParamCount; }            // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override { return kTextCloseBracket | kTextLabelFirst; }  // 22
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUIWidgetForEach final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;

    gcStatementList body{this};

    explicit gcDoUIWidgetForEach(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIWidgetForEach);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Each widget of the group's cells, row by row and along each ring, as
    // the group held them when the loop began: the keys are taken first and
    // a widget gone or moved out of the group is skipped, so a body that
    // moves widgets cannot make the walk revisit them. The last body's
    // value; 0.0 when none ran or the group does not resolve.
    float Evaluate() override;                                                 // 13
    uint32_t GetStatementListCount() const override { return 1; }              // 15
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    void ToScriptText(std::string& text) const override;                       // 24
};
