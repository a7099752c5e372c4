/*
 * Places a flare's sprites on a 2-D screen camera from a direction in the 3-D view. The plain
 * refusals come first, then the projection, then the ray, so a ray is cast only for a source that
 * lands on the screen. One projected point and one fade then serve every sprite.
 */
#include "engine/physics/eLensFlareDrawing.h"

#include "cCore/cTransform.h"
#include "engine/geometry/eLensFlare.h"
#include "engine/geometry/eSprite.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/video/eCamera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSourceDistance = 1024.0f;
constexpr float kRayStartOffset = 0.1f;

}  // namespace

void DrawLensFlare(const eLensFlareSource& source, eCamera* screen, const eCamera& view) {
    if (source.enabled == 0 || screen == nullptr) return;
    const eLensFlare* flare = eLensFlare::Cast(source.flare.Get());
    if (flare == nullptr || flare->sprites.GetCount() == 0) return;
    float width = 0.0f, height = 0.0f;
    screen->localFrustum.GetOrthographicSize(width, height);
    if (!(width > 0.0f && height > 0.0f) || view.viewport[2] <= 0 || view.viewport[3] <= 0) return;

    cVector3 u;
    u.SetFromHeadingPitch(source.heading, source.pitch);
    const cVector3& eye = view.view.translation;
    cVector3 point, projected;
    // u runs from the source toward the viewer, so the negative distance steps back along it to
    // the source.
    point.SetAddScaled(eye, u, -kSourceDistance);
    eCamera projection(view);
    if (!projection.WorldToScreen(point, &projected, int32_t(width), int32_t(height))) return;

    cVector3 start, end;
    start.SetAddScaled(eye, u, -kRayStartOffset);
    end.SetAddScaled(start, u, -point.Distance(eye));
    eCollisionQuery ray;
    ray.InitRay(start, end, flare->value, true);
    if (ray.CastRay(view.scene, nullptr)) return;

    const float r = std::hypot(projected.x, projected.y);
    const float m = std::min(width, height) / 2.0f;
    // The fade falls linearly from 1 at the centre to 0 at half the shorter side. On an 800 by 600
    // screen m is 300, so a point 150 from the centre gives 0.5.
    const float fade = r < m ? 1.0f - r / m : 0.0f;
    if (!(fade > 0.0f)) return;
    for (uint32_t i = 0; i < flare->sprites.GetCount(); ++i) {
        const eLensFlareSprite* element = eLensFlareSprite::Cast(flare->sprites.GetElement(i));
        const eSprite* sprite = element != nullptr ? eSprite::Cast(element->sprite.Get()) : nullptr;
        float textureWidth = 0.0f, textureHeight = 0.0f;
        if (sprite == nullptr || !sprite->GetTextureSize(&textureWidth, &textureHeight)) continue;
        // An offset of 0 puts a sprite at the screen centre, 1 on the source's point, and a
        // negative one on the opposite side.
        const float x = projected.x * element->offset, y = projected.y * element->offset;
        const float turn =
            (element->value & eLensFlareSprite::kFlagTurns) != 0 ? x / (width / 2.0f) * element->angle : 0.0f;
        cTransform placement;
        placement.SetFromEulerScaleTranslation(cVector3{0.0f, 0.0f, turn, 0.0f},
                                               cVector3{element->scale, element->scale, element->scale, 0.0f},
                                               cVector3{x, 0.0f, y, 0.0f});
        sprite->Draw(screen, placement, nullptr, nullptr, fade);
    }
}
