#pragma once
// A template's script constant or variable: the enumeration it is keyed by
// and one float per entry of it (a constant's value, a variable's default).
// Both lists of gcEntityTemplate hold records of this one class. Its type id
// is one the class table leaves free. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcEntityValueRecord final : public cBase {
public:
    static constexpr uint32_t kTypeId = 614;
    static constexpr uint32_t kVersion = 1;

    cObjectHandle enumeration;
    cArray<float> values;

    explicit gcEntityValueRecord(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityValueRecord);
    // Chunk version 1: the enumeration's reference, then the floats as a
    // count and its values; a count the chunk cannot hold fails the read
    // before anything is allocated.
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // out sized to the values and given them when the key is an enumeration;
    // zeros when it does not resolve, and when it is some other object (one
    // line per record).
    void CopyValuesTo(cArray<float>& out) const;

private:
    mutable bool keyReported = false;
};
