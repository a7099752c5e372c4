#pragma once
// A lens flare: a chain of sprites placed along the line from a light source
// through the centre of the screen, loaded, copied and stored as a resource.
// The flare's value is its occlusion mask; a sprite's value holds its flags
// (0x1: the sprite turns), its offset is its place on the line, its scale its
// size and its angle the turn factor; its alpha is carried, unused. Nothing
// here draws flares.
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstddef>
#include <cstdint>

class eLensFlareSprite final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kFlagTurns = 0x1;
    static constexpr size_t kDisplayTextSize = 256;  // room GetDisplayName needs

    uint32_t value = 0;
    cObjectHandle sprite;  // the eSprite drawn for this element
    float offset = 0.0f;
    float scale = 1.0f;
    float alpha = 1.0f;
    float angle = 180.0f;

    explicit eLensFlareSprite(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eLensFlareSprite);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // "name: O=offset S=scale A=alpha" in at most kDisplayTextSize bytes.
    void GetDisplayName(char* buffer) const override;                         // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
};

class eLensFlare final : public cObject {
public:
    static constexpr uint32_t kVersion = 3;

    cObjectArray sprites{this};  // of eLensFlareSprite, in order; deleted with the flare
    uint32_t value = 0xFFFFFFFFu;

    explicit eLensFlare(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eLensFlare);
    void Write(cObjectStream& stream) const override;                         // 4
    // Elements of another class and sprites that do not read are dropped
    // (null), each with a line; the flare reads while its stream is whole.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
};
