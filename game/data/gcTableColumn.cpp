/*
 * Holds one column of a data table as an array of typed cells: bytes, shorts, floats or GUIDs.
 * Cells enter and leave as texts or numbers, in versioned chunks and, except for GUIDs, in a
 * compact bit form. The base class supplies neutral answers, and the typed classes override what
 * their cells can do. A row without a cell gives 0 or an empty text, is ignored when set, and
 * compares as equal. Chunk and bit reads fill a separate array first and replace the cells once it
 * is complete, so a read that breaks off leaves the old ones.
 */
#include "game/data/gcTableColumn.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDesiredObject.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcTableColumn, cBase, TypeId::gcTableColumn);
BRZ_IMPLEMENT_CLASS(gcTableColumnByte, gcTableColumn, TypeId::gcTableColumnByte);
BRZ_IMPLEMENT_CLASS(gcTableColumnShort, gcTableColumn, TypeId::gcTableColumnShort);
BRZ_IMPLEMENT_CLASS(gcTableColumnFloat, gcTableColumn, TypeId::gcTableColumnFloat);
BRZ_IMPLEMENT_CLASS(gcTableColumnGUID, gcTableColumn, TypeId::gcTableColumnGUID);

// ---- Texts ----

int32_t ParseTableInteger(const char16_t* text) {
    return WStrToInt(text);
}

namespace {

int32_t HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// One field: blanks, then one to eight hexadecimal digits; out changes
// only when there is a digit.
bool ScanHexField(const char16_t*& cursor, uint32_t& out) {
    while (IsBlank(*cursor)) {
        ++cursor;
    }
    uint32_t value = 0;
    int32_t digits = 0;
    // Eight digits fill the 32 bits, and the cursor stays on the ninth. "0123456789ABCDEF"
    // therefore gives 0x01234567 here and 0x89ABCDEF on the next call, with no separator needed.
    for (; digits < 8 && HexDigit(*cursor) >= 0; ++digits, ++cursor) {
        value = (value << 4) | static_cast<uint32_t>(HexDigit(*cursor));
    }
    if (digits > 0) {
        out = value;
    }
    return digits > 0;
}

}  // namespace

int32_t ScanTableGUID(const char16_t* text, cGUID& id) {
    // The result counts the words read: "12 34" gives 2 and the words 0x12 and 0x34, while "12"
    // gives 1 and leaves word1 alone.
    if (text == nullptr || !ScanHexField(text, id.word0)) {
        return 0;
    }
    return ScanHexField(text, id.word1) ? 2 : 1;
}

cGUID ParseTableGUID(const char16_t* text) {
    cGUID id;
    ScanTableGUID(text, id);
    return id;
}

int32_t CompareTableTexts(const char16_t* a, const char16_t* b) {
    return WStrCompare(a, b, true);
}

bool ClearText(bool hasCell, char16_t* buffer, int32_t size) {
    // GetText in the typed columns relies on this: true means there is a cell to format and room
    // for at least the terminator. A size of 0 or less leaves the buffer untouched.
    if (size <= 0) {
        return false;
    }
    buffer[0] = u'\0';
    return hasCell;
}

// ---- The column part ----

void gcTableColumn::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // The base part has no fields; its empty chunk still has to be written, as OpenChunk expects
    // to read one before the cells.
    chunk.Begin(stream, kVersion);
    chunk.End();
}

bool gcTableColumn::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    return chunk.BeginVersion(stream, kVersion, "gcTableColumn") && chunk.End();
}

bool gcTableColumn::OpenChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t version) {
    const char* className = gcDesiredObject::TypeName(GetType());
    if (!chunk.Begin(stream, version, 0)) {
        return false;
    }
    if (chunk.version != version) {
        DataLog("%s: chunk version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    // The qualified call matters: a virtual Read would reach the typed column's Read, which calls
    // OpenChunk again. On success the chunk is left open, and the caller must end it.
    if (!gcTableColumn::Read(stream, nullptr)) {
        DataLog("%s: column part not read", className);
        chunk.Skip();
        return false;
    }
    return true;
}

void gcTableColumn::GetDisplayName(char* buffer) const {
    StrCopyN(buffer, gcDesiredObject::TypeName(GetType()), kReferenceDisplaySize);
}

bool gcTableColumn::IsUsable() const {
    return true;
}

void gcTableColumn::SetFloat(int32_t, float) {}

void gcTableColumn::GetGUID(int32_t, cGUID& out) const {
    out = cGUID{};
}

void gcTableColumn::GetStringRef(int32_t, gcStringRef& out) const {
    out = gcStringRef{};
}

float gcTableColumn::GetFloat(int32_t) const {
    return 0.0f;
}

gcStringTable* gcTableColumn::GetStringTable() const {
    return nullptr;
}

// ---- Cells in arrays ----

template <class T>
void gcTableColumnCells<T>::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcTableColumn::Write(stream);
    cells.Write(chunk);
    chunk.End();
}

template <class T>
bool gcTableColumnCells<T>::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!OpenChunk(chunk, stream, kVersion)) {
        return false;
    }
    cArray<T> read;
    bool ok = read.Read(chunk);
    ok = chunk.End() && ok;
    if (ok) {
        cells.Assign(read);
        ok = cells.GetCount() == read.GetCount();
    }
    return ok;
}

template <class T>
void gcTableColumnCells<T>::CopyFrom(const cBase* other) {
    // Equal types mean equal cell types, which the static_cast needs; another kind of column
    // leaves the cells unchanged.
    if (other != nullptr && other != this && other->GetType() == GetType()) {
        cells.Assign(static_cast<const gcTableColumnCells<T>*>(other)->cells);
    }
}

// The member bodies stand in this source file, so a new cell type needs its own line here to link.
template class gcTableColumnCells<uint8_t>;
template class gcTableColumnCells<int16_t>;
template class gcTableColumnCells<float>;
template class gcTableColumnCells<cGUID>;

namespace {

// The row count, then each cell through put, in the compact forms.
template <class T, class Put>
void WriteCellBits(cBitStream& stream, const cArray<T>& cells, Put put) {
    WriteCompactUInt32(stream, static_cast<uint32_t>(cells.GetCount()));
    for (int32_t i = 0; i < cells.GetCount(); ++i) {
        put(cells[i]);
    }
}

// The bits left to read.
int64_t BitsLeft(const cBitStream& stream) {
    // The size is widened before the multiplication, since a byte count that fits 32 bits can
    // exceed them once counted in bits.
    return int64_t(stream.size) * 8 - stream.position;
}

// Reads the count and each cell through get into a new array, kept only
// when every read succeeded. A count whose cells (two bits at least each)
// cannot fit in the bits left fails before anything is allocated.
template <class T, class Get>
bool ReadCellBits(cBitStream& stream, cArray<T>& cells, Get get) {
    uint32_t count = 0;
    // With 1999 bits left a count of 1000 fails, as it needs 2000; with 2000 it passes.
    if (!ReadCompactUInt32(stream, &count) || int64_t(count) * 2 > BitsLeft(stream)) {
        return false;
    }
    cArray<T> read;
    if (!read.Resize(static_cast<int32_t>(count))) {
        return false;
    }
    for (int32_t i = 0; i < read.GetCount(); ++i) {
        if (!get(read[i])) {
            return false;
        }
    }
    cells.Assign(read);
    return cells.GetCount() == read.GetCount();
}

template <class T>
int32_t CompareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---- Integers ----

template <class T>
void gcTableColumnInteger<T>::WriteBits(cBitStream& stream) const {
    // ReadBits must use the same width and flag, or the cells after the first are read from the
    // wrong bits.
    WriteCellBits(stream, this->cells, [&](T value) { stream.WriteInt(value, kBits, true); });
}

template <class T>
bool gcTableColumnInteger<T>::ReadBits(cBitStream& stream) {
    return ReadCellBits(stream, this->cells, [&](T& value) {
        int32_t read = 0;
        const bool ok = stream.ReadInt(&read, kBits, true);
        value = static_cast<T>(read);
        return ok;
    });
}

template <class T>
void gcTableColumnInteger<T>::Store(int32_t row, int32_t value) {
    // A value too wide wraps instead of being clamped: 300 in a byte column becomes 44, and 40000
    // in a short column becomes -25536.
    if (this->HasRow(row)) {
        // The low bits of the width, as the two's complement value of T.
        this->cells[row] = static_cast<T>(static_cast<uint32_t>(value) & ((1u << kBits) - 1u));
    }
}

template <class T>
void gcTableColumnInteger<T>::SetFloat(int32_t row, float value) {
    Store(row, FloatToInt32(value));
}

template <class T>
void gcTableColumnInteger<T>::SetText(int32_t row, const char16_t* text, uint32_t) {
    Store(row, ParseTableInteger(text));
}

template <class T>
void gcTableColumnInteger<T>::GetText(int32_t row, char16_t* buffer, int32_t size) const {
    if (ClearText(this->HasRow(row), buffer, size)) {
        WStrFormatN(buffer, static_cast<size_t>(size), u"%i", int32_t{this->cells[row]});
    }
}

template <class T>
float gcTableColumnInteger<T>::GetFloat(int32_t row) const {
    return this->HasRow(row) ? static_cast<float>(this->cells[row]) : 0.0f;
}

template <class T>
int32_t gcTableColumnInteger<T>::CompareRows(int32_t a, int32_t b) const {
    return this->HasRow(a) && this->HasRow(b) ? CompareValues(this->cells[a], this->cells[b]) : 0;
}

template class gcTableColumnInteger<uint8_t>;
template class gcTableColumnInteger<int16_t>;

// ---- Float ----

void gcTableColumnFloat::WriteBits(cBitStream& stream) const {
    WriteCellBits(stream, cells, [&](float value) { stream.WriteFloat(value, true); });
}

bool gcTableColumnFloat::ReadBits(cBitStream& stream) {
    return ReadCellBits(stream, cells, [&](float& value) { return stream.ReadFloat(&value, true); });
}

void gcTableColumnFloat::SetFloat(int32_t row, float value) {
    if (HasRow(row)) {
        cells[row] = value;
    }
}

void gcTableColumnFloat::SetText(int32_t row, const char16_t* text, uint32_t) {
    if (HasRow(row)) {
        cells[row] = StrToFloat(text);
    }
}

void gcTableColumnFloat::GetText(int32_t row, char16_t* buffer, int32_t size) const {
    if (ClearText(HasRow(row), buffer, size)) {
        // Two decimals are shown, so a text does not carry the full value: 1.239 gives "1.24",
        // which SetText would store as 1.24.
        WStrFormatN(buffer, static_cast<size_t>(size), u"%.2f", double{cells[row]});
    }
}

float gcTableColumnFloat::GetFloat(int32_t row) const {
    return HasRow(row) ? cells[row] : 0.0f;
}

int32_t gcTableColumnFloat::CompareRows(int32_t a, int32_t b) const {
    return HasRow(a) && HasRow(b) ? CompareValues(cells[a], cells[b]) : 0;
}

// ---- GUID ----

void gcTableColumnGUID::WriteBits(cBitStream&) const {}

bool gcTableColumnGUID::ReadBits(cBitStream&) {
    // WriteBits puts nothing in the stream for this type, so nothing may be taken from it here;
    // the cells stay as they are and the read succeeds.
    return true;
}

void gcTableColumnGUID::SetText(int32_t row, const char16_t* text, uint32_t) {
    if (HasRow(row)) {
        cells[row] = ParseTableGUID(text);
    }
}

void gcTableColumnGUID::GetGUID(int32_t row, cGUID& out) const {
    out = HasRow(row) ? cells[row] : cGUID{};
}

void gcTableColumnGUID::GetText(int32_t row, char16_t* buffer, int32_t size) const {
    if (ClearText(HasRow(row), buffer, size)) {
        // The padding to eight digits lets ParseTableGUID split the text again: words 0x1A and
        // 0x2B give "0000001A0000002B", while "1A2B" would be read as one word.
        WStrFormatN(buffer, static_cast<size_t>(size), u"%08X%08X", cells[row].word0, cells[row].word1);
    }
}

float gcTableColumnGUID::GetFloat(int32_t row) const {
    // A GUID has no numeric value; the number just tells a set cell (1) from a null or missing one
    // (0).
    return HasRow(row) && !cells[row].IsNull() ? 1.0f : 0.0f;
}

int32_t gcTableColumnGUID::CompareRows(int32_t a, int32_t b) const {
    if (!HasRow(a) || !HasRow(b)) {
        return 0;
    }
    // word0 decides and word1 breaks a tie. Both are unsigned, so 0x80000000 sorts after
    // 0x7FFFFFFF.
    const int32_t first = CompareValues(cells[a].word0, cells[b].word0);
    return first != 0 ? first : CompareValues(cells[a].word1, cells[b].word1);
}
