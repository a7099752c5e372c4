/*
 * Stores the kinds of material with a triangular table of contact records, and looks up pairs of
 * kinds in it. Half of the square is enough, since a pair means the same in either order. A
 * successful Read ends in Initialise, which makes the number of rows follow the number of
 * properties. Code that changes the properties later has to call Initialise again before new kinds
 * have records.
 */
#include "engine/world/eSurfacePropertyTable.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

BRZ_IMPLEMENT_CLASS(eSurfaceProperty, cNamed, TypeId::eSurfaceProperty);

void eSurfaceProperty::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cNamed::Write(stream);
    chunk.WriteUInt32(value);
    chunk.End();
}

bool eSurfaceProperty::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("eSurfaceProperty: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!cNamed::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    value = chunk.ReadUInt32();
    return chunk.End();
}

void eSurfaceProperty::CopyFrom(const cBase* other) {
    if (const eSurfaceProperty* source = Cast(other); source != nullptr && source != this) {
        cNamed::CopyFrom(source);
        value = source->value;
    }
}

// Reads the fields in the order WriteElements stores them. The reader's state is checked once
// after the loop, so after a false result the records must not be used.
bool cArrayElement<eSurfacePairRecord>::ReadElements(cChunkReader& reader, int32_t count, eSurfacePairRecord* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].restitution = reader.ReadFloat();
        first[i].friction = reader.ReadFloat();
        first[i].rollingFriction = reader.ReadFloat();
        first[i].rollingRadius = reader.ReadFloat();
    }
    return reader.IsOk();
}

void cArrayElement<eSurfacePairRecord>::WriteElements(cChunkWriter& writer, int32_t count,
                                                      const eSurfacePairRecord* first) {
    for (int32_t i = 0; i < count; ++i) {
        writer.WriteFloat(first[i].restitution);
        writer.WriteFloat(first[i].friction);
        writer.WriteFloat(first[i].rollingFriction);
        writer.WriteFloat(first[i].rollingRadius);
    }
}

BRZ_IMPLEMENT_CLASS(eSurfacePropertyTable, cObject, TypeId::eSurfacePropertyTable);

void eSurfacePropertyTable::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    properties.Write(chunk);
    rows.Write(chunk);
    chunk.End();
}

bool eSurfacePropertyTable::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Both accepted versions take the same path below.
    if (chunk.version < 1 || chunk.version > kVersion) {
        WorldLog("eSurfacePropertyTable: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    if (!properties.Read(chunk, eSurfaceProperty::GetStaticType()) || !rows.Read(chunk)) {
        WorldLog("eSurfacePropertyTable: properties or rows damaged (version %u)", chunk.version);
        // With no rows left, GetPairValues answers null for every pair instead of handing out
        // half-read records.
        rows.Clear();
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) {
        return false;
    }
    Initialise(pool, 0);
    return true;
}

void eSurfacePropertyTable::Initialise(cMemPool*, uint32_t) {
    const int32_t n = int32_t(properties.GetCount());
    // Only the number of rows is compared. Stored rows of the right number but other lengths stay
    // as they were read, which is why GetPairValues checks each row's own length.
    if (rows.GetCount() == n) return;
    bool fitted = rows.Resize(n);
    // Three properties give rows of 3, 2 and 1 records. Column 0 is the pair (i, i), so a fourth
    // property only lengthens rows at their ends and existing records still belong to the same
    // pair.
    for (int32_t i = 0; fitted && i < n; ++i) fitted = rows[i].Resize(n - i);
    if (!fitted) WorldLog("eSurfacePropertyTable: no memory for %d rows", n);
}

void eSurfacePropertyTable::CopyFrom(const cBase* other) {
    if (const eSurfacePropertyTable* source = Cast(other); source != nullptr && source != this) {
        cObject::CopyFrom(source);
        properties.CopyFrom(source->properties);
        rows = source->rows;
    }
}

const eSurfacePairRecord* eSurfacePropertyTable::GetPairValues(int32_t i, int32_t j) const {
    if (i < 0 || j < 0) return nullptr;
    // The smaller kind selects the row and the difference the column: kinds 2 and 1 give a = 1, b
    // = 2 and so rows[1][1].
    const int32_t a = i < j ? i : j;
    const int32_t b = i < j ? j : i;
    // The kinds come from data: a pair outside the rows has no values.
    if (a >= rows.GetCount() || b - a >= rows[a].GetCount()) return nullptr;
    // This points into rows, so it must not be kept across a Read, CopyFrom or Initialise of the
    // table.
    return &rows[a][b - a];
}
