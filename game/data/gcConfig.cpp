/*
 * Keeps 28 numbered settings, half of them stored and half worked out from those and the engine's
 * rate factor. Construction, reading and applying all derive on a copy, which replaces the fields
 * only when every value fits.
 */
#include "game/data/gcConfig.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eConfigBase.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDataServices.h"

#include <algorithm>
#include <iterator>

namespace {

// Not owned. The newest object takes this place, and deleting it leaves null, not the object made
// before it.
gcConfig* current = nullptr;

// Stored fields in their stored order; the last three are signed.
constexpr uint32_t kStoredFields[] = {1, 2, 3, 5, 6, 7, 9, 14, 19, 24, 25, 26, 27, 28};
constexpr uint32_t kFirstSignedField = 26;

// Field n stands at index n - 1. The zeros are all at derived fields, which the constructor works
// out.
constexpr uint32_t kDefaults[gcConfig::kFieldCount] = {
    3145728, 2097152, 100, 0, 393216, 393216, 30, 0, 4194304, 0, 0, 132192, 134218848, 12582912,
    0,       0,       8192, 134217728, 100, 0, 0, 0, 0, 393216, 393216, 16384, 98304, 4096,
};

using Fields = uint32_t[gcConfig::kFieldCount];

// Field n of fields.
uint32_t& At(Fields& fields, uint32_t number) { return fields[number - 1]; }

// Fills the derived fields of fields from its stored ones; the number of the
// first field that does not fit, or 0.
uint32_t DeriveFields(Fields& fields, uint64_t k) {
    // Fields 26 to 28 are signed values in unsigned slots; a set top bit means negative and is
    // refused.
    for (uint32_t number = kFirstSignedField; number <= gcConfig::kFieldCount; ++number) {
        if (static_cast<int32_t>(At(fields, number)) < 0) {
            return number;
        }
    }
    // Signed 64-bit values let field 11 go below zero and be caught: with f9 = 100 and f24 = 60 it
    // is -20, which unsigned arithmetic would wrap.
    const int64_t f3 = At(fields, 3), f7 = At(fields, 7), f9 = At(fields, 9), f14 = At(fields, 14);
    const int64_t f19 = At(fields, 19), f24 = At(fields, 24);
    const int64_t kk = static_cast<int64_t>(k);
    const struct {
        uint32_t number;
        int64_t value;
    } derived[] = {
        {4, f3 * kk},   {8, f7 * kk},       {10, f9},       {11, f9 - 2 * f24},  {12, 132192},
        {13, 134218848}, {15, f14},          {16, f14},      {17, 8192},          {18, 134217728},
        {20, f19 * kk}, {21, f19 * kk},     {22, kk},       {23, 2000 * kk},
    };
    for (const auto& field : derived) {
        if (field.value < 0 || field.value > static_cast<int64_t>(UINT32_MAX)) {
            return field.number;
        }
    }
    // With the defaults and a factor of 2, field 4 becomes 200, field 8 786432, field 11 3407872
    // and field 23 4000.
    for (const auto& field : derived) {
        At(fields, field.number) = static_cast<uint32_t>(field.value);
    }
    return 0;
}

// Derives into fields when everything fits; one line naming the field otherwise.
bool DeriveChecked(Fields& fields) {
    Fields candidate;
    std::copy(std::begin(fields), std::end(fields), std::begin(candidate));
    const uint64_t k = gcConfig::GetRateFactor();
    if (const uint32_t failed = DeriveFields(candidate, k)) {
        DataLog("gcConfig: field %u does not fit (rate factor %llu)", failed, static_cast<unsigned long long>(k));
        return false;
    }
    std::copy(std::begin(candidate), std::end(candidate), std::begin(fields));
    return true;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcConfig, cBase, TypeId::gcConfig);

gcConfig::gcConfig(cBase* owner) : cBase(owner) {
    std::copy(std::begin(kDefaults), std::end(kDefaults), std::begin(fields));
    // The defaults fit for every rate factor of the platform table.
    static_cast<void>(DeriveChecked(fields));
    current = this;
}

gcConfig::~gcConfig() {
    if (current == this) {
        current = nullptr;
    }
}

void gcConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The values carry no field numbers, so their order alone tells them apart. Changing
    // kStoredFields needs a new kVersion.
    for (uint32_t number : kStoredFields) {
        chunk.WriteUInt32(fields[number - 1]);
    }
    chunk.End();
}

bool gcConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        DataLog("gcConfig: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    Fields read;
    std::copy(std::begin(fields), std::end(fields), std::begin(read));
    for (uint32_t number : kStoredFields) {
        At(read, number) = chunk.ReadUInt32();
    }
    // End comes first, so nothing is derived from a chunk that did not read properly. Either
    // failure leaves this object's fields unchanged.
    if (!chunk.End() || !DeriveChecked(read)) {
        return false;
    }
    std::copy(std::begin(read), std::end(read), std::begin(fields));
    gcFlowServices::SetTimeScale(1.0f);
    return true;
}

void gcConfig::Initialise(cMemPool*, uint32_t) {
    static_cast<void>(Apply());
}

// Takes the derived fields as they are, without deriving again; a source of another type is
// ignored.
void gcConfig::CopyFrom(const cBase* other) {
    if (const gcConfig* source = Cast(other)) {
        std::copy(std::begin(source->fields), std::end(source->fields), std::begin(fields));
    }
}

// Numbers start at 1; 0 and numbers past the last field answer 0, which can also be a real value.
uint32_t gcConfig::GetField(uint32_t number) const {
    return number >= 1 && number <= kFieldCount ? fields[number - 1] : 0;
}

// Leaves the derived fields as they were until Derive or Apply runs, which also overwrites a value
// set in a derived field.
void gcConfig::SetField(uint32_t number, uint32_t value) {
    if (number >= 1 && number <= kFieldCount) {
        fields[number - 1] = value;
    }
}

bool gcConfig::Derive() {
    return DeriveChecked(fields);
}

bool gcConfig::Apply() {
    // On failure both the fields and the time scale stay as they were.
    if (!Derive()) {
        return false;
    }
    gcFlowServices::SetTimeScale(1.0f);
    return true;
}

uint32_t gcConfig::GetRateFactor() {
    const eConfigBase* engine = GetEngineConfiguration();
    // The default factor lets a gcConfig be made before the engine configuration exists.
    return engine != nullptr ? engine->GetRateFactor(kRatePlatform) : kDefaultRateFactor;
}

gcConfig* GetGameConfig() {
    return current;
}
