// The input layer's overlays: the mouse drag rectangle and the pointer
// cursors of the mouse and the pads, drawn over the interface with the 2-D
// camera, each sprite at its pointer in the interface plane.
#include "engine/audio_input/eInput.h"

#include "cCore/cTransform.h"
#include "cCore/cVertexWriter.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eVideoResources.h"

namespace {

constexpr uint32_t kEdgeVertices = 16;  // four quads
constexpr float kEdgeWidth = 1.0f;

// The sprite at (x, 0, y), its own size, alpha 1.
void DrawCursorSprite(eCamera* camera, const eSprite& sprite, float x, float y) {
    cTransform placement = TransformIdentity();
    placement.translation.x = x;
    placement.translation.y = 0.0f;
    placement.translation.z = y;
    sprite.Draw(camera, placement, nullptr, nullptr, 1.0f);
}

}  // namespace

void DrawMouseCursor(eCamera* camera) {
    const eMouseState& state = GetInputRecords().mouse;
    if (state.present == 0 || state.captureCount >= 1) return;
    if (const eSprite* sprite = eSprite::Cast(state.cursorSprite.Get()))
        DrawCursorSprite(camera, *sprite, float(state.cursorX), float(state.cursorY));
}

void DrawPadCursor(int32_t pad, eCamera* camera) {
    if (pad < 0 || pad >= int32_t(kGamepadCount)) return;
    const eGamepadState& state = GetInputRecords().gamepads[pad];
    if (state.present == 0 || state.cursorShown == 0) return;
    const eSprite* sprite = eSprite::Cast(state.cursorSprite.Get());
    if (sprite == nullptr) return;
    float x = 0.0f, y = 0.0f;
    eInput::GetPadCursorPosition(pad, &x, &y);
    DrawCursorSprite(camera, *sprite, x, y);
}

void DrawPadCursors(eCamera* camera) {
    for (int32_t pad = 0; pad < int32_t(kGamepadCount); ++pad) DrawPadCursor(pad, camera);
}

void DrawPointerOverlay(eCamera* camera) {
    DrawMouseCursor(camera);
    DrawMouseDrag(camera);
}

void DrawMouseDrag(eCamera* camera) {
    const eMouseState& state = GetInputRecords().mouse;
    if (state.dragShown == 0) return;
    if (const eSprite* sprite = eSprite::Cast(state.dragSprite.Get())) {
        // At the cursor, in the interface plane as cursors are placed; the
        // edges then in the sprite's material.
        cTransform placement = TransformIdentity();
        placement.translation.x = float(state.cursorX);
        placement.translation.y = 0.0f;
        placement.translation.z = float(state.cursorY);
        sprite->Draw(camera, placement, nullptr, nullptr, 1.0f);
        if (sprite->BindMaterial(camera, TransformIdentity(), eSprite::kWhite, 1.0f) == nullptr) return;
    } else if (BindSpriteMaterial(state.dragSprite, camera, TransformIdentity(), state.dragColour, 1.0f) == nullptr) {
        // A material handle draws the edges alone; any other class nothing.
        return;
    }
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    GetMouseDragRect(&x, &y, &width, &height);
    eDynamicVertBatch batch;
    if (!batch.Begin(kEdgeVertices)) return;
    struct Edge {
        float left, bottom, right, top;
    };
    const Edge edges[4] = {
        {x, y, x + width, y + kEdgeWidth},                     // bottom
        {x, y + height - kEdgeWidth, x + width, y + height},   // top
        {x, y, x + kEdgeWidth, y + height},                    // left
        {x + width - kEdgeWidth, y, x + width, y + height},    // right
    };
    const cVector2 uv[4] = {};
    cVertexWriter writer;
    writer.Start(batch.position);
    for (const Edge& e : edges) WriteSpriteQuad(writer, e.left, e.bottom, e.right, e.top, state.dragColour, uv);
    DynamicVertexBufferUnlock(0);
    batch.kind = batchkind::Quads;
    batch.Draw();
}
