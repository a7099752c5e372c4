// The text kinds of table columns: texts in fixed row buffers, and the
// strings of a string table.
#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcTableColumn.h"

BRZ_IMPLEMENT_CLASS(gcTableColumnStringBuffer, gcTableColumn, TypeId::gcTableColumnStringBuffer);
BRZ_IMPLEMENT_CLASS(gcTableColumnStringTable, gcTableColumn, TypeId::gcTableColumnStringTable);

// ---- Row buffers ----

bool gcTableColumnStringBuffer::FitsLimits(uint32_t length, uint32_t rows) {
    // The product is taken in 64 bits because 4096 x 1048576 would wrap to 0 in 32 bits and pass.
    // At length 4096, 1024 rows give exactly 1 << 22 characters and fit, 1025 do not. The limit
    // also keeps row x length within int32_t for the index arithmetic below.
    return length <= kMaxBufferLength && uint64_t(length) * rows <= kMaxCharacters;
}

const char16_t* gcTableColumnStringBuffer::RowText(int32_t row) const {
    if (!HasRow(row)) {
        return nullptr;
    }
    // Rows lie back to back, so with a buffer length of 16 row 3 starts at character 48. A buffer
    // length of 0 leaves no characters to point at; the literal keeps null reserved for a missing
    // row.
    return bufferLength > 0 ? &characters[row * static_cast<int32_t>(bufferLength)] : u"";
}

void gcTableColumnStringBuffer::StoreRow(int32_t row, const char16_t* text, uint32_t count) {
    if (!HasRow(row) || bufferLength == 0) {
        return;
    }
    char16_t* cell = &characters[row * static_cast<int32_t>(bufferLength)];
    // One character is held back for the terminator: with a buffer length of 8, a count of 10
    // keeps 7 and a count of 3 keeps 3. The subtraction cannot wrap because length 0 has returned
    // above.
    const uint32_t kept = count < bufferLength - 1 ? count : bufferLength - 1;
    for (uint32_t i = 0; i < kept; ++i) {
        cell[i] = text[i];
    }
    // Clearing the whole rest of the row terminates the text and removes what a longer earlier
    // text left behind.
    for (uint32_t i = kept; i < bufferLength; ++i) {
        cell[i] = u'\0';
    }
}

void gcTableColumnStringBuffer::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcTableColumn::Write(stream);
    chunk.WriteUInt32(bufferLength);
    chunk.WriteUInt32(static_cast<uint32_t>(rowCount));
    for (int32_t row = 0; row < rowCount; ++row) {
        const char16_t* text = RowText(row);
        // Only the text up to its terminator is stored, not the full buffer, so "abc" takes 4 + 6
        // bytes whatever the buffer length is.
        const int32_t length = WStrLen(text);
        chunk.WriteUInt32(static_cast<uint32_t>(length));
        for (int32_t i = 0; i < length; ++i) {
            chunk.WriteUInt16(text[i]);
        }
    }
    chunk.End();
}

bool gcTableColumnStringBuffer::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!OpenChunk(chunk, stream, kVersion)) {
        return false;
    }
    // Everything is read into a local column, and this one changes only after the chunk has closed
    // without error. A damaged file thus leaves the present cells as they were.
    gcTableColumnStringBuffer read;
    read.bufferLength = chunk.ReadUInt32();
    const uint32_t rows = chunk.ReadUInt32();
    bool ok = chunk.IsOk();
    // The limits are tested before Resize, so a damaged header cannot ask for a huge array.
    if (ok && !FitsLimits(read.bufferLength, rows)) {
        DataLog("gcTableColumnStringBuffer: %u rows of %u characters refused", rows, read.bufferLength);
        ok = false;
    }
    // 4 is the least a stored row can take, its character count alone. The buffer length must
    // already be set in read, since Resize multiplies by it.
    ok = ok && ArrayCheckStoredCount(chunk, rows, 4) && read.Resize(static_cast<int32_t>(rows));
    char16_t text[kMaxBufferLength] = {};
    for (int32_t row = 0; ok && row < read.rowCount; ++row) {
        const uint32_t count = chunk.ReadUInt32();
        ok = chunk.IsOk() && ArrayCheckStoredCount(chunk, count, 2);
        // The whole stored text is read; what the row cannot hold is dropped.
        for (uint32_t i = 0; ok && i < count; ++i) {
            const char16_t c = chunk.ReadUInt16();
            if (i < kMaxBufferLength) {
                text[i] = c;
            }
        }
        // The scratch text is not cleared between rows. That does no harm, as StoreRow takes at
        // most count characters, and at most 4095 of them, from it.
        read.StoreRow(row, text, count);
    }
    // End stands on the left so that the chunk is closed even after a failure.
    ok = chunk.End() && ok;
    if (ok) {
        CopyFrom(&read);
        // CopyFrom returns nothing; a row count that differs afterwards shows that the characters
        // could not be taken over.
        ok = rowCount == read.rowCount;
    }
    return ok;
}

void gcTableColumnStringBuffer::CopyFrom(const cBase* other) {
    const gcTableColumnStringBuffer* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    characters.Assign(source->characters);
    // The buffer length and row count describe the layout of the characters, so they change only
    // when the array has reached the source's size.
    if (characters.GetCount() == source->characters.GetCount()) {
        bufferLength = source->bufferLength;
        rowCount = source->rowCount;
    }
}

void gcTableColumnStringBuffer::WriteBits(cBitStream& stream) const {
    WriteCompactUInt32(stream, static_cast<uint32_t>(rowCount));
    for (int32_t row = 0; row < rowCount; ++row) {
        const char16_t* text = RowText(row);
        const int32_t length = WStrLen(text);
        stream.WriteInt(length, 32, true);
        for (int32_t i = 0; i < length; ++i) {
            stream.WriteInt(text[i], 16, true);
        }
    }
}

bool gcTableColumnStringBuffer::ReadBits(cBitStream& stream) {
    // The bits left bound the row count read below, before any memory is sized by it: at 2 bits a
    // row, 100 rows need at least 200 bits.
    const int64_t endBit = int64_t(stream.size) * 8;
    uint32_t rows = 0;
    if (!ReadCompactUInt32(stream, &rows) || int64_t(rows) * 2 > endBit - stream.position ||
        !FitsLimits(bufferLength, rows)) {
        return false;
    }
    gcTableColumnStringBuffer read;
    // The bit stream carries no buffer length. The rows are laid out with this column's own, which
    // has to be set before reading; longer texts are cut to it.
    read.bufferLength = bufferLength;
    if (!read.Resize(static_cast<int32_t>(rows))) {
        return false;
    }
    char16_t text[kMaxBufferLength] = {};
    for (int32_t row = 0; row < read.rowCount; ++row) {
        uint32_t count = 0;
        if (!ReadCompactUInt32(stream, &count) || int64_t(count) * 2 > endBit - stream.position) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t c = 0;
            if (!stream.ReadUInt16(&c, 16, true)) {
                return false;
            }
            if (i < kMaxBufferLength) {
                text[i] = c;
            }
        }
        read.StoreRow(row, text, count);
    }
    // Reached only when every row has been read; the earlier returns leave this column unchanged.
    CopyFrom(&read);
    return rowCount == read.rowCount;
}

bool gcTableColumnStringBuffer::Resize(int32_t rows) {
    if (rows < 0) {
        rows = 0;
    }
    // The row count is updated only after the array has its new size, so a refused resize keeps
    // the old rows. Since the buffer length stays the same, the rows that remain keep their place
    // and their text.
    if (!FitsLimits(bufferLength, static_cast<uint32_t>(rows)) ||
        !characters.Resize(rows * static_cast<int32_t>(bufferLength), u'\0')) {
        return false;
    }
    rowCount = rows;
    return true;
}

void gcTableColumnStringBuffer::SetText(int32_t row, const char16_t* text, uint32_t) {
    // A null text is stored as an empty one, which clears the row.
    const char16_t* value = text != nullptr ? text : u"";
    StoreRow(row, value, static_cast<uint32_t>(WStrLen(value)));
}

void gcTableColumnStringBuffer::GetText(int32_t row, char16_t* buffer, int32_t size) const {
    // ClearText has already left the empty text when it answers false, so the copy runs only for
    // an existing row and a buffer with room.
    if (ClearText(HasRow(row), buffer, size)) {
        WStrCopyN(buffer, RowText(row), static_cast<size_t>(size));
    }
}

int32_t gcTableColumnStringBuffer::CompareRows(int32_t a, int32_t b) const {
    return HasRow(a) && HasRow(b) ? CompareTableTexts(RowText(a), RowText(b)) : 0;
}

// ---- String tables ----

void gcTableColumnStringTable::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcTableColumn::Write(stream);
    table.Write(chunk);
    chunk.End();
}

bool gcTableColumnStringTable::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!OpenChunk(chunk, stream, kVersion)) {
        return false;
    }
    cObjectHandle read;
    // The handle is read with the pool that owns this column; the pool passed in is not used. It
    // goes into a local first, so a failed read keeps the old handle.
    bool ok = read.Read(chunk, cMemPool::FindOwner(this));
    ok = chunk.End() && ok;
    if (ok) {
        table = read;
    }
    return ok;
}

void gcTableColumnStringTable::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                               void* context, void* context2) {
    gcTableColumn::VisitReferences(mask, parent, callback, context, context2);
    // The handle is reported with this column as the parent, while the base part above keeps the
    // parent it was given.
    VisitHandle(table, mask, this, callback, context, context2);
}

void gcTableColumnStringTable::CopyFrom(const cBase* other) {
    if (const gcTableColumnStringTable* source = Cast(other)) {
        // Only the handle is copied, so both columns then name the same string table, and a text
        // set through one shows in the other.
        table = source->table;
    }
}

void gcTableColumnStringTable::WriteBits(cBitStream&) const {}

bool gcTableColumnStringTable::ReadBits(cBitStream&) {
    // Success without consuming a bit matches WriteBits, which writes none.
    return true;
}

gcStringTable* gcTableColumnStringTable::GetStringTable() const {
    // The handle is resolved anew at each call, so callers must allow for null: the handle may
    // name nothing, or an object that is not a string table.
    return gcStringTable::Cast(table.Get());
}

bool gcTableColumnStringTable::IsUsable() const {
    return GetStringTable() != nullptr;
}

int32_t gcTableColumnStringTable::GetRowCount() const {
    const gcStringTable* strings = GetStringTable();
    // The rows are the strings of the table itself. An unresolved table counts 0 rows, which makes
    // HasRow false for every row.
    return strings != nullptr ? strings->GetStringCount() : 0;
}

const gcString* gcTableColumnStringTable::RowString(int32_t row) const {
    const gcStringTable* strings = GetStringTable();
    return strings != nullptr ? strings->GetString(row) : nullptr;
}

bool gcTableColumnStringTable::Resize(int32_t rows) {
    gcStringTable* strings = GetStringTable();
    // This changes the string table itself, so every other column naming it gets the new row count
    // too. A negative count is taken as 0; without a table the resize fails.
    return strings != nullptr && strings->strings.Resize(static_cast<uint32_t>(rows < 0 ? 0 : rows));
}

void gcTableColumnStringTable::SetText(int32_t row, const char16_t* text, uint32_t flag) {
    gcStringTable* strings = GetStringTable();
    // A flag other than 0 leaves the string alone, as does a row beyond the table's strings.
    if (flag == 0 && strings != nullptr && HasRow(row)) {
        strings->SetStringText(row, text);
    }
}

void gcTableColumnStringTable::GetStringRef(int32_t row, gcStringRef& out) const {
    const gcStringTable* strings = GetStringTable();
    // out is written only when the string exists, so a caller sets its default before the call.
    if (strings != nullptr && RowString(row) != nullptr) {
        out = strings->GetStringRef(row);
    }
}

void gcTableColumnStringTable::GetText(int32_t row, char16_t* buffer, int32_t size) const {
    const gcString* string = RowString(row);
    if (ClearText(string != nullptr, buffer, size)) {
        WStrCopyN(buffer, string->GetText(), static_cast<size_t>(size));
    }
}

int32_t gcTableColumnStringTable::CompareRows(int32_t a, int32_t b) const {
    const gcString* first = RowString(a);
    const gcString* second = RowString(b);
    return CompareTableTexts(first != nullptr ? first->GetText() : nullptr,
                             second != nullptr ? second->GetText() : nullptr);
}
