/*
 * Stores seven lighting values as a versioned chunk and reads back versions 1 to 5. Write and Read
 * must handle the values in the same order, since the chunk holds no names. Read fills a temporary
 * object and hands it to CopyFrom only once the chunk has ended well.
 */
#include "game/data/gcLightingConfig.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcLightingConfig, cBase, TypeId::gcLightingConfig);

void gcLightingConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteInt32(value1);
    chunk.WriteFloat(value2);
    chunk.WriteInt32(value3);
    chunk.WriteFloat(value4);
    chunk.WriteInt32(value5);
    chunk.WriteFloat(value6);
    chunk.WriteUInt32(value7);
    chunk.End();
}

bool gcLightingConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    const uint32_t version = chunk.version;
    if (version < 1 || version > kVersion) return chunk.SkipUnknownVersion("gcLightingConfig");
    // Read into a copy: a short chunk changes nothing.
    gcLightingConfig read;
    // Starting from the present values lets fields that a version lacks keep them: version 1
    // leaves value3, value4, value5 and value7 unchanged.
    read.CopyFrom(this);
    read.value1 = chunk.ReadInt32();
    read.value2 = chunk.ReadFloat();
    const int32_t third = chunk.ReadInt32();  // before version 3 a word that is dropped
    if (version >= 3) {
        read.value3 = third;
    }
    if (version >= 2) {
        read.value4 = chunk.ReadFloat();
    }
    // The stored float was still read above to keep the position; a version 4 chunk holding 3.0
    // ends up with 2.0.
    if (version == 4) {
        read.value4 = 2.0f;
    }
    if (version >= 5) {
        read.value5 = chunk.ReadInt32();
    }
    chunk.ReadFloat();  // value 6 is stored, but always 1.0 after reading
    read.value6 = 1.0f;
    if (version >= 4) {
        read.value7 = chunk.ReadUInt32();
    }
    if (!chunk.End()) {
        return false;
    }
    CopyFrom(&read);
    return true;
}

void gcLightingConfig::CopyFrom(const cBase* other) {
    if (const gcLightingConfig* source = Cast(other)) {
        value1 = source->value1;
        value2 = source->value2;
        value3 = source->value3;
        value4 = source->value4;
        value5 = source->value5;
        value6 = source->value6;
        value7 = source->value7;
    }
}
