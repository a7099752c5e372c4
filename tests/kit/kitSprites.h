#pragma once
// Sprite and text fixtures: a sprite material that records what it is asked
// to do, textures of a given size without pixels, sprites over
// them, test fonts built from a glyph table, the vertices of the shared
// dynamic vertex buffer read back, and a factory whose pool references to
// materials resolve in.
#include "cCore/cFactory.h"
#include "cCore/cMatrix4.h"
#include "cCore/cMemPool.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitDynamicVertices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// A sprite material (it answers eSpriteMtl's record) that records its
// passes and every per-draw call.
class SpriteDrawRecorder final : public eSpriteMtl {
public:
    struct DrawCall {
        eCamera* camera;
        cMatrix4 world;
        uint32_t colour;
        float opacity;
    };

    explicit SpriteDrawRecorder(cBase* owner = nullptr) : eSpriteMtl(owner) {}
    void BeginPass(eCamera*, eScene*) override { ++passes; }
    void EndPass() override { ++endedPasses; }
    void Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) override {
        draws.push_back({camera, world, color.value, opacity});
    }

    int passes = 0, endedPasses = 0;
    std::vector<DrawCall> draws;
};

// A registered texture map of the given size without pixels.
std::unique_ptr<eTextureMap> MakeTexture(int16_t width, int16_t height);
// A registered sprite drawn by a registered recording material over a
// registered texture of the given size (none for 0 x 0).
struct SpriteFixture {
    explicit SpriteFixture(int16_t textureWidth = 32, int16_t textureHeight = 32);
    std::unique_ptr<eTextureMap> texture;
    std::unique_ptr<SpriteDrawRecorder> material;
    std::unique_ptr<eSprite> sprite;
};

// One glyph for each code from first to last in a row of cells on page 0:
// the given advance and cell size, no bearing, trail or offset.
std::vector<eFontGlyph> MonospaceGlyphs(char16_t first, char16_t last, uint8_t advance, uint8_t cellWidth,
                                        uint8_t cellHeight);
// Sets the metrics of the glyph of code in glyphs.
void SetGlyph(std::vector<eFontGlyph>& glyphs, char16_t code, int8_t bearing, uint8_t advance, int8_t trail,
              uint8_t page = 0);

// A registered font over pageCount pages of pageWidth x pageHeight texels,
// each drawn by a registered recording material over a texture of that size,
// with the glyphs (sorted here by code) and the font initialised.
struct TestFont {
    TestFont(std::vector<eFontGlyph> glyphs, int32_t pageCount = 1, int16_t pageWidth = 256, int16_t pageHeight = 128,
             float lineHeight = 16.0f);
    std::vector<std::unique_ptr<eTextureMap>> textures;
    std::vector<std::unique_ptr<SpriteDrawRecorder>> materials;
    std::unique_ptr<eFont> font;
};

// The cObject part of an object named name without stored flags, as the
// object's own chunk begins.
Bytes& ObjectPart(Bytes& bytes, const char* name);
// A reference to object as the object references write it: class id,
// version 1, id, load size, name and the standalone byte.
Bytes& AppendReference(Bytes& bytes, const cObject& object);

// A factory in a pool of its own whose material group holds materials made
// here, so that references read in the pool resolve to them.
class MaterialFactory {
public:
    MaterialFactory();
    ~MaterialFactory();
    MaterialFactory(const MaterialFactory&) = delete;
    MaterialFactory& operator=(const MaterialFactory&) = delete;

    cMemPool* Pool() { return &pool; }
    // A recording material of the factory under a new id, drawing the texture.
    SpriteDrawRecorder* AddMaterial(const eTexture* texture);

private:
    cDynamicMemPool pool;
    cFactory* factory = nullptr;
    uint32_t nextId = 1;
};

}  // namespace kit
