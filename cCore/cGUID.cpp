#include "cCore/cGUID.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cNameKey.h"
#include "platform/os/Clock.h"

namespace {

bool uniqueSeeded = false;
uint32_t uniqueSeed = 0;
uint32_t uniqueCounter = 0;

}  // namespace

uint32_t NewUniqueWord() {
    if (!uniqueSeeded) {
        uniqueSeed = static_cast<uint32_t>(platform::CalendarSeconds());
        uniqueSeeded = true;
    }
    uint32_t x = (uniqueSeed + uniqueCounter) * 59u + uniqueSeed;
    x ^= x << 13;
    uniqueCounter += 1;
    return 0x5208F10Fu / ((uniqueCounter & 0xFFFFEu) | 1u) + (x * x * 15731u + 790753u) * x;
}

void SeedUniqueWord(uint32_t seed) {
    uniqueSeed = seed;
    uniqueCounter = 0;
    uniqueSeeded = true;
}

void cGUID::Generate() {
    word0 = NewUniqueWord();
    word1 = NewUniqueWord();
}

void cGUID::Write(cChunkWriter& writer) const {
    writer.WriteUInt32(word0);
    writer.WriteUInt32(word1);
}

void cGUID::Read(cChunkReader& reader) {
    word0 = reader.ReadUInt32();
    word1 = reader.ReadUInt32();
}

void MakeGuidName(cNameKey* name, const cGUID* id) {
    name->Format("%08X%08X", id->word0, id->word1);
}

bool cArrayElement<cGUID>::ReadElements(cChunkReader& reader, int32_t count, cGUID* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Read(reader);
    }
    return reader.IsOk();
}

void cArrayElement<cGUID>::WriteElements(cChunkWriter& writer, int32_t count, const cGUID* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}
