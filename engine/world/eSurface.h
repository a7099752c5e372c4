#pragma once
// What a part of the world is made of: its kind (an entry of a surface
// property table), the collision mask the contact tests match, behaviour
// flags and the values a biped and a conveyor use. Only subclasses are made
// (the game's surface); this class has no factory.
#include "cCore/cEntryRef.h"
#include "cCore/cObject.h"

#include <cstdint>

class eSurface : public cObject {
public:
    static constexpr uint32_t kVersion = 14;
    static constexpr uint32_t kOldestVersion = 6;
    // Flag bits.
    static constexpr uint32_t kSensor = 0x1;            // does not block
    static constexpr uint32_t kSpecial = 0x2;           // gravity factor and minimum fall speed apply
    static constexpr uint32_t kConveyor = 0x8;
    static constexpr uint32_t kNoCustomDown = 0x10;     // not used for a biped's custom down direction
    static constexpr uint32_t kRelativeHeading = 0x20;  // conveyor heading relative to the touched object

    uint32_t collisionMask = 1;
    uint32_t flags = 0;
    cEntryRef property;             // table and entry key; the key's low 16 bits are the kind
    float gravityFactor = 1.0f;
    float minimumFallSpeed = 5.0f;
    uint8_t relativeHeading = 0;    // only version-13 chunks store it
    float conveyorHeading = 0.0f;   // degrees
    float conveyorSpeed = 0.0f;
    uint32_t colour = 0xFFA0A0A0u;  // stored and copied unchanged

    BRZ_DECLARE_CLASS(eSurface);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 6 to 14, each with the fields it stores.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The object part, then the property's table.
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The kind number in the property's table.
    int32_t GetKind() const { return int32_t(property.key & 0xFFFFu); }

protected:
    explicit eSurface(cBase* owner = nullptr) : cObject(owner) {}
};
