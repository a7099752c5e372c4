/*
 * Keeps a sprite's texture rectangle and works out where interface rectangles stand. The rectangle
 * is stored normalised; the pixel getters and setters convert it on each call through the size of
 * the material's first texture, so they depend on the material resolving. Read uses the same
 * setters to convert the older pixel format. The free functions turn a rectangle into quad
 * corners, a placement into a transform and an anchor code into a position.
 */
#include "engine/geometry/eSprite.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTransform.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/world/eRenderSize2D.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eSprite, cObject, TypeId::eSprite);
BRZ_IMPLEMENT_CLASS(eSpriteGroup, cGroup, TypeId::eSpriteGroup);

namespace {

void WritePair(cChunkWriter& chunk, const cVector2& v) {
    chunk.WriteFloat(v.x);
    chunk.WriteFloat(v.y);
}

cVector2 ReadPair(cChunkReader& chunk) {
    // x is read in a statement of its own so that it leaves the chunk before y, the order
    // WritePair uses.
    const float x = chunk.ReadFloat();
    return {x, chunk.ReadFloat()};
}

}  // namespace

void eSprite::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt32(cornerMode);
    WritePair(chunk, size);
    material.Write(chunk);
    WritePair(chunk, texRectMin);
    WritePair(chunk, texRectMax);
    WritePair(chunk, offset);
    chunk.End();
}

bool eSprite::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eSprite", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version < kPixelCornersVersion || chunk.version > kVersion) {
        GeometryLog("eSprite: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        GeometryLog("eSprite: object part damaged");
        chunk.Skip();
        return false;
    }
    // From here the values are held in locals until the chunk has proved sound, so a damaged one
    // leaves the sprite's own fields unchanged.
    const uint32_t mode = chunk.ReadUInt32();
    const cVector2 readSize = ReadPair(chunk);
    cObjectHandle readMaterial;
    if (!readMaterial.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    const cVector2 readMin = ReadPair(chunk);
    const cVector2 readMax = ReadPair(chunk);
    const cVector2 readOffset = ReadPair(chunk);
    if (!chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    cornerMode = mode;
    size = readSize;
    // Must be set before the version 3 step below, because the pixel setters find the texture size
    // through this handle.
    material = readMaterial;
    texRectMin = readMin;
    texRectMax = readMax;
    offset = readOffset;
    // Version 3 corners are pixels and are divided by the texture size: on a 256 x 128 texture a
    // stored maximum of (64, 32) becomes (0.25, 0.25).
    if (chunk.version == kPixelCornersVersion) {
        // Without a texture the pixel values stay as read.
        (void)SetTexRectMinPixels(readMin.x, readMin.y);
        (void)SetTexRectMaxPixels(readMax.x, readMax.y);
    }
    return chunk.End();
}

void eSprite::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(material, mask, this, callback, context, context2);
}

void eSprite::CopyFrom(const cBase* other) {
    const eSprite* source = Cast(other);
    if (source == nullptr) return;
    cObject::CopyFrom(source);
    cornerMode = source->cornerMode;
    material = source->material;
    size = source->size;
    texRectMin = source->texRectMin;
    texRectMax = source->texRectMax;
    offset = source->offset;
}

// ---- Texture rectangle in pixels ----

bool GetMaterialTextureSize(cObjectHandle material, float* outWidth, float* outHeight) {
    const eMaterial* m = eMaterial::Cast(material.Get());
    const eTexture* texture = m != nullptr ? eTexture::Cast(m->textures[0].Get()) : nullptr;
    // A size of 0 or less counts as no texture, which also keeps SetCornerPixels from dividing by
    // zero.
    if (texture == nullptr || texture->width <= 0 || texture->height <= 0) {
        *outWidth = *outHeight = 0.0f;
        return false;
    }
    *outWidth = float(texture->width);
    *outHeight = float(texture->height);
    return true;
}

bool eSprite::GetTextureSize(float* outWidth, float* outHeight) const {
    return GetMaterialTextureSize(material, outWidth, outHeight);
}

namespace {

// Nothing is clamped: x = 300 on a texture 200 wide stores 1.5.
bool SetCornerPixels(const eSprite& sprite, float x, float y, cVector2* corner) {
    float width = 0.0f, height = 0.0f;
    if (!sprite.GetTextureSize(&width, &height)) return false;
    *corner = {x / width, y / height};
    return true;
}

// Rounding removes the small float error of the division in SetCornerPixels, so whole pixels come
// back whole. Fractions are lost: 10.25 set on a texture 100 wide comes back as 10.
cVector2 GetCornerPixels(const eSprite& sprite, const cVector2& corner) {
    float width = 0.0f, height = 0.0f;
    if (!sprite.GetTextureSize(&width, &height)) return corner;
    // std::round rounds half away from zero: 63.5 gives 64.
    return {std::round(corner.x * width), std::round(corner.y * height)};
}

}  // namespace

bool eSprite::SetTexRectMinPixels(float x, float y) {
    return SetCornerPixels(*this, x, y, &texRectMin);
}

bool eSprite::SetTexRectMaxPixels(float x, float y) {
    return SetCornerPixels(*this, x, y, &texRectMax);
}

cVector2 eSprite::GetTexRectMinPixels() const {
    return GetCornerPixels(*this, texRectMin);
}

cVector2 eSprite::GetTexRectMaxPixels() const {
    return GetCornerPixels(*this, texRectMax);
}

cVector2 eSprite::GetTextureRectOriginPixels() const {
    return GetTexRectMinPixels();
}

cVector2 eSprite::GetTextureRectSizePixels() const {
    const cVector2 min = GetTexRectMinPixels();
    const cVector2 max = GetTexRectMaxPixels();
    // Corners (32, 16) and (96, 48) give (64, 32). A maximum below the minimum gives a negative
    // size.
    return {max.x - min.x, max.y - min.y};
}

bool eSprite::SetTextureRectSizePixels(float width, float height) {
    // The origin comes back rounded, so the new maximum is measured from a whole pixel even when
    // the stored minimum lies between two.
    const cVector2 origin = GetTexRectMinPixels();
    return SetTexRectMaxPixels(origin.x + width, origin.y + height);
}

bool eSprite::SetTextureRectOriginPixels(float x, float y) {
    // The size must be taken before the minimum moves. With x corners 10 and 30 and a new origin
    // of 50, the extent is 20 and the maximum becomes 70; measured afterwards it would be 30 - 50
    // = -20. Both setters fail for the same reason, a missing texture, so one corner does not move
    // without the other.
    const cVector2 extent = GetTextureRectSizePixels();
    return SetTexRectMinPixels(x, y) && SetTexRectMaxPixels(x + extent.x, y + extent.y);
}

// ---- Corners ----

void RectCornerUVs(uint32_t mode, const cVector2& min, const cVector2& max, cVector2 (&out)[4]) {
    switch (mode) {
        // v grows down the image, so the quad's bottom corners take max.y.
        case 0:
            out[0] = {min.x, max.y}, out[1] = {max.x, max.y}, out[2] = {min.x, min.y}, out[3] = {max.x, min.y};
            break;
        // A quarter turn clockwise: the image's top edge (min.y) lies along the quad's right side.
        case 1:
            out[0] = {max.x, max.y}, out[1] = {max.x, min.y}, out[2] = {min.x, max.y}, out[3] = {min.x, min.y};
            break;
        // A quarter turn anticlockwise: the image's top edge lies along the quad's left side.
        case 2:
            out[0] = {min.x, min.y}, out[1] = {min.x, max.y}, out[2] = {max.x, min.y}, out[3] = {max.x, max.y};
            break;
        default:
            break;
    }
}

void GetRectCornerUVs(const eSprite& sprite, cVector2 (&out)[4]) {
    RectCornerUVs(sprite.cornerMode, sprite.texRectMin, sprite.texRectMax, out);
}

// ---- Placement ----

void BuildSpriteTransform(const cVector2& position, const cVector2& size, float angle, float scale,
                          const cVector2* pivot, cTransform* out) {
    // The interface plane is x-z, so the 2-D y goes into z. Position (10, 20) with size (40, 60)
    // gives the centre (30, 0, 50).
    const cVector3 centre{position.x + 0.5f * size.x, 0.0f, position.y + 0.5f * size.y, 0.0f};
    cMatrix3 turn;
    turn.SetFromEuler(0.0f, 0.0f, angle);
    out->rotation = turn;
    // Scale goes into the rotation rows and not the translation, so the image grows about its
    // centre.
    out->rotation.row0.SetScaled(turn.row0, scale);
    out->rotation.row1.SetScaled(turn.row1, scale);
    out->rotation.row2.SetScaled(turn.row2, scale);
    out->translation = centre;
    if (pivot == nullptr || (pivot->x == 0.0f && pivot->y == 0.0f)) return;
    // p -> (p - P) * scale * turn + P + centre: the image turns about the pivot.
    const cVector3 at{pivot->x, 0.0f, pivot->y, 0.0f};
    cVector3 moved;
    // out->rotation already holds the scale, so moved is where the pivot would land after turning
    // and scaling. Adding at and taking moved away puts it back: with pivot (10, 0), angle 0 and
    // scale 2, moved is 20 and the image shifts by -10 in x, which leaves the pivot point at
    // centre + 10.
    moved.SetRotated(at, out->rotation);
    out->translation.SetAdd(centre, at);
    out->translation.SetSubtract(out->translation, moved);
}

namespace {

// The lower-left corner of a w x h box in rect for codes 1 to 9; false for any other.
bool AnchorCorner(uint32_t code, float w, float h, const eScreenRectF& rect, cVector2* out) {
    // Tested first because code is unsigned and code - 1 would wrap for 0.
    if (code < 1 || code > 9) return false;
    // Code 6 gives column 2 and row 1, the right end of the middle row. For a 20 x 10 box in a 100
    // x 50 rectangle at (0, 0) that is the corner (80, 20).
    const uint32_t column = (code - 1) % 3, row = (code - 1) / 3;  // rows from the top
    const float xs[3] = {rect.x, rect.x + (rect.width - w) / 2.0f, rect.x + rect.width - w};
    // y runs upwards, so the top row has the largest value. A box larger than the rectangle makes
    // the differences negative and overhangs it, equally on both sides when centred.
    const float ys[3] = {rect.y + rect.height - h, rect.y + (rect.height - h) / 2.0f, rect.y};
    *out = {xs[column], ys[row]};
    return true;
}

}  // namespace

void AnchorInRect(uint32_t code, float w, float h, const eScreenRectF& rect, cVector2* out) {
    if (!AnchorCorner(code, w, h, rect, out)) *out = {rect.x, rect.y};
}

void ComputeAnchoredPosition(const eCamera* camera, uint32_t anchor, const cVector2& position, const cVector2& size,
                             cVector2* out, const eScreenRectF* rect) {
    if (anchor == 0) {
        *out = position;
        return;
    }
    eScreenRectF area;
    // A given rectangle wins over the camera, and the camera over the 2-D screen size.
    if (rect != nullptr) {
        area = *rect;
    } else {
        float width = 0.0f, height = 0.0f;
        if (camera != nullptr) {
            camera->localFrustum.GetOrthographicSize(width, height);
        } else {
            int32_t w = 0, h = 0;
            Get2DRenderSize(&w, &h);
            width = float(w), height = float(h);
        }
        // Centred on the origin: an 800 x 600 view starts at (-400, -300), and a 100 x 50 box with
        // anchor 1 gets the corner (-400, 250).
        area = {-width / 2.0f, -height / 2.0f, width, height};
    }
    // AnchorCorner leaves this untouched for codes past 9, so the result is then position itself,
    // unlike AnchorInRect, which falls back to the rectangle's own corner.
    cVector2 corner{0.0f, 0.0f};
    (void)AnchorCorner(anchor, size.x, size.y, area, &corner);
    *out = {position.x + corner.x, position.y + corner.y};
}
