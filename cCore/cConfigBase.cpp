/*
 * Keeps the product's names and language tables, and tracks which object is the current
 * configuration. The constructor fills in the defaults and registers the object; the destructor
 * withdraws it. Write and Read use the same field order, and Read collects everything in locals
 * before it touches the object.
 */
#include "cCore/cConfigBase.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"

#include <cstring>

namespace {

cConfigBase* configuration = nullptr;

constexpr uint32_t kEntryBytes = 1 + 4;  // an availability byte and a map entry

}  // namespace

cConfigBase::cConfigBase(cBase* owner) : cBase(owner) {
    StrCopy(maker, kDefaultMaker);
    StrCopy(product, kDefaultProduct);
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        languageAvailable[i] = i == 0;
        languageMap[i] = i;
    }
    configuration = this;
}

cConfigBase::~cConfigBase() {
    // An object that is no longer the registered one must not clear the pointer to its successor.
    if (configuration == this) configuration = nullptr;
}

BRZ_IMPLEMENT_CLASS(cConfigBase, cBase, TypeId::cConfigBase);

// Read depends on this order: names, count, the whole availability table, then the whole map.
void cConfigBase::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteBytes(kConfigNameSize, maker);
    chunk.WriteBytes(kConfigNameSize, product);
    chunk.WriteUInt32(kLanguageCount);
    chunk.WriteBoolArray(kLanguageCount, languageAvailable);
    chunk.WriteUInt32Array(kLanguageCount, languageMap);
    chunk.End();
}

bool cConfigBase::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "cConfigBase")) {
        return false;
    }
    char readMaker[kConfigNameSize];
    char readProduct[kConfigNameSize];
    chunk.ReadBytes(kConfigNameSize, readMaker);
    chunk.ReadBytes(kConfigNameSize, readProduct);
    // The stored 256 bytes may hold no terminator, so the last one is forced to zero.
    readMaker[kConfigNameSize - 1] = '\0';
    readProduct[kConfigNameSize - 1] = '\0';
    const uint32_t count = chunk.ReadUInt32();
    // Dividing avoids the overflow that count * 5 could have: with 70 bytes left, 14 entries pass
    // and 15 fail.
    if (!chunk.IsOk() || count > chunk.stream->BytesLeft() / kEntryBytes) {
        chunk.Skip();  // tables longer than the chunk: damaged
        return false;
    }
    bool available[kLanguageCount];
    uint32_t map[kLanguageCount];
    // Starting from the current tables keeps the entries that a smaller count does not reach.
    std::memcpy(available, languageAvailable, sizeof(available));
    std::memcpy(map, languageMap, sizeof(map));
    // Runs to the stored count, even above 14, because the map table begins only after the last
    // availability byte.
    for (uint32_t i = 0; i < count; ++i) {
        const bool value = chunk.ReadBool();
        if (i < kLanguageCount) available[i] = value;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = chunk.ReadUInt32();
        if (i < kLanguageCount) map[i] = value;
    }
    // Up to here no member has changed, so a failing end leaves the old configuration whole.
    if (!chunk.End()) return false;
    std::memcpy(maker, readMaker, sizeof(maker));
    std::memcpy(product, readProduct, sizeof(product));
    std::memcpy(languageAvailable, available, sizeof(languageAvailable));
    std::memcpy(languageMap, map, sizeof(languageMap));
    return true;
}

void cConfigBase::CopyFrom(const cBase* other) {
    const cConfigBase* source = Cast(other);
    // The self check also keeps memcpy from getting overlapping ranges, which it does not allow.
    if (source == nullptr || source == this) {
        return;
    }
    std::memcpy(maker, source->maker, sizeof(maker));
    std::memcpy(product, source->product, sizeof(product));
    std::memcpy(languageAvailable, source->languageAvailable, sizeof(languageAvailable));
    std::memcpy(languageMap, source->languageMap, sizeof(languageMap));
}

cConfigBase* GetConfiguration() {
    return configuration;
}
