/*
 * Measures and draws a widget built from up to three state sprites, an optional dialog frame and
 * content supplied by subclasses. Layout and drawing are separate passes: AdjustLayout adds the
 * control's box to the caller's sums, while Draw fixes the position, tracks the pointer, then
 * paints frame, sprite, highlight and content in that order, back to front. Both passes take their
 * sprite from GetStateSprite and their content extent from GetContentSize, so a subclass that
 * overrides either changes measuring and painting together. The stored form is one chunk whose
 * field order Write and Read share, with the base widget's data first.
 */
#include "game/ui/gcUIControl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTransform.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcUIControl, gcUIWidget, TypeId::gcUIControl);

namespace {

// The least bytes a stored object reference takes: its class id and version.
constexpr uint64_t kLeastReferenceBytes = 4;

}  // namespace

// Gives 0 once the stream stands at or past the chunk's end. The plain unsigned difference would
// wrap there: an end of 100 with an offset of 104 would look like an enormous remainder and let a
// false count through.
uint64_t gcUIControl::BytesLeft(const cChunkReader& chunk) {
    const uint64_t at = chunk.stream->GetOffset();
    return chunk.endOffset > at ? chunk.endOffset - at : 0;
}

bool gcUIControl::ReadSpriteSlots(cChunkReader& chunk, cMemPool* pool, cObjectHandle* slots, int32_t slotCount) {
    const int32_t count = chunk.ReadInt32();
    // The product is taken in 64 bits, so a huge count cannot wrap to a small one. With 36 bytes
    // left a count of 10 is refused, since 10 * 4 = 40, and 9 is accepted.
    if (!chunk.IsOk() || count < 0 || static_cast<uint64_t>(count) * kLeastReferenceBytes > BytesLeft(chunk)) {
        return false;
    }
    // Emptied only after the count is accepted, so a refused count leaves the caller's slots
    // alone. With fewer stored handles than slots, the remaining ones stay empty.
    for (int32_t i = 0; i < slotCount; ++i) slots[i] = {};
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        cObjectHandle read;
        ok = read.Read(chunk, pool);
        // Handles beyond the slots must still be read to move the stream on: with 5 stored and 3
        // slots, entries 3 and 4 are dropped here. A failure midway leaves the slots partly
        // filled, which is why Read passes a local array.
        if (i < slotCount) slots[i] = read;
    }
    return ok;
}

void gcUIControl::WriteSpriteSlots(cChunkWriter& chunk, const cObjectHandle* slots, int32_t slotCount) {
    chunk.WriteInt32(slotCount);
    for (int32_t i = 0; i < slotCount; ++i) slots[i].Write(chunk);
}

void gcUIControl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base writes to the same stream inside this chunk, so Read has to call the base at the
    // same point, before the control's own fields.
    gcUIWidget::Write(stream);
    chunk.WriteUInt32(controlFlags);
    chunk.WriteUInt8(opacity);
    chunk.WriteFloat(defaultSize[0]);
    chunk.WriteFloat(defaultSize[1]);
    WriteSpriteSlots(chunk, sprites, kSpriteCount);
    chunk.End();
}

bool gcUIControl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion) return chunk.SkipUnknownVersion("gcUIControl");
    // A failing base does not return at once. The remaining fields are still read and chunk.End()
    // still runs; the failure is only carried along in ok.
    bool ok = gcUIWidget::Read(stream, pool);
    const uint32_t readFlags = chunk.ReadUInt32();
    const uint8_t readOpacity = chunk.ReadUInt8();
    // Braced initialisers are evaluated left to right, so the first float read is the width. As
    // function arguments the two reads would have no fixed order.
    const float size[2] = {chunk.ReadFloat(), chunk.ReadFloat()};
    cObjectHandle read[kSpriteCount];
    ok = ReadSpriteSlots(chunk, pool, read, kSpriteCount) && ok;
    ok = chunk.End() && ok;
    if (!ok) return false;
    // From here on nothing can fail: the control's own fields change only after the whole chunk
    // has read.
    controlFlags = readFlags;
    opacity = readOpacity;
    defaultSize[0] = size[0];
    defaultSize[1] = size[1];
    for (int32_t i = 0; i < kSpriteCount; ++i) sprites[i] = read[i];
    // The flags, the sprites and the default size all enter the measured box, so an earlier
    // measurement no longer holds.
    MarkLayoutDirty();
    return true;
}

void gcUIControl::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    gcUIWidget::VisitReferences(mask, parent, callback, context, context2);
    // The sprites are reported with this control as their parent, while the base call above passes
    // on the parent it was given.
    VisitHandles(sprites, kSpriteCount, mask, this, callback, context, context2);
}

void gcUIControl::CopyFrom(const cBase* other) {
    const gcUIControl* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcUIWidget::CopyFrom(source);
    controlFlags = source->controlFlags;
    for (int32_t i = 0; i < kSpriteCount; ++i) sprites[i] = source->sprites[i];
    defaultSize[0] = source->defaultSize[0];
    defaultSize[1] = source->defaultSize[1];
}

bool gcUIControl::CountsAsEnabled(uint32_t layoutFlags) const {
    // A forced layout also measures dialogs that are not shown, where the effective bit may not
    // reflect the control's own setting. The control's own bit decides then.
    const uint32_t bit = (layoutFlags & kLayoutForce) != 0 ? kEnabled : kEffectivelyEnabled;
    return (flags & bit) != 0;
}

const eSprite* gcUIControl::GetStateSprite(uint32_t layoutFlags) const {
    int32_t index = kDisabled;
    if (CountsAsEnabled(layoutFlags)) {
        // With the overlay bit a highlighted control keeps its normal sprite, because Draw lays
        // the highlight sprite over it instead.
        index = (controlFlags & kHighlightOverlay) == 0 && IsHighlighted() ? kHighlighted : kNormal;
    }
    if (const eSprite* sprite = eSprite::Cast(sprites[index].Get())) return sprite;
    // Tried in slot order when the wanted slot gives no sprite. A control with only slot 1 filled
    // therefore shows that sprite in the normal and highlighted states too.
    for (const cObjectHandle& handle : sprites) {
        if (const eSprite* sprite = eSprite::Cast(handle.Get())) return sprite;
    }
    return nullptr;
}

const eSprite* gcUIControl::GetHighlightSprite() const {
    return eSprite::Cast(sprites[kHighlighted].Get());
}

void gcUIControl::GetContentSize(float out[2], uint32_t) {
    // No content by default: a zero extent never enlarges the box in AdjustLayout or Draw. A
    // subclass that overrides DrawContent reports its extent here so that room is kept for it.
    out[0] = out[1] = 0.0f;
}

void gcUIControl::DrawContent(eCamera*, const cTransform&, const float*, const float*, float, float, float,
                              uint32_t) {}

void gcUIControl::AdjustLayout(float size[2], float contentSize[2], uint32_t layoutFlags) {
    // A hidden control adds nothing, so its neighbours close up, unless it keeps its space or the
    // layout is forced.
    if ((layoutFlags & kLayoutForce) == 0 && (flags & kEffectivelyVisible) == 0 && !KeepsLayoutSpace()) return;
    const eSprite* sprite = GetStateSprite(layoutFlags);
    float box[2] = {defaultSize[0], defaultSize[1]};
    if (sprite != nullptr && (controlFlags & kSpriteSized) != 0) {
        box[0] = sprite->size.x;
        box[1] = sprite->size.y;
    }
    float extent[2];
    GetContentSize(extent, layoutFlags);
    for (int32_t i = 0; i < 2; ++i) {
        // Each axis grows on its own: a 32 by 32 box with a content extent of 50 by 10 becomes 50
        // by 32. The result is added to what the caller already holds in both arrays, so they must
        // be initialised before the call.
        box[i] = std::max(box[i], extent[i]);
        size[i] += box[i];
        contentSize[i] += box[i];
    }
}

void gcUIControl::DrawSprite(const eSprite& sprite, eCamera* camera, const cTransform& placement, const float box[2],
                             float alpha) const {
    const cVector2 size{box[0], box[1]};
    // Tiling is tested first, so with both bits set the sprite is tiled and gets no shadow.
    if ((controlFlags & kTiled) != 0) {
        sprite.DrawTiled(camera, placement, &size, nullptr, alpha);
    } else if ((controlFlags & kShadowed) != 0) {
        sprite.DrawWithShadow(camera, placement, &size, nullptr, alpha);
    } else {
        sprite.Draw(camera, placement, &size, nullptr, alpha);
    }
}

void gcUIControl::Draw(eCamera* camera, const cTransform& parentTransform, const eScreenRectF* parent, const eScreenRectF&,
                       float opacityArgument, float scaleArgument, float angleArgument, uint32_t layoutFlags) {
    // KeepsLayoutSpace() is not asked here: a hidden control may take up room in AdjustLayout and
    // still draw nothing.
    if ((layoutFlags & kLayoutForce) == 0 && (flags & kEffectivelyVisible) == 0) return;
    if (dialog == nullptr) return;
    // The three opacities multiply: opacity 128, effectOpacity 255 and an argument of 0.5 give
    // about 0.25.
    const float alpha = (static_cast<float>(effectOpacity) / 255.0f) * (static_cast<float>(opacity) / 255.0f) *
                        opacityArgument;
    if (alpha == 0.0f) return;
    // kStillEffect leaves out only the scale handed down; the control's own scale and the angle
    // argument still apply.
    const float drawScale = GetScale() * ((flags & kStillEffect) != 0 ? 1.0f : scaleArgument);
    if (drawScale == 0.0f) return;
    float position[2], size[2], contentPosition[2], contentSize[2];
    Layout(camera, parent, layoutFlags, position, size, contentPosition, contentSize);
    // Needs the rectangle Layout has just filled in. The returns above come first, so a control
    // that is hidden, fully transparent or scaled to zero does not track the pointer in this call.
    TrackPointer(position, size);
    const float rect[4] = {position[0], position[1], size[0], size[1]};
    const eSprite* sprite = GetStateSprite(layoutFlags);
    const bool spriteSized = (controlFlags & kSpriteSized) != 0;
    float box[2] = {defaultSize[0], defaultSize[1]};
    if (sprite != nullptr && spriteSized) {
        box[0] = sprite->size.x;
        box[1] = sprite->size.y;
    }
    float extent[2];
    GetContentSize(extent, layoutFlags);
    // Only a box that is not sprite-sized stretches to the content: 32 by 32 with an extent of 100
    // by 20 is drawn at 100 by 32. A sprite-sized 64 by 64 image keeps that size even under wider
    // content, although AdjustLayout reserved the larger box.
    if (!spriteSized) {
        box[0] = std::max(box[0], extent[0]);
        box[1] = std::max(box[1], extent[1]);
    }
    const float drawAngle = WrapAngleDegrees(angle + angleArgument);
    // The offset counts in steps of 1/32, and its sign turns over: a stored 48 puts the pivot at
    // -1.5. The pivot is handed on only when the control is really rotated or scaled.
    const cVector2 pivot{-static_cast<float>(offset[0]) / 32.0f, -static_cast<float>(offset[1]) / 32.0f};
    const bool turned = drawAngle != 0.0f || drawScale != 1.0f;
    if ((flags & kFramed) != 0) {
        const bool focused = (flags & kFocused) != 0, pointed = (flags & kPointerOver) != 0;
        const bool whenFocused = (flags & kFrameWhenFocused) != 0, whenPointed = (flags & kFrameWhenPointed) != 0;
        const cArray<cObjectHandle>* frame = GetFrameSprites();
        // With both condition bits set, either focus or a pointer is enough. With only
        // kFrameWhenFocused set, a pointer over the control does not bring up the frame.
        if (frame != nullptr &&
            ((focused && whenFocused) || (pointed && whenPointed) || (!whenFocused && !whenPointed))) {
            const float content[4] = {contentPosition[0], contentPosition[1], contentSize[0], contentSize[1]};
            DrawFrame(camera, parentTransform, rect, content, *frame, alpha, drawScale, drawAngle,
                      (flags & kFrameTiled) != 0);
        }
    }
    if (sprite != nullptr) {
        cTransform local, placement;
        BuildSpriteTransform(cVector2{contentPosition[0], contentPosition[1]}, cVector2{contentSize[0], contentSize[1]},
                             drawAngle, drawScale, turned ? &pivot : nullptr, &local);
        placement.SetProduct(local, parentTransform);
        DrawSprite(*sprite, camera, placement, box, alpha);
        if ((controlFlags & kHighlightOverlay) != 0 && IsHighlighted() && CountsAsEnabled(layoutFlags)) {
            const eSprite* highlight = GetHighlightSprite();
            // GetStateSprite may have fallen back to the highlight sprite itself. Drawing it again
            // would blend it twice and make a translucent control look denser.
            if (highlight != nullptr && highlight != sprite) DrawSprite(*highlight, camera, placement, box, alpha);
        }
    }
    // Runs even without a sprite, so a control may consist of content alone. It receives the
    // parent's transform, not the sprite's placement, so scale and angle are passed as arguments
    // for the override to apply.
    DrawContent(camera, parentTransform, contentPosition, contentSize, alpha, drawScale, drawAngle, layoutFlags);
}
