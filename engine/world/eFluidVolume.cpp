#include "engine/world/eFluidVolume.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eWorldLog.h"

BRZ_IMPLEMENT_CLASS(eFluidVolume, cBase, TypeId::eFluidVolume);

void eFluidVolume::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    bsp.Write(chunk);
    chunk.WriteFloat(densityFactor);
    chunk.WriteFloat(extraDrag);
    chunk.End();
}

bool eFluidVolume::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("eFluidVolume: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!bsp.Read(chunk, eBspTree::GetStaticType())) {
        WorldLog("eFluidVolume: tree damaged");
        chunk.Skip();
        return false;
    }
    densityFactor = chunk.ReadFloat();
    extraDrag = chunk.ReadFloat();
    return chunk.End();
}

bool eFluidVolume::ReadOldForm(cChunkReader& reader) {
    cChunkReader chunk;
    if (!chunk.Begin(*reader.stream, 3, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > 3) {
        WorldLog("eFluidVolume: old form version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    const bool treeRead = chunk.version == 3 ? bsp.Read(chunk, eBspTree::GetStaticType())
                                             : eBspTree::ReadPayloadInto(bsp, chunk);
    if (!treeRead) {
        WorldLog("eFluidVolume: old form tree damaged");
        chunk.Skip();
        return false;
    }
    densityFactor = chunk.ReadFloat();
    extraDrag = chunk.ReadFloat();
    if (chunk.version == 1) (void)chunk.ReadUInt32();
    return chunk.End();
}

void eFluidVolume::CopyFrom(const cBase* other) {
    if (const eFluidVolume* source = Cast(other); source != nullptr && source != this) {
        bsp.Assign(source->bsp);
        densityFactor = source->densityFactor;
        extraDrag = source->extraDrag;
    }
}

eBspTree* eFluidVolume::GetTree() const {
    return eBspTree::Cast(bsp.Get());
}
