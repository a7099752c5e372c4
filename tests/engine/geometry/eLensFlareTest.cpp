/*
 * Checks that a lens flare and its sprites survive being written, read and copied, and what a read
 * does with bytes that do not fit. Most tests build a flare, write it to a memory stream, alter
 * some bytes where a failure is wanted, and read the result into a second flare. Log lines collect
 * in the fixture, so a test can also count how often a problem was reported. The last two tests
 * cover a sprite's display text and the walk over object references.
 */
#include "engine/geometry/eLensFlare.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class LensFlare : public testing::Test {
protected:
    void SetUp() override {
        eLensFlare::GetStaticType();
        kit::PlainObject::GetStaticType();
        // The sink captures this fixture, so TearDown has to replace it; a line logged after the
        // fixture is gone would otherwise go into a dead vector.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
};

// Grows the array by one and fills the last slot, so sprites end up in call order. The returned
// pointer is good only while the flare holds the sprite. The resize uses EXPECT because ASSERT
// needs a void function.
eLensFlareSprite* AddSprite(eLensFlare& flare, uint32_t value, float offset, float scale, float alpha, float angle) {
    const uint32_t index = flare.sprites.GetCount();
    EXPECT_TRUE(flare.sprites.Resize(index + 1));
    auto* sprite = new eLensFlareSprite;
    sprite->value = value;
    sprite->offset = offset;
    sprite->scale = scale;
    sprite->alpha = alpha;
    sprite->angle = angle;
    flare.sprites.SetElement(index, sprite);
    return sprite;
}

// Values differ from sprite to sprite, so a changed order shows. Other tests rely on the first
// sprite's scale of 2.0 and the last one's angle of -45.
void Fill(eLensFlare& flare) {
    flare.value = 0x00FF00FFu;
    AddSprite(flare, 1, -0.5f, 2.0f, 0.25f, 90.0f);
    AddSprite(flare, 0, 0.0f, 1.0f, 1.0f, 180.0f);
    AddSprite(flare, 7, 1.25f, 0.5f, 0.75f, -45.0f);
}

// Takes a as the source and b as the result. Requiring distinct objects and b as the owner catches
// a copy that shares its sprites or leaves them tied to the source. A failed ASSERT leaves this
// helper only, not the calling test.
void ExpectSameSprites(const eLensFlare& a, const eLensFlare& b) {
    ASSERT_EQ(a.sprites.GetCount(), b.sprites.GetCount());
    for (uint32_t i = 0; i < a.sprites.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const auto* x = eLensFlareSprite::Cast(a.sprites.GetElement(i));
        const auto* y = eLensFlareSprite::Cast(b.sprites.GetElement(i));
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        EXPECT_NE(x, y);
        EXPECT_EQ(y->value, x->value);
        EXPECT_EQ(y->sprite, x->sprite);
        EXPECT_EQ(y->offset, x->offset);
        EXPECT_EQ(y->scale, x->scale);
        EXPECT_EQ(y->alpha, x->alpha);
        EXPECT_EQ(y->angle, x->angle);
        EXPECT_EQ(y->owner, &b);
    }
    EXPECT_EQ(b.value, a.value);
}

// Offsets of every sprite chunk's version word in a written flare.
std::vector<size_t> SpriteVersionWords(const std::vector<uint8_t>& bytes) {
    const uint8_t pattern[8] = {0x9A, 0x01, 0, 0, 0xBB, 0xBB, 0xBB, 0xBB};  // class id 410, begin marker
    std::vector<size_t> found;
    // Goes byte by byte, so no alignment is assumed. A match at i puts the class id at i, the
    // marker at i + 4, another word at i + 8 and the version at i + 12; the bound of 16 keeps that
    // last word inside the buffer.
    for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], pattern, 8) == 0) found.push_back(i + 12);
    }
    return found;
}

TEST_F(LensFlare, KeepsItsSpritesInOrderThroughWriteReadAndCopy) {
    eLensFlare flare;
    Fill(flare);
    cMemoryStream out;
    flare.Write(out);
    eLensFlare read;
    AddSprite(read, 9, 9, 9, 9, 9);  // what a flare held before reading goes
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    ExpectSameSprites(flare, read);

    eLensFlare copy;
    copy.CopyFrom(&flare);
    ExpectSameSprites(flare, copy);
    EXPECT_TRUE(log.empty());
}

TEST_F(LensFlare, SpriteChunksOfOtherVersionsFailAndAreSkipped) {
    eLensFlare flare;
    Fill(flare);
    cMemoryStream out;
    flare.Write(out);
    const std::vector<size_t> words = SpriteVersionWords(out.Bytes());
    ASSERT_EQ(words.size(), 3u);
    for (uint8_t version : {1, 3}) {
        SCOPED_TRACE(version);
        log.clear();
        // A sprite on its own.
        cMemoryStream spriteOut;
        static_cast<const eLensFlareSprite*>(flare.sprites.GetElement(0))->Write(spriteOut);
        std::vector<uint8_t> spriteBytes = spriteOut.Bytes();
        // A sprite written directly has no class id in front, so its version word starts at byte
        // 8, not at 12 as within a flare.
        spriteBytes[8] = version;
        cMemoryStream alone(spriteBytes);
        eLensFlareSprite sprite;
        EXPECT_FALSE(sprite.Read(alone, nullptr));
        EXPECT_EQ(alone.GetPosition(), alone.GetSize());
        // The stored scale was 2.0, so 1.0 shows that the failed read took nothing from the chunk.
        EXPECT_EQ(sprite.scale, 1.0f);
        // The middle sprite of a flare: dropped, its neighbours and the flare's value kept.
        std::vector<uint8_t> bytes = out.Bytes();
        bytes[words[1]] = version;
        cMemoryStream in(bytes);
        eLensFlare read;
        ASSERT_TRUE(read.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        ASSERT_EQ(read.sprites.GetCount(), 3u);
        EXPECT_EQ(read.sprites.GetElement(1), nullptr);
        EXPECT_EQ(static_cast<eLensFlareSprite*>(read.sprites.GetElement(2))->angle, -45.0f);
        EXPECT_EQ(read.value, 0x00FF00FFu);
        EXPECT_EQ(log.size(), 2u);  // the lone sprite's line and the flare's
    }
}

TEST_F(LensFlare, AnElementOfAnotherClassIsDropped) {
    eLensFlare flare;
    Fill(flare);
    auto* plain = new kit::PlainObject;
    plain->value = 5;
    flare.sprites.SetElement(0, plain);  // written as what it is
    cMemoryStream out;
    flare.Write(out);
    eLensFlare read;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // The dropped element leaves a null in its slot instead of closing the gap, so later sprites
    // keep their indices.
    ASSERT_EQ(read.sprites.GetCount(), 3u);
    EXPECT_EQ(read.sprites.GetElement(0), nullptr);
    EXPECT_NE(eLensFlareSprite::Cast(read.sprites.GetElement(1)), nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("element 0"), std::string::npos) << log[0];
}

TEST_F(LensFlare, AStoredCountBeyondTheChunkFailsBeforeAllocating) {
    eLensFlare flare;
    cMemoryStream out;
    flare.Write(out);
    std::vector<uint8_t> bytes = out.Bytes();
    // The sprite count follows the cObject chunk: the word 8 bytes before the end marker.
    const size_t countWord = bytes.size() - 12;
    // Guards the offset: an empty flare stores a count of 0, so anything else here means the
    // layout moved and the next line would damage another word.
    ASSERT_EQ(bytes[countWord], 0);
    bytes[countWord + 3] = 0x10;  // 2^28 sprites
    cMemoryStream in(bytes);
    eLensFlare read;
    // Given a sprite beforehand, the flare must come out empty: a failed read does not bring back
    // the old contents.
    AddSprite(read, 1, 1, 1, 1, 1);
    EXPECT_FALSE(read.Read(in, nullptr));
    EXPECT_EQ(read.sprites.GetCount(), 0u);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(LensFlare, DisplayTextNamesTheSpriteOrSaysWhyNot) {
    eLensFlareSprite sprite;
    sprite.offset = 1.5f;
    sprite.scale = 2.0f;
    sprite.alpha = 0.25f;
    char text[eLensFlareSprite::kDisplayTextSize];
    sprite.GetDisplayName(text);
    EXPECT_STREQ(text, "<none>: O= 1.50 S= 2.00 A=0.250");
    {
        kit::StandaloneObject named;
        named.SetName("Halo");
        ASSERT_TRUE(named.RegisterHandle());
        sprite.sprite = named.GetHandle();
        sprite.GetDisplayName(text);
        EXPECT_STREQ(text, "Halo: O= 1.50 S= 2.00 A=0.250");
    }
    sprite.GetDisplayName(text);  // the object is gone: the handle no longer resolves
    EXPECT_STREQ(text, "[???]: O= 1.50 S= 2.00 A=0.250");
    // An absurd value stays inside the text's room.
    sprite.offset = 3e38f;
    sprite.GetDisplayName(text);
    // Written out in plain decimals, 3e38 has 39 digits before the point.
    EXPECT_LT(std::strlen(text), eLensFlareSprite::kDisplayTextSize);
    EXPECT_EQ(std::string(text).substr(0, 9), "[???]: O=");
}

TEST_F(LensFlare, VisitsEverySpritesHandleAndDeletesItsSpritesWithIt) {
    kit::StandaloneObject marked, unmarked;
    ASSERT_TRUE(marked.RegisterHandle());
    ASSERT_TRUE(unmarked.RegisterHandle());
    marked.flags |= 0x0800;
    auto flare = std::make_unique<eLensFlare>();
    ASSERT_TRUE(flare->RegisterHandle());
    AddSprite(*flare, 0, 0, 1, 1, 0)->sprite = marked.GetHandle();
    AddSprite(*flare, 0, 0, 1, 1, 0)->sprite = cObjectHandle{0x12345};  // stale
    eLensFlareSprite* last = AddSprite(*flare, 0, 0, 1, 1, 0);
    last->sprite = unmarked.GetHandle();
    std::vector<std::pair<cBase*, cBase*>> calls;
    // The mask is the same 0x0800 set on the marked object, which decides how the two live objects
    // are reached. The callback captures nothing and gets the vector through the context pointer.
    flare->VisitReferences(0x0800, nullptr,
                           [](cBase* parent, cBase* object, void* context) {
                               static_cast<std::vector<std::pair<cBase*, cBase*>>*>(context)->push_back({parent, object});
                           },
                           &calls, nullptr);
    // The flare, the marked sprite (to the callback), the unmarked one visiting itself.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].second, flare.get());
    EXPECT_EQ(calls[1], (std::pair<cBase*, cBase*>{flare->sprites.GetElement(0), &marked}));
    EXPECT_EQ(calls[2], (std::pair<cBase*, cBase*>{last, &unmarked}));

    // The counter is static, so it is reset first. The counted object in a fourth slot shows by
    // its deletion that the array owns what SetElement was given.
    kit::CountedObject::destroyed = 0;
    ASSERT_TRUE(flare->sprites.Resize(4));
    flare->sprites.SetElement(3, new kit::CountedObject);
    flare.reset();
    EXPECT_EQ(kit::CountedObject::destroyed, 1);
}

}  // namespace
