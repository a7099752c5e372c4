/*
 * Keeps texts as keyed strings in table slots and moves them between memory and versioned chunks.
 * A look-up starts from a reference, resolves its handle to a table, lets FindEntryIndex turn key
 * and offset into a slot, and ends in GetString, which gives null for a slot out of range or
 * empty. New keys are made in SetStringText; otherwise they come from a read or a copy. Reading a
 * table takes its base part first, then the strings, whose own chunks carry the older text forms.
 */
#include "game/data/gcStringTable.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"

namespace {

uint32_t KeyOfString(const cBase& entry) {
    const gcString* string = gcString::Cast(&entry);
    return string != nullptr ? string->key : 0;
}

// A stored text: u32 length, then one u16 (or, narrow, one byte) per
// character. A text that does not end in 0 gets its terminator.
bool ReadText(cChunkReader& chunk, cArray<char16_t>& text, bool narrow) {
    const uint32_t length = chunk.ReadUInt32();
    // The length is checked against the chunk before the array grows, so a corrupt length cannot
    // cause a huge allocation. The last argument is the bytes per character.
    if (!chunk.IsOk() || !ArrayCheckStoredCount(chunk, length, narrow ? 1 : 2)) {
        text.Clear();
        return false;
    }
    if (length == 0) {
        text.Clear();
        return true;
    }
    // One element more than stored leaves room for a terminator. A stored "abc" (length 3) keeps 4
    // elements and gets its 0 at index 3; "abc" with its 0 (length 4) shrinks from 5 back to 4.
    if (!text.Resize(static_cast<int32_t>(length) + 1)) {
        chunk.stream->Fail();
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        text[static_cast<int32_t>(i)] = narrow ? chunk.ReadUInt8() : static_cast<char16_t>(chunk.ReadUInt16());
    }
    const bool terminated = text[static_cast<int32_t>(length) - 1] == u'\0';
    if (!text.Resize(static_cast<int32_t>(terminated ? length : length + 1))) {
        chunk.stream->Fail();
        return false;
    }
    text[text.GetCount() - 1] = u'\0';
    return chunk.IsOk();
}

cBase* CreateStringTable(cMemPool* pool, cBase* owner) {
    cBase* table = CreateInPool<gcStringTable>(pool, owner);
    if (table != nullptr) {
        static_cast<gcStringTable*>(table)->flags |= cObject::kLocalised;
    }
    return table;
}

}  // namespace

// ---- Strings ----

BRZ_IMPLEMENT_CLASS(gcString, cBase, TypeId::gcString);

void gcString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    text.Write(chunk);
    chunk.WriteUInt32(key);
    reference1.Write(chunk);
    reference2.Write(chunk);
    secondText.Write(chunk);
    chunk.End();
}

bool gcString::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < kOldestVersion || chunk.version > kVersion) {
        DataLog("gcString: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Version 3 stored one byte per character. Versions 3 and 4 end after the key, so the
    // references and the second text keep the values they had before the read.
    bool ok = ReadText(chunk, text, chunk.version == 3);
    key = chunk.ReadUInt32();
    if (chunk.version == 5) {
        ok = reference1.Read(chunk) && ok;
        ok = reference2.Read(chunk) && ok;
        ok = ReadText(chunk, secondText, false) && ok;
    }
    if (!ok) {
        DataLog("gcString: the stored text does not fit its chunk");
    }
    return chunk.End() && ok;
}

void gcString::GetDisplayName(char* buffer) const {
    const char16_t* value = GetText();
    uint32_t length = 0;
    // A character above 0xFF loses its high byte: U+0141 shows as 0x41, 'A'. The loop stops at
    // index 79 at the latest, which leaves the 80th byte for the terminator.
    for (; length < kDisplayLength && value[length] != u'\0'; ++length) {
        buffer[length] = static_cast<char>(value[length] & 0xFF);
    }
    buffer[length] = '\0';
}

void gcString::CopyFrom(const cBase* other) {
    const gcString* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    reference1 = source->reference1;
    reference2 = source->reference2;
    text = source->text;
    secondText = source->secondText;
    key = source->key;
}

void gcString::SetText(const char16_t* value) {
    const int32_t length = value != nullptr ? WStrLen(value) : 0;
    // Null, an empty text and a failed Resize all end with an empty array, the form of no text
    // that GetText tests for. The loop below runs to length inclusive to take the terminator
    // along.
    if (length == 0 || !text.Resize(length + 1)) {
        text.Clear();
        return;
    }
    for (int32_t i = 0; i <= length; ++i) {
        text[i] = value[i];
    }
}

const char16_t* gcString::GetText() const {
    return text.GetCount() > 0 ? text.data : u"";
}

// ---- String references ----

gcStringTable* gcStringRef::GetTable() const {
    return gcStringTable::Cast(container.Get());
}

gcString* gcStringRef::FindString(int32_t offset) const {
    const gcStringTable* table = GetTable();
    return table != nullptr ? table->FindString(key, offset) : nullptr;
}

gcStringRef gcStringRef::Offset(int32_t offset) const {
    const gcStringTable* table = GetTable();
    // Two kinds of miss differ: without a table the result is (0, 0), while a table without a
    // string at that place gives its own handle with key 0.
    return table != nullptr ? table->OffsetString(key, offset) : gcStringRef{};
}

void gcStringRef::ToString(std::string& out, bool allowAny, bool withTableName) const {
    out.clear();
    AppendText(out, allowAny, withTableName);
}

void gcStringRef::AppendText(std::string& out, bool allowAny, bool withTableName) const {
    const gcString* string = FindString(0);
    // The slot is taken from the key just when the string resolves: key 0x00030007 gives 7. -1
    // tells the formatter that nothing was found.
    const int32_t index = string != nullptr ? static_cast<int32_t>(key & 0xFFFFu) : -1;
    AppendEntryRefText(out, container, key, allowAny, withTableName, index, string);
}

// ---- Tables ----

BRZ_IMPLEMENT_CLASS_WITH_FACTORY(gcStringTable, cObject, TypeId::gcStringTable, CreateStringTable);

void gcStringTable::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    strings.Write(chunk);
    chunk.WriteUInt8(tableFlag);
    chunk.End();
}

bool gcStringTable::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        DataLog("gcStringTable \"%s\": chunk version %u unknown, skipped", name.text, chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = cObject::Read(stream, pool);
    ok = strings.Read(chunk, gcString::GetStaticType()) && ok;
    // A version 1 chunk has no flag byte, so tableFlag stays as it was, 1 for a new table.
    if (chunk.version >= 2) {
        tableFlag = chunk.ReadUInt8();
    }
    return chunk.End() && ok;
}

void gcStringTable::CopyFrom(const cBase* other) {
    const gcStringTable* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    cObject::CopyFrom(source);
    strings.CopyFrom(source->strings);
    tableFlag = source->tableFlag;
}

gcString* gcStringTable::GetString(int32_t index) const {
    if (index < 0 || index >= GetStringCount()) {
        return nullptr;
    }
    return static_cast<gcString*>(strings.GetElement(static_cast<uint32_t>(index)));
}

gcString* gcStringTable::FindString(uint32_t key, int32_t offset) const {
    return GetString(FindEntryIndex(strings, key, offset, KeyOfString));
}

gcStringRef gcStringTable::GetStringRef(int32_t index) const {
    const gcString* string = GetString(index);
    return gcStringRef{GetHandle(), string != nullptr ? string->key : 0};
}

gcStringRef gcStringTable::OffsetString(uint32_t key, int32_t offset) const {
    const gcString* string = FindString(key, offset);
    return gcStringRef{GetHandle(), string != nullptr ? string->key : 0};
}

uint32_t gcStringTable::SetStringText(int32_t slot, const char16_t* value) {
    if (slot < 0 || slot > kMaxEntryIndex) {
        DataLog("gcStringTable \"%s\": slot %d outside the keys' range", name.text, slot);
        return 0;
    }
    const bool empty = value == nullptr || value[0] == u'\0';
    if (empty) {
        if (slot < GetStringCount()) {
            // Clearing the element keeps the array's length, so later slots, and the keys that
            // name them, do not move.
            strings.SetElement(static_cast<uint32_t>(slot), nullptr);
        }
        return 0;
    }
    if (slot >= GetStringCount() && !strings.Resize(static_cast<uint32_t>(slot) + 1)) {
        return 0;
    }
    gcString* string = GetString(slot);
    if (string == nullptr) {
        // The table becomes the owner, which gcStringTableValue::GetStringRef uses to get back
        // from a string to its table.
        string = static_cast<gcString*>(CreateInPool<gcString>(cMemPool::FindOwner(this), this));
        if (string == nullptr) {
            return 0;
        }
        // A refilled slot gets a new key, so references to the deleted string do not resolve to
        // its successor.
        string->key = GenerateEntryKey(slot);
        strings.SetElement(static_cast<uint32_t>(slot), string);
    }
    // An existing string keeps its key, so references to it survive a change of text.
    string->SetText(value);
    return string->key;
}

BRZ_IMPLEMENT_CLASS(gcStringTableGroup, cGroup, TypeId::gcStringTableGroup);

cBase* FindTableString(cBase* container, uint32_t key, int32_t offset) {
    const gcStringTable* table = gcStringTable::Cast(container);
    return table != nullptr ? table->FindString(key, offset) : nullptr;
}

bool HasTableString(cBase* container, uint32_t key, int32_t offset) {
    return FindTableString(container, key, offset) != nullptr;
}
