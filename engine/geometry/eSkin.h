#pragma once
// A skin: the looks a dynamic model may wear (variants, each a material set
// with one material per mesh part) and its body surfaces (part sets, each a
// surface set with one surface per body part). Models choose among them.
#include "cCore/cArray.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"

class eSkin final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cArray<cObjectHandle> variants;  // material sets
    cArray<cObjectHandle> partSets;  // surface sets

    BRZ_DECLARE_CLASS(eSkin);
    explicit eSkin(cBase* owner = nullptr) : cObject(owner) {}

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
};

class eSkinGroup final : public cGroupOf<eSkin> {
public:
    BRZ_DECLARE_CLASS(eSkinGroup);
    explicit eSkinGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
};
