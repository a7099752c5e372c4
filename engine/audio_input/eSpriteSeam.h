#pragma once
// What the input layer's overlay draws sprites with. Sprites belong to the
// geometry layer, which installs these services at start-up; while none are
// installed the overlay draws nothing.
class cObject;
class eCamera;
struct cTransform;

class eSpriteSeam {
public:
    virtual ~eSpriteSeam() = default;
    // The sprite drawn on output at the placement with its own size and
    // offset, at alpha.
    virtual void Draw(cObject* sprite, eCamera* output, const cTransform& placement, float alpha) = 0;
    // The sprite's material made current on output, as its drawing does,
    // for the caller's own vertices; false when the material does not resolve.
    [[nodiscard]] virtual bool BindMaterial(cObject* sprite, eCamera* output) = 0;
};

void SetSpriteSeam(eSpriteSeam* seam);  // null: no sprites drawn
eSpriteSeam* GetSpriteSeam();
