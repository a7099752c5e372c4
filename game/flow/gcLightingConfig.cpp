/*
 * Writes seven plain values into a versioned chunk and reads them back from the current or an
 * older layout. Values carry no names in the chunk, so Write and Read must keep the same order.
 */
#include "game/flow/gcLightingConfig.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcLightingConfig, cBase, TypeId::gcLightingConfig);

void gcLightingConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteInt32(first);
    chunk.WriteFloat(second);
    chunk.WriteInt32(third);
    chunk.WriteFloat(fourth);
    chunk.WriteInt32(fifth);
    chunk.WriteFloat(sixth);
    chunk.WriteUInt32(seventh);
    chunk.End();
}

bool gcLightingConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < 1 || version > kVersion) return chunk.SkipUnknownVersion("gcLightingConfig");
    gcLightingConfig read;
    // Reading goes into a copy of the present values: a chunk that fails at its end leaves this
    // object as it was, and fields an old version lacks keep their value.
    read.CopyFrom(this);
    read.first = chunk.ReadInt32();
    read.second = chunk.ReadFloat();
    if (version >= 3) {
        read.third = chunk.ReadInt32();
    } else {
        static_cast<void>(chunk.ReadUInt32());  // an old value stands there
    }
    // Version 4 has its stored float read, to keep the position, and replaced by 2.0. Versions 2,
    // 3 and 5 use the stored float.
    if (version >= 2) read.fourth = version == 4 ? (static_cast<void>(chunk.ReadFloat()), 2.0f) : chunk.ReadFloat();
    if (version >= 5) read.fifth = chunk.ReadInt32();
    read.sixth = chunk.ReadFloat();
    if (version >= 4) read.seventh = chunk.ReadUInt32();
    if (!chunk.End()) return false;
    CopyFrom(&read);
    sixth = 1.0f;
    return true;
}

void gcLightingConfig::CopyFrom(const cBase* other) {
    if (const gcLightingConfig* source = Cast(other)) {
        first = source->first;
        second = source->second;
        third = source->third;
        fourth = source->fourth;
        fifth = source->fifth;
        sixth = source->sixth;
        seventh = source->seventh;
    }
}
