// Sprite drawing: each draw is one immediate batch of quads in the shared
// dynamic vertex buffer, reserved after the material is set up and drawn
// before the next draw may reuse the buffer.
#include "engine/geometry/eSprite.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMatrix4.h"
#include "cCore/cTransform.h"
#include "cCore/cVertexWriter.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>

namespace {

// What the three draws share: the material, and the quad's lower-left
// corner and size; false when nothing is to be drawn.
struct QuadSetUp {
    eSpriteMtl* material = nullptr;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// Centres the quad on the origin, then moves it by the sprite's own offset and by drawOffset if
// one is given. A 4 by 2 sprite with offset (1, 0) and no drawOffset gets x = -2 + 1 = -1 and y =
// -1. A passed drawSize replaces the sprite's size for the extent and the centring alike.
bool SetUpQuad(const eSprite& sprite, const cVector2* drawSize, const cVector2* drawOffset, float alpha,
               QuadSetUp* out) {
    out->material = eSpriteMtl::Cast(sprite.material.Get());
    if (out->material == nullptr) return false;
    const cVector2 extent = drawSize != nullptr ? *drawSize : sprite.size;
    // The negated comparisons also turn away a NaN extent, which a plain "<= 0" test would let
    // through. Alpha stops the draw only at exactly 0.
    if (!(extent.x > 0.0f) || !(extent.y > 0.0f) || alpha == 0.0f) return false;
    out->w = extent.x;
    out->h = extent.y;
    out->x = -0.5f * extent.x + sprite.offset.x + (drawOffset != nullptr ? drawOffset->x : 0.0f);
    out->y = -0.5f * extent.y + sprite.offset.y + (drawOffset != nullptr ? drawOffset->y : 0.0f);
    return true;
}

// Ends a draw whose vertices are all written: the buffer is unlocked before the batch is issued,
// so nothing may be written to it after this call.
void DrawQuads(eDynamicVertBatch& batch) {
    DynamicVertexBufferUnlock(0);
    batch.kind = batchkind::Quads;
    batch.Draw();
}

}  // namespace

// Corners go in the order lower left, lower right, upper left, upper right, and uv must follow the
// same order or the image is twisted. The sprite lies in the x/z plane with y at 0, so the quad's
// vertical extent goes into z.
void WriteSpriteQuad(cVertexWriter& writer, float left, float bottom, float right, float top, uint32_t colour,
                     const cVector2 (&uv)[4]) {
    const cColor c{colour};
    writer.Add(cVector3{left, 0.0f, bottom, 0.0f}, c, uv[0]);
    writer.Add(cVector3{right, 0.0f, bottom, 0.0f}, c, uv[1]);
    writer.Add(cVector3{left, 0.0f, top, 0.0f}, c, uv[2]);
    writer.Add(cVector3{right, 0.0f, top, 0.0f}, c, uv[3]);
}

// The material is made current before its Draw receives the world matrix, colour and alpha.
// Returns null, with nothing bound, when the handle holds no eSpriteMtl.
eSpriteMtl* BindSpriteMaterial(cObjectHandle material, eCamera* camera, const cTransform& placement, uint32_t colour,
                               float alpha) {
    eSpriteMtl* m = eSpriteMtl::Cast(material.Get());
    if (m == nullptr) return nullptr;
    eMaterial::MakeCurrent(m, camera, nullptr);
    cMatrix4 world;
    world.SetFromTransform(placement);
    m->Draw(camera, world, cColor{colour}, alpha);
    return m;
}

eSpriteMtl* eSprite::BindMaterial(eCamera* camera, const cTransform& placement, uint32_t colour, float alpha) const {
    return BindSpriteMaterial(material, camera, placement, colour, alpha);
}

void eSprite::Draw(eCamera* camera, const cTransform& placement, const cVector2* drawSize, const cVector2* drawOffset,
                   float alpha) const {
    QuadSetUp quad;
    if (!SetUpQuad(*this, drawSize, drawOffset, alpha, &quad)) return;
    (void)BindMaterial(camera, placement, kWhite, alpha);
    eDynamicVertBatch batch;
    // The reservation comes after the material is bound; if it fails, the material stays bound and
    // nothing is drawn.
    if (!batch.Begin(4)) return;
    cVector2 uv[4] = {};
    GetRectCornerUVs(*this, uv);
    cVertexWriter writer;
    writer.Start(batch.position);
    WriteSpriteQuad(writer, quad.x, quad.y, quad.x + quad.w, quad.y + quad.h, kWhite, uv);
    DrawQuads(batch);
}

void eSprite::DrawWithShadow(eCamera* camera, const cTransform& placement, const cVector2* drawSize,
                             const cVector2* drawOffset, float alpha) const {
    constexpr float kShadowShift = 1.5f;
    QuadSetUp quad;
    if (!SetUpQuad(*this, drawSize, drawOffset, alpha, &quad)) return;
    (void)BindMaterial(camera, placement, kWhite, alpha);
    eDynamicVertBatch batch;
    // Two quads of four vertices share one reservation and one draw, so this count must grow with
    // any further quad written below.
    if (!batch.Begin(8)) return;
    cVector2 uv[4] = {};
    GetRectCornerUVs(*this, uv);
    cVertexWriter writer;
    writer.Start(batch.position);
    // The shadow lies to the right and below: a quad at (-2, -1) puts its shadow at (-0.5, -2.5),
    // with the same size.
    const float sx = quad.x + kShadowShift, sy = quad.y - kShadowShift;
    // The shadow is written first so that the image, later in the same batch, is drawn over it.
    WriteSpriteQuad(writer, sx, sy, sx + quad.w, sy + quad.h, kShadowColour, uv);
    WriteSpriteQuad(writer, quad.x, quad.y, quad.x + quad.w, quad.y + quad.h, kWhite, uv);
    DrawQuads(batch);
}

// Repeats the sprite at its natural size from the lower-left corner of the area, cutting the last
// column and row where they pass the right and top edges. Every check that can refuse the tiling
// comes before the material is bound.
void eSprite::DrawTiled(eCamera* camera, const cTransform& placement, const cVector2* area, const cVector2* drawOffset,
                        float alpha) const {
    QuadSetUp quad;
    if (!SetUpQuad(*this, area, drawOffset, alpha, &quad)) return;
    float textureWidth = 0.0f, textureHeight = 0.0f;
    (void)GetTextureSize(&textureWidth, &textureHeight);
    const float tileTexelsX = (texRectMax.x - texRectMin.x) * textureWidth;
    const float tileTexelsY = (texRectMax.y - texRectMin.y) * textureHeight;
    // Both texture sizes start at 0, so a texture that supplies none ends here. So does an empty
    // or reversed texture rectangle, and the divisions by the texture's size below never meet a
    // zero.
    if (!(tileTexelsX > 0.0f) || !(tileTexelsY > 0.0f)) return;
    // A natural size of 0 would divide by zero, and a tiny one makes the
    // counts unbounded: both draw nothing, as does a count past the buffer.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return;
    const uint32_t capacity = GetDynamicVertexBuffer().capacity;
    // Rounding up keeps the partly visible tile: a width of 10 over tiles of 4 gives 2.5, so 3
    // columns, the last one 2 wide.
    const double columnsExact = std::ceil(double(quad.w) / double(size.x));
    const double rowsExact = std::ceil(double(quad.h) / double(size.y));
    // Each count is held to the capacity while still a double, before the conversion to integer;
    // the negated form also catches a NaN.
    if (!(columnsExact <= capacity) || !(rowsExact <= capacity)) {
        GeometryLog("eSprite: tiling %g x %g tiles exceeds the vertex buffer, nothing drawn", columnsExact, rowsExact);
        return;
    }
    const int64_t columns = FloatToInt32(columnsExact), rows = FloatToInt32(rowsExact);
    // The product is formed in 64 bits: 40000 by 40000 tiles would need 6,400,000,000 vertices,
    // which 32 bits cannot hold.
    const int64_t vertexCount = 4 * columns * rows;
    if (vertexCount == 0) return;
    if (vertexCount > int64_t(capacity)) {
        GeometryLog("eSprite: tiling needs %lld vertices, above the vertex buffer's %u, nothing drawn",
                    static_cast<long long>(vertexCount), capacity);
        return;
    }
    (void)BindMaterial(camera, placement, kWhite, alpha);
    eDynamicVertBatch batch;
    if (!batch.Begin(uint32_t(vertexCount))) return;
    cVertexWriter writer;
    writer.Start(batch.position);
    const float right = quad.x + quad.w, top = quad.y + quad.h;
    for (int64_t row = 0; row < rows; ++row) {
        // Positions come from the tile's index, not from a running sum, so rounding errors do not
        // build up across the area.
        const float bottom = quad.y + float(row) * size.y;
        const float tileTop = std::fmin(bottom + size.y, top);
        for (int64_t column = 0; column < columns; ++column) {
            const float left = quad.x + float(column) * size.x;
            const float tileRight = std::fmin(left + size.x, right);
            cVector2 min = texRectMin, max = texRectMax;
            // A cut tile shows the left part and the bottom part of the image.
            if (tileRight < left + size.x) max.x = texRectMin.x + (tileRight - left) / textureWidth;
            // Keeping the bottom of the image means raising min.y, since v grows downwards. With
            // texRectMax.y at 1, a texture 128 high and 16 units left, min.y becomes 1 - 16 / 128
            // = 0.875; one unit of length counts as one texel.
            if (tileTop < bottom + size.y) min.y = texRectMax.y - (tileTop - bottom) / textureHeight;
            cVector2 uv[4] = {};
            RectCornerUVs(0, min, max, uv);
            WriteSpriteQuad(writer, left, bottom, tileRight, tileTop, kWhite, uv);
        }
    }
    DrawQuads(batch);
}
