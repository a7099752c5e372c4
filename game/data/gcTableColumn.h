#pragma once
// The typed columns of a table template: one object per column, one cell per
// row in the width of the column's kind. Every cell reads and writes as a
// number and as wide text; the number and text kinds also go to bit streams
// for the score files. Every cell operation checks its row against the
// column's own row count (a file may give a column fewer rows than its
// table): a missing cell reads 0.0 or empty text, compares equal and ignores
// writes. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"
#include "game/data/gcStringTable.h"

#include <cstdint>

class cBitStream;

class gcTableColumn : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcTableColumn(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcTableColumn);
    // The column part: an empty chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The class's name.
    void GetDisplayName(char* buffer) const override;                          // 7
    virtual void WriteBits(cBitStream& stream) const = 0;                      // 13
    [[nodiscard]] virtual bool ReadBits(cBitStream& stream) = 0;               // 14
    virtual bool IsUsable() const;                                             // 15: true
    // New cells are 0.
    [[nodiscard]] virtual bool Resize(int32_t rowCount) = 0;                   // 16
    virtual void SetFloat(int32_t row, float value);                           // 17: nothing
    virtual void SetText(int32_t row, const char16_t* text, uint32_t flag) = 0;  // 18
    // (0, 0) for every kind but GUID.
    virtual void GetGUID(int32_t row, cGUID& out) const;                       // 19
    // (0, 0) for every kind but StringTable.
    virtual void GetStringRef(int32_t row, gcStringRef& out) const;            // 20
    // At most size - 1 characters, terminated; nothing for size 0.
    virtual void GetText(int32_t row, char16_t* buffer, int32_t size) const = 0;  // 21
    virtual float GetFloat(int32_t row) const;                                 // 22: 0.0
    virtual int32_t CompareRows(int32_t a, int32_t b) const = 0;               // 23
    virtual gcStringTable* GetStringTable() const;                             // 24: null

    virtual int32_t GetRowCount() const = 0;
    bool HasRow(int32_t row) const { return row >= 0 && row < GetRowCount(); }

protected:
    // Opens a kind's chunk of exactly version and reads the column part in
    // it; false, skipped, with one line otherwise.
    bool OpenChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t version);
};

// The text parsers of the cells, shared with the score files.
// A Byte or Short text: an optional '-' and decimal digits, else 0.
int32_t ParseTableInteger(const char16_t* text);
// Two fields of at most 8 hexadecimal digits after optional blanks into the
// words of id; the scan stops at the first field that does not scan, and the
// words from it on keep their values. Returns the fields scanned.
int32_t ScanTableGUID(const char16_t* text, cGUID& id);
// ScanTableGUID into a zero id.
cGUID ParseTableGUID(const char16_t* text);
// Wide text ignoring the letter case of ASCII: missing and empty texts are
// equal, a missing first text less, a missing second greater.
int32_t CompareTableTexts(const char16_t* a, const char16_t* b);
// For a text output of size characters: true when there is a cell to print
// and room for it; otherwise the empty text is left (nothing for size 0).
bool ClearText(bool hasCell, char16_t* buffer, int32_t size);

// The kinds whose cells are plain values in an array.
template <class T>
class gcTableColumnCells : public gcTableColumn {
public:
    cArray<T> cells;

    explicit gcTableColumnCells(cBase* owner = nullptr) : gcTableColumn(owner) {}

    // Version 1: the column part, u32 row count, the cells.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    [[nodiscard]] bool Resize(int32_t rowCount) override { return cells.Resize(rowCount); }
    int32_t GetRowCount() const override { return cells.GetCount(); }
};

// The integer kinds: numbers truncated toward zero and texts parsed as
// decimal integers, keeping the low bits of the width; compared as T.
template <class T>
class gcTableColumnInteger : public gcTableColumnCells<T> {
public:
    static constexpr int32_t kBits = int32_t(sizeof(T) * 8);

    explicit gcTableColumnInteger(cBase* owner = nullptr) : gcTableColumnCells<T>(owner) {}

    void WriteBits(cBitStream& stream) const override;
    [[nodiscard]] bool ReadBits(cBitStream& stream) override;
    void SetFloat(int32_t row, float value) override;
    void SetText(int32_t row, const char16_t* text, uint32_t flag) override;
    // "%i".
    void GetText(int32_t row, char16_t* buffer, int32_t size) const override;
    float GetFloat(int32_t row) const override;
    int32_t CompareRows(int32_t a, int32_t b) const override;

private:
    void Store(int32_t row, int32_t value);
};

class gcTableColumnByte final : public gcTableColumnInteger<uint8_t> {
public:
    explicit gcTableColumnByte(cBase* owner = nullptr) : gcTableColumnInteger(owner) {}
    BRZ_DECLARE_CLASS(gcTableColumnByte);
};

class gcTableColumnShort final : public gcTableColumnInteger<int16_t> {
public:
    explicit gcTableColumnShort(cBase* owner = nullptr) : gcTableColumnInteger(owner) {}
    BRZ_DECLARE_CLASS(gcTableColumnShort);
};

class gcTableColumnFloat final : public gcTableColumnCells<float> {
public:
    explicit gcTableColumnFloat(cBase* owner = nullptr) : gcTableColumnCells(owner) {}
    BRZ_DECLARE_CLASS(gcTableColumnFloat);
    void WriteBits(cBitStream& stream) const override;
    [[nodiscard]] bool ReadBits(cBitStream& stream) override;
    void SetFloat(int32_t row, float value) override;
    // The longest decimal prefix, 0.0 when there is none.
    void SetText(int32_t row, const char16_t* text, uint32_t flag) override;
    // "%.2f".
    void GetText(int32_t row, char16_t* buffer, int32_t size) const override;
    float GetFloat(int32_t row) const override;
    int32_t CompareRows(int32_t a, int32_t b) const override;  // -1, 0, 1
};

class gcTableColumnGUID final : public gcTableColumnCells<cGUID> {
public:
    explicit gcTableColumnGUID(cBase* owner = nullptr) : gcTableColumnCells(owner) {}
    BRZ_DECLARE_CLASS(gcTableColumnGUID);
    // No bit-stream form: nothing is written or read.
    void WriteBits(cBitStream& stream) const override;
    [[nodiscard]] bool ReadBits(cBitStream& stream) override;
    void SetText(int32_t row, const char16_t* text, uint32_t flag) override;
    void GetGUID(int32_t row, cGUID& out) const override;
    // "%08X%08X", word 0 first.
    void GetText(int32_t row, char16_t* buffer, int32_t size) const override;
    // 1.0 for a non-null id.
    float GetFloat(int32_t row) const override;
    int32_t CompareRows(int32_t a, int32_t b) const override;  // word 0, then word 1, unsigned
};

// Per row a text of at most buffer length - 1 characters.
class gcTableColumnStringBuffer final : public gcTableColumn {
public:
    static constexpr uint32_t kVersion = 3;
    // Stored columns beyond these fail to read.
    static constexpr uint32_t kMaxBufferLength = 4096;
    static constexpr uint32_t kMaxCharacters = 1u << 22;

    uint32_t bufferLength = 0;
    cArray<char16_t> characters;  // row count x buffer length, each row terminated
    int32_t rowCount = 0;

    explicit gcTableColumnStringBuffer(cBase* owner = nullptr) : gcTableColumn(owner) {}

    BRZ_DECLARE_CLASS(gcTableColumnStringBuffer);
    // Version 3: the column part, u32 buffer length, u32 row count, per row a
    // u32 character count and the characters as u16.
    void Write(cObjectStream& stream) const override;
    // A stored text is read whole and cut to buffer length - 1 characters.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void WriteBits(cBitStream& stream) const override;
    [[nodiscard]] bool ReadBits(cBitStream& stream) override;
    [[nodiscard]] bool Resize(int32_t rows) override;
    void SetText(int32_t row, const char16_t* text, uint32_t flag) override;
    void GetText(int32_t row, char16_t* buffer, int32_t size) const override;
    int32_t CompareRows(int32_t a, int32_t b) const override;
    int32_t GetRowCount() const override { return rowCount; }

    // Row's text, or null for a missing row.
    const char16_t* RowText(int32_t row) const;

private:
    // rows x length fits the limits.
    static bool FitsLimits(uint32_t length, uint32_t rows);
    // Stores the first characters of text (count of them) in row, cut to fit.
    void StoreRow(int32_t row, const char16_t* text, uint32_t count);
};

// Row i is string i of a string table; the column holds only the handle.
class gcTableColumnStringTable final : public gcTableColumn {
public:
    cObjectHandle table;

    explicit gcTableColumnStringTable(cBase* owner = nullptr) : gcTableColumn(owner) {}

    BRZ_DECLARE_CLASS(gcTableColumnStringTable);
    // Version 1: the column part, the table handle.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    // No bit-stream form.
    void WriteBits(cBitStream& stream) const override;
    [[nodiscard]] bool ReadBits(cBitStream& stream) override;
    // The table resolves.
    bool IsUsable() const override;
    // Resizes the table's string array.
    [[nodiscard]] bool Resize(int32_t rowCount) override;
    // Sets string row's text when flag is 0.
    void SetText(int32_t row, const char16_t* text, uint32_t flag) override;
    // Leaves out untouched for a missing row or string.
    void GetStringRef(int32_t row, gcStringRef& out) const override;
    void GetText(int32_t row, char16_t* buffer, int32_t size) const override;
    int32_t CompareRows(int32_t a, int32_t b) const override;
    gcStringTable* GetStringTable() const override;
    int32_t GetRowCount() const override;

private:
    const gcString* RowString(int32_t row) const;
};
