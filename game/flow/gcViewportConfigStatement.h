#pragma once
// The script statement over the screen layout and the viewports: the layout,
// the full-screen view, the fifth viewport's render target, whether a
// viewport draws the world, and its projection.
#include "cCore/cObjectHandle.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoViewportSetConfig final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    enum Operation : int32_t {
        kSetLayout = 0,
        kEnterFullScreenView = 1,
        kLeaveFullScreenView = 2,
        kSetRenderTarget = 3,
        kShowScene = 4,
        kHideScene = 5,
        kSetOrthographic = 6,
        kSetPerspective = 7,
    };

    int32_t operation = kSetLayout;
    int32_t layout = 0;
    cObjectHandle renderTarget;  // an eRenderTarget
    gcOperand viewport{this};    // empty: 0

    explicit gcDoViewportSetConfig(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoViewportSetConfig);
    // Version 3: the statement base, the operation, the layout, the render
    // target, the viewport in a chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Operations 4 to 7 take viewports 0 to 4 (compared unsigned); anything
    // else, and operations above 7, do nothing. 1.0 in every case.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
