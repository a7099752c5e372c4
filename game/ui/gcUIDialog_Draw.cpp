// Drawing a dialog: the cursor it tracks, its background, panel grid and
// frame placed by the layout, then its widget tree. Handles that name
// sprites are drawn.
#include "cCore/cTransform.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoDevice.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"

namespace {

// A quad of size centred on (x, y) of the frame, whose axes carry the scale;
// interface y is the frame's z, as sprites lie in the x-z plane.
void DrawSpriteAt(const eSprite& sprite, eCamera* camera, const cTransform& frame, float x, float y, float w, float h,
                  float alpha) {
    cTransform placement = frame;
    const cVector3 local{x, 0.0f, y, 1.0f};
    placement.translation.SetTransformed(local, frame);
    const cVector2 size{w, h};
    sprite.Draw(camera, placement, &size, nullptr, alpha);
}

}  // namespace

void gcUIDialog::Draw(eCamera* camera, const cTransform& transform, const float area[4], uint32_t drawFlags,
                      float opacityFactor) {
    if ((flags & kAwaitsCover) != 0) return;
    const float alpha = opacity * opacityFactor * (transitionKind == 2 ? progress : 1.0f);
    if (!(alpha > 0.0f)) return;
    const float scale = transitionKind == 3 ? progress : 1.0f;
    if (!(scale > 0.0f)) return;
    TrackCursor(camera, transform);
    cTransform frame;
    frame.SetScaled(transform, scale, scale, scale);
    if ((flags & kBackground) != 0) {
        if (const eSprite* sprite = eSprite::Cast(background.Get())) {
            const float fade = transitionKind != 0 ? progress : 1.0f;
            DrawSpriteAt(*sprite, camera, frame, area[0] + area[2] / 2.0f, area[1] + area[3] / 2.0f, area[2], area[3],
                         alpha * backgroundOpacity * fade);
        }
    }
    float rect[4], content[4];
    ComputeLayout(ui != nullptr && (ui->flags & gcUI::kWorldSpace) != 0, area, rect, content);
    DrawPanels(camera, frame, rect, alpha);
    if ((flags & kFramed) != 0) {
        gcUIWidget::DrawFrame(camera, frame, rect, content, frameSprites, alpha, 1.0f, 0.0f,
                              (flags & kTiledFrame) != 0);
    }
    const eScreenRectF inside{content[0], content[1], content[2], content[3]};
    const eScreenRectF whole{area[0], area[1], area[2], area[3]};
    const bool meets = inside.x <= whole.x + whole.width && inside.x + inside.width >= whole.x &&
                       inside.y <= whole.y + whole.height && inside.y + inside.height >= whole.y;
    // The frame transform carries the transition's scale already.
    if (meets) root.Draw(camera, frame, &inside, whole, alpha, 1.0f, 0.0f, drawFlags | gcUIWidget::kLayoutMeasureText);
}

void gcUIDialog::TrackCursor(const eCamera* camera, const cTransform& transform) {
    if (!TakesPointerInput()) return;
    if (IsVirtualCursorActive(controllerIndex)) {
        eInput::GetPadCursorPosition(controllerIndex, &cursor[0], &cursor[1]);
        return;
    }
    const eMouseState& mouse = GetInputRecords().mouse;
    if (mouse.present == 0) return;
    const float at[2] = {static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY)};
    if (UsesMouseCursor() && camera != nullptr) {
        ProjectScreenPointToUIPlane(at, *camera, transform, cursor);
    } else {
        cursor[0] = at[0];
        cursor[1] = at[1];
    }
}

void gcUIDialog::DrawPanels(eCamera* camera, const cTransform& frame, const float rect[4], float alpha) const {
    if (panelRows == 0 || panelColumns == 0) return;
    const float cellWidth = rect[2] / static_cast<float>(panelColumns);
    const float cellHeight = rect[3] / static_cast<float>(panelRows);
    const int32_t stored = panelSprites.GetCount();
    // Rows from the lower edge up, beginning with the last; an entry past the
    // stored array draws nothing, and a cell that draws nothing takes no room.
    for (int32_t r = panelRows - 1, laid = 0; r >= 0; --r, ++laid) {
        const float y = rect[1] + cellHeight * (static_cast<float>(laid) + 0.5f);
        int32_t column = 0;
        for (int32_t c = 0; c < panelColumns; ++c) {
            const int32_t index = r * panelColumns + c;
            const eSprite* sprite = index < stored ? eSprite::Cast(panelSprites[index].Get()) : nullptr;
            if (sprite == nullptr) continue;
            const float x = rect[0] + cellWidth * (static_cast<float>(column) + 0.5f);
            DrawSpriteAt(*sprite, camera, frame, x, y, cellWidth, cellHeight, alpha);
            ++column;
        }
    }
}

void gcUIDialog::DrawStandalone(uint32_t drawFlags) {
    eCamera screen;
    screen.Setup2D(nullptr);
    SetDeviceViewport(nullptr);
    screen.ApplyToDevice();
    float width = 0.0f, height = 0.0f;
    screen.localFrustum.GetOrthographicSize(width, height);
    const float area[4] = {-width / 2.0f, -height / 2.0f, width, height};
    cTransform identity;
    identity.SetIdentity();
    Draw(&screen, identity, area, drawFlags);
}
