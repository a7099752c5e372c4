#pragma once
// Sprites: a rectangle of a sprite material's texture and the size it is drawn
// at, drawn as one textured quad in the interface plane (the camera's x-z
// plane at y = 0, x to the right, "y" = z upwards): plain, with a drop shadow
// or tiled over an area. Beside them the placement of interface rectangles by
// anchor code (1 to 9 by rows from the top). Quads run bottom-left,
// bottom-right, top-left, top-right. Drawing runs on the main thread inside
// the scene, in the shared dynamic vertex buffer.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

#include <cstdint>

class eCamera;
class eSpriteMtl;
struct cTransform;
struct cVertexWriter;
struct eScreenRectF;

class eSprite final : public cObject {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kPixelCornersVersion = 3;  // corners stored in pixels
    static constexpr uint32_t kWhite = 0xFFFFFFFF, kShadowColour = 0xFF000000;

    uint32_t cornerMode = 0;             // see GetRectCornerUVs
    cObjectHandle material;              // the sprite material; it holds the texture
    cVector2 size{32.0f, 32.0f};         // natural size in interface units
    cVector2 texRectMin{0.0f, 0.0f};     // uMin, vMin
    cVector2 texRectMax{1.0f, 1.0f};     // uMax, vMax: the far corner
    cVector2 offset{0.0f, 0.0f};         // added to the drawn position

    explicit eSprite(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(eSprite);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 3 and 4; version 3's pixel corners become normalised through
    // the texture. A failed read leaves the sprite as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The first texture's size in pixels; false and (0, 0) without one.
    bool GetTextureSize(float* outWidth, float* outHeight) const;
    // Set a corner from pixels; false, changing nothing, without a texture.
    bool SetTexRectMinPixels(float x, float y);
    bool SetTexRectMaxPixels(float x, float y);
    // A corner in pixels, rounded half away from zero; without a texture the
    // stored normalised values.
    cVector2 GetTexRectMinPixels() const;
    cVector2 GetTexRectMaxPixels() const;
    // The rectangle as origin and size in pixels: the origin is the minimum,
    // the size max - min; setting the size moves the maximum, setting the
    // origin moves both corners. The setters fail without a texture.
    cVector2 GetTextureRectOriginPixels() const;
    cVector2 GetTextureRectSizePixels() const;
    bool SetTextureRectSizePixels(float width, float height);
    bool SetTextureRectOriginPixels(float x, float y);

    // One quad centred on the placement's origin, of the given size or the
    // sprite's own, moved by the sprite's offset and the given one. Nothing for
    // alpha 0, a size not above 0 or a material that does not resolve.
    void Draw(eCamera* camera, const cTransform& placement, const cVector2* drawSize, const cVector2* drawOffset,
              float alpha) const;
    // The same quad, after an opaque black copy of it moved by (+1.5, -1.5).
    void DrawWithShadow(eCamera* camera, const cTransform& placement, const cVector2* drawSize,
                        const cVector2* drawOffset, float alpha) const;
    // Covers the area (the given size, or the sprite's own) with copies at the
    // natural size in one batch; the last column and the top row are cut to
    // the area and show the left and the bottom part of the image.
    void DrawTiled(eCamera* camera, const cTransform& placement, const cVector2* area, const cVector2* drawOffset,
                   float alpha) const;
    // Makes the material current and hands it the placement, colour and alpha
    // as a draw does, for the caller's own quads; null when it does not resolve.
    eSpriteMtl* BindMaterial(eCamera* camera, const cTransform& placement, uint32_t colour, float alpha) const;
};

class eSpriteGroup final : public cGroupOf<eSprite> {
public:
    explicit eSpriteGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eSpriteGroup);
};

// Makes the sprite material behind the handle current and hands it the
// placement, colour and alpha for quads that follow; null when it does not
// resolve.
eSpriteMtl* BindSpriteMaterial(cObjectHandle material, eCamera* camera, const cTransform& placement, uint32_t colour,
                               float alpha);
// The size of the first texture of a material, in pixels; false and (0, 0)
// when the material or its texture does not resolve or the size is not above 0.
bool GetMaterialTextureSize(cObjectHandle material, float* outWidth, float* outHeight);

// Texture coordinates of a quad's corners (bottom-left, bottom-right,
// top-left, top-right) for a corner mode over the rectangle min..max:
// 0 upright, 1 and 2 turned. Any other mode leaves out as it is.
void RectCornerUVs(uint32_t mode, const cVector2& min, const cVector2& max, cVector2 (&out)[4]);
void GetRectCornerUVs(const eSprite& sprite, cVector2 (&out)[4]);
// Writes the quad (left, bottom)-(right, top) at y = 0 with one colour.
void WriteSpriteQuad(cVertexWriter& writer, float left, float bottom, float right, float top, uint32_t colour,
                     const cVector2 (&uv)[4]);

// The placement of an interface image: centred on the rectangle
// position..position + size, rotated by angle (degrees, about y) and scaled
// about its centre, or about the pivot (measured from the centre) when one is
// given and not (0, 0).
void BuildSpriteTransform(const cVector2& position, const cVector2& size, float angle, float scale,
                          const cVector2* pivot, cTransform* out);
// The lower-left corner of a box of size (w, h) placed in rect by anchor code
// 1 to 9; any other code gives rect's (x, y).
void AnchorInRect(uint32_t code, float w, float h, const eScreenRectF& rect, cVector2* out);
// position plus the corner of a box of the given size anchored in rect, or,
// without one, in the camera's orthographic view (the 2-D screen without a
// camera) centred on the origin. Anchor 0 gives the position itself; codes
// past 9 anchor at (0, 0).
void ComputeAnchoredPosition(const eCamera* camera, uint32_t anchor, const cVector2& position, const cVector2& size,
                             cVector2* out, const eScreenRectF* rect = nullptr);
