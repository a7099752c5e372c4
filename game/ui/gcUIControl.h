#pragma once
// The widget that draws itself: a sprite chosen by state (normal, disabled,
// highlighted), an optional highlight overlay, the dialog's frame and, in
// the subclasses, content. Main thread only.
#include "cCore/cObjectHandle.h"
#include "game/ui/gcUIWidget.h"

#include <cstdint>

class cChunkReader;
class eSprite;

class gcUIControl : public gcUIWidget {
public:
    static constexpr uint32_t kVersion = 7;
    static constexpr int32_t kSpriteCount = 3;
    enum SpriteSlot : int32_t { kNormal = 0, kDisabled = 1, kHighlighted = 2 };
    // Control flag bits.
    static constexpr uint32_t kTiled = 0x1;
    static constexpr uint32_t kHighlightOverlay = 0x2;
    static constexpr uint32_t kSpriteSized = 0x4;
    static constexpr uint32_t kShadowed = 0x40;
    // Widget flag bits of the frame: drawn only while focused (10) or under a
    // pointer (11); always with neither.
    static constexpr uint32_t kFrameTiled = 0x200;
    static constexpr uint32_t kFrameWhenFocused = 0x400;
    static constexpr uint32_t kFrameWhenPointed = 0x800;

    uint32_t controlFlags = kSpriteSized;
    cObjectHandle sprites[kSpriteCount];
    float defaultSize[2] = {32.0f, 32.0f};

    explicit gcUIControl(cBase* owner = nullptr) : gcUIWidget(owner) {}

    BRZ_DECLARE_CLASS(gcUIControl);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The box (the state sprite's size with bit 2, else the default size, at
    // least the content's extent) added to both sizes.
    void AdjustLayout(float size[2], float contentSize[2], uint32_t layoutFlags) override;
    // Laid out, hit-tested, framed, the state sprite (and the highlight
    // overlay), then the content.
    void Draw(eCamera* camera, const cTransform& parentTransform, const struct eScreenRectF* parent,
              const eScreenRectF& clip, float opacity, float scale, float angle, uint32_t layoutFlags) override;

    // By state (disabled 1; highlighted 2 without the overlay bit; else 0),
    // else the first of the three that resolves; null.
    virtual const eSprite* GetStateSprite(uint32_t layoutFlags) const;
    virtual const eSprite* GetHighlightSprite() const;
    virtual void GetContentSize(float out[2], uint32_t layoutFlags);
    virtual void DrawContent(eCamera* camera, const cTransform& parentTransform, const float contentPosition[2],
                             const float contentSize[2], float opacity, float scale, float angle,
                             uint32_t layoutFlags);

    // Effectively enabled, or enabled itself when the layout is forced.
    bool CountsAsEnabled(uint32_t layoutFlags) const;

    // count handles of the chunk into slots: the first slotCount kept, the
    // rest read and dropped. False for a negative count or one the chunk's
    // bytes cannot hold.
    static bool ReadSpriteSlots(cChunkReader& chunk, cMemPool* pool, cObjectHandle* slots, int32_t slotCount);
    static void WriteSpriteSlots(class cChunkWriter& chunk, const cObjectHandle* slots, int32_t slotCount);
    // What the chunk still holds.
    static uint64_t BytesLeft(const cChunkReader& chunk);

private:
    // The sprite at the box size by the control flags.
    void DrawSprite(const eSprite& sprite, eCamera* camera, const cTransform& placement, const float box[2],
                    float opacity) const;
};
