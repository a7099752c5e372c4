/*
 * Builds small graphics objects that refer to each other by registered handles while the fixtures
 * own them. Textures carry only a size, recording materials point at them through slot 0, and
 * sprites or font pages point at the materials. MaterialFactory instead keeps its materials in a
 * group inside a pool of its own, where references in the form AppendReference writes can be
 * resolved.
 */
#include "tests/kit/kitSprites.h"

#include "cCore/cGroup.h"
#include "engine/video/eVideoResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kit {

std::unique_ptr<eTextureMap> MakeTexture(int16_t width, int16_t height) {
    auto texture = std::make_unique<eTextureMap>();
    texture->width = width;
    texture->height = height;
    EXPECT_TRUE(texture->RegisterHandle());
    return texture;
}

SpriteFixture::SpriteFixture(int16_t textureWidth, int16_t textureHeight)
    : material(std::make_unique<SpriteDrawRecorder>()), sprite(std::make_unique<eSprite>()) {
    EXPECT_TRUE(material->RegisterHandle());
    // A single nonzero side is enough to make a texture; for 0 x 0 the material's slot 0 is left
    // alone.
    if (textureWidth != 0 || textureHeight != 0) {
        texture = MakeTexture(textureWidth, textureHeight);
        material->textures[0] = texture->GetHandle();
    }
    EXPECT_TRUE(sprite->RegisterHandle());
    sprite->material = material->GetHandle();
}

std::vector<eFontGlyph> MonospaceGlyphs(char16_t first, char16_t last, uint8_t advance, uint8_t cellWidth,
                                        uint8_t cellHeight) {
    std::vector<eFontGlyph> glyphs;
    // The counter is wider than char16_t, so a last of 0xFFFF still ends the loop. Cells run left
    // to right: from 'A' with a width of 8, 'C' gets cellX 16.
    for (uint32_t code = first; code <= last; ++code) {
        eFontGlyph g;
        g.code = uint16_t(code);
        g.cellX = uint16_t((code - first) * cellWidth);
        g.cellWidth = cellWidth;
        g.cellHeight = cellHeight;
        g.advance = advance;
        glyphs.push_back(g);
    }
    return glyphs;
}

void SetGlyph(std::vector<eFontGlyph>& glyphs, char16_t code, int8_t bearing, uint8_t advance, int8_t trail,
              uint8_t page) {
    for (eFontGlyph& g : glyphs) {
        if (g.code != code) continue;
        g.bearing = bearing;
        g.advance = advance;
        g.trail = trail;
        g.page = page;
        return;
    }
    // Reached only when no glyph has the code, so a wrong code fails the test instead of silently
    // changing nothing.
    ADD_FAILURE() << "no glyph " << int(code);
}

TestFont::TestFont(std::vector<eFontGlyph> glyphs, int32_t pageCount, int16_t pageWidth, int16_t pageHeight,
                   float lineHeight)
    : font(std::make_unique<eFont>()) {
    std::sort(glyphs.begin(), glyphs.end(), [](const eFontGlyph& a, const eFontGlyph& b) { return a.code < b.code; });
    EXPECT_TRUE(font->pages.Resize(pageCount));
    for (int32_t i = 0; i < pageCount; ++i) {
        textures.push_back(MakeTexture(pageWidth, pageHeight));
        materials.push_back(std::make_unique<SpriteDrawRecorder>());
        materials.back()->textures[0] = textures.back()->GetHandle();
        EXPECT_TRUE(materials.back()->RegisterHandle());
        font->pages[i] = materials.back()->GetHandle();
    }
    EXPECT_TRUE(font->glyphs.Resize(int32_t(glyphs.size())));
    for (size_t i = 0; i < glyphs.size(); ++i) font->glyphs[int32_t(i)] = glyphs[i];
    font->lineHeight = lineHeight;
    // Initialise runs once the pages, sorted glyphs and line height are all filled in, and before
    // the font is registered.
    font->Initialise(nullptr, 0);
    EXPECT_TRUE(font->RegisterHandle());
}

Bytes& ObjectPart(Bytes& bytes, const char* name) {
    return bytes.Open(2).Open(1).Name(name).Close().U16(0).Close();
}

Bytes& AppendReference(Bytes& bytes, const cObject& object) {
    const cType* type = object.GetType();
    bytes.U16(uint16_t(type->id)).U16(1).U32(object.id.word0).U32(object.id.word1).U32(object.loadSize);
    return bytes.Name(object.name.text).U8(type->IsStandalone() ? 1 : 0);
}

namespace {

// Holds one material group; answers cFactory's record.
class OneGroupFactory final : public cFactory {
public:
    explicit OneGroupFactory(cBase* owner = nullptr) : cFactory(owner) {
        // The group goes into the pool that holds the factory itself, here the one MaterialFactory
        // passes to CreateInPool.
        group = static_cast<cGroup*>(CreateInPool<eMaterialGroup>(cMemPool::FindOwner(this), this));
    }
    // DeleteGroups is called here because, once this destructor has finished, a virtual call to
    // GetGroups no longer reaches this class.
    ~OneGroupFactory() override { DeleteGroups(); }
    void CopyFrom(const cBase* other) override { cFactory::CopyFrom(other); }
    cGroup** GetGroups(uint32_t* count) override {
        *count = 1;
        return &group;
    }

    cGroup* group = nullptr;
};

}  // namespace

MaterialFactory::MaterialFactory() : pool("material factory", 1 << 20, 0) {
    factory = static_cast<cFactory*>(CreateInPool<OneGroupFactory>(&pool, nullptr));
}

MaterialFactory::~MaterialFactory() {
    // Deleted before the pool member, which holds its memory, is destroyed.
    delete factory;
}

SpriteDrawRecorder* MaterialFactory::AddMaterial(const eTexture* texture) {
    cGroup* group = static_cast<OneGroupFactory*>(factory)->group;
    auto* material = static_cast<SpriteDrawRecorder*>(CreateInPool<SpriteDrawRecorder>(&pool, group));
    // Only the second word changes, which is enough to keep the ids of one factory apart.
    const cGUID id{0x3A7, nextId++};
    EXPECT_TRUE(group->AddItem(material, &id, false, false));
    if (texture != nullptr) material->textures[0] = texture->GetHandle();
    return material;
}

}  // namespace kit
